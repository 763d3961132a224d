#pragma once

// This application's own identifiers, to recognise it among application results and recent items.
#include <QSet>
#include <QString>

namespace vl::quicksearch {

// The application's identifier and the same followed by ".debug"; built once on first use.
const QSet<QString>& ownBundleIdentifiers();

} // namespace vl::quicksearch
