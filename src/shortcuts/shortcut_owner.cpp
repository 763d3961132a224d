#include "shortcuts/shortcut_owner.h"

#include "core/capability_catalog.h"
#include "core/capability_shortcut_declarations.h"

namespace vl::shortcuts {

using core::CapabilityShortcut;

const std::vector<ShortcutOwner>& ShortcutOwner::allOwners()
{
    static const std::vector<ShortcutOwner> owners = [] {
        std::vector<ShortcutOwner> list;
        for (CapabilityShortcut shortcut : support::allCases<CapabilityShortcut>())
            list.push_back(capability(shortcut));
        for (WindowAction action : support::allCases<WindowAction>())
            list.push_back(window(action));
        return list;
    }();
    return owners;
}

std::optional<ShortcutOwner> ShortcutOwner::fromId(QStringView id)
{
    static const QString capabilityPrefix = QStringLiteral("capability.");
    static const QString windowPrefix = QStringLiteral("window.");
    if (id.startsWith(capabilityPrefix)) {
        if (auto shortcut = core::capabilityShortcutFromString(id.mid(capabilityPrefix.size())))
            return capability(*shortcut);
    } else if (id.startsWith(windowPrefix)) {
        if (auto action = windowActionFromString(id.mid(windowPrefix.size())))
            return window(*action);
    }
    return std::nullopt;
}

std::optional<CapabilityShortcut> ShortcutOwner::capabilityShortcut() const
{
    if (auto shortcut = std::get_if<CapabilityShortcut>(&m_value))
        return *shortcut;
    return std::nullopt;
}

std::optional<WindowAction> ShortcutOwner::windowAction() const
{
    if (auto action = std::get_if<WindowAction>(&m_value))
        return *action;
    return std::nullopt;
}

QString ShortcutOwner::rawValue() const
{
    return std::visit([](auto value) { return toString(value); }, m_value);
}

QString ShortcutOwner::id() const
{
    return (isCapability() ? QStringLiteral("capability.") : QStringLiteral("window.")) + rawValue();
}

QString ShortcutOwner::title() const
{
    if (auto shortcut = capabilityShortcut())
        return core::title(*shortcut);
    return shortcuts::title(*windowAction());
}

QString ShortcutOwner::capabilityTitle() const
{
    const core::Capability capability =
        isCapability() ? core::capability(*capabilityShortcut()) : core::Capability::windowManagement;
    return core::CapabilityCatalog::title(capability);
}

QString ShortcutOwner::fullTitle() const
{
    return capabilityTitle() + QStringLiteral(" › ") + title();
}

QString ShortcutOwner::spokenTitle() const
{
    return title() + QStringLiteral(" in ") + capabilityTitle();
}

size_t qHash(const ShortcutOwner& owner, size_t seed)
{
    return qHashMulti(seed, owner.isCapability() ? 0 : 1, owner.rawValue());
}

} // namespace vl::shortcuts
