#pragma once

// The upload engine's lines in the log category "share": lower-case key=value steps and failures,
// never a title, a path, a link or the token.
#include <QString>

namespace vl::share {

inline const QString shareLogCategory = QStringLiteral("share");

// One info line of the category.
void shareLogLine(const QString& line);

} // namespace vl::share
