#pragma once

// Names joined the way an English sentence lists them, with the serial comma:
// "" / "A" / "A and B" / "A, B, and C". The names are taken as given, in order.
#include <QString>
#include <QStringList>

namespace vl::support {

QString joinedList(const QStringList& names);

} // namespace vl::support
