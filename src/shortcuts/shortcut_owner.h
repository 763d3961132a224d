#pragma once

// The owner of one of the application's global shortcuts: a capability shortcut or a window
// action. Owners order as allOwners() lists them (capability shortcuts in their order, then the
// window actions in theirs), which is the search order of every conflict scan.
#include "core/capability_shortcut.h"
#include "shortcuts/window_action.h"

#include <QString>

#include <compare>
#include <optional>
#include <variant>
#include <vector>

namespace vl::shortcuts {

class ShortcutOwner {
public:
    static ShortcutOwner capability(core::CapabilityShortcut shortcut) { return ShortcutOwner(shortcut); }
    static ShortcutOwner window(WindowAction action) { return ShortcutOwner(action); }

    // Every capability shortcut in declaration order, then every window action in declaration order.
    static const std::vector<ShortcutOwner>& allOwners();
    // The owner of an identifier ("capability.quickSearch", "window.left"); none for any other text.
    static std::optional<ShortcutOwner> fromId(QStringView id);

    bool isCapability() const { return std::holds_alternative<core::CapabilityShortcut>(m_value); }
    bool isWindow() const { return std::holds_alternative<WindowAction>(m_value); }
    std::optional<core::CapabilityShortcut> capabilityShortcut() const;
    std::optional<WindowAction> windowAction() const;

    // The raw value of the capability shortcut or window action: the key in its binding map.
    QString rawValue() const;
    // "capability." or "window." followed by the raw value; keys the synchronised shortcuts.
    QString id() const;
    // The owner's own title (the shortcut's or the action's).
    QString title() const;
    // The declaring capability's title (Window Manager for window actions), " › ", the owner's title.
    QString fullTitle() const;
    // The owner's title, " in ", the declaring capability's title.
    QString spokenTitle() const;

    friend bool operator==(const ShortcutOwner&, const ShortcutOwner&) = default;
    friend auto operator<=>(const ShortcutOwner&, const ShortcutOwner&) = default;

private:
    explicit ShortcutOwner(std::variant<core::CapabilityShortcut, WindowAction> value)
        : m_value(value)
    {
    }
    QString capabilityTitle() const;

    std::variant<core::CapabilityShortcut, WindowAction> m_value;
};

// Combines the case (capability 0, window 1) with the payload's raw value.
size_t qHash(const ShortcutOwner& owner, size_t seed = 0);

} // namespace vl::shortcuts
