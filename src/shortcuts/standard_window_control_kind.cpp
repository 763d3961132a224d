#include "shortcuts/standard_window_control_kind.h"
#include "shortcuts/standard_window_control_kind_coding.h"

#include "support/enum_names.h"

namespace vl::shortcuts {

QString toString(StandardWindowControlKind kind)
{
    switch (kind) {
    case StandardWindowControlKind::close:
        return QStringLiteral("close");
    case StandardWindowControlKind::minimize:
        return QStringLiteral("minimize");
    case StandardWindowControlKind::fullScreen:
        return QStringLiteral("fullScreen");
    }
    return {};
}

std::optional<StandardWindowControlKind> standardWindowControlKindFromString(QStringView rawValue)
{
    return support::fromString<StandardWindowControlKind>(rawValue);
}

} // namespace vl::shortcuts

vl::shortcuts::StandardWindowControlKind
vl::support::Coding<vl::shortcuts::StandardWindowControlKind>::decode(const Decoder& d)
{
    const QString text = d.string();
    if (auto value = vl::shortcuts::standardWindowControlKindFromString(text))
        return *value;
    d.failCorrupted(
        QStringLiteral("Cannot initialize StandardWindowControlKind from invalid String value %1").arg(text));
}
