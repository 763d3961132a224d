#include "foundation/take_folder_name.h"

namespace vl::foundation {

namespace {

bool isAsciiDigits(QStringView group)
{
    if (group.isEmpty())
        return false;
    for (QChar c : group) {
        // QChar::isDigit would accept other scripts' digits; the rule is ASCII only.
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

} // namespace

bool isTakeFolderName(QStringView name)
{
    const qsizetype dash = name.indexOf(u'-');
    const QStringView seconds = dash < 0 ? name : name.left(dash);
    if (dash >= 0) {
        const QStringView counter = name.mid(dash + 1);
        if (!isAsciiDigits(counter)) // also refuses a second "-"
            return false;
    }
    if (!isAsciiDigits(seconds))
        return false;
    if (seconds == u"0")
        return true;
    return seconds.size() >= 10 && seconds.front() != u'0';
}

} // namespace vl::foundation
