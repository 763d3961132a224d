#pragma once

// The naming rule of a recording's take folder: the recording's start time in Unix seconds,
// optionally followed by "-" and a counter when two takes start in the same second. Anything that
// deletes a take folder checks the name first, so that a wrong path can never send some other
// folder of the user's to the Trash.
#include <QStringView>

namespace vl::foundation {

// True for one group of ASCII digits, or two non-empty groups joined by one "-", whose first group
// is "0" or has at least ten digits without a leading "0". False otherwise, also for an empty group.
bool isTakeFolderName(QStringView name);

} // namespace vl::foundation
