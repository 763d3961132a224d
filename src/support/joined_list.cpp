#include "support/joined_list.h"

namespace vl::support {

QString joinedList(const QStringList& names)
{
    switch (names.size()) {
    case 0: return {};
    case 1: return names.front();
    case 2: return names.front() % QStringLiteral(" and ") % names.back();
    default: return names.first(names.size() - 1).join(QStringLiteral(", ")) % QStringLiteral(", and ") % names.back();
    }
}

} // namespace vl::support
