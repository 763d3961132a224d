#pragma once

// What the launch migrations see of the application's own shortcut bindings, which the
// shortcut-bindings service owns: the capability-shortcut map and the window-action map (keyed by
// raw value, so entries of shortcuts this version does not know survive), and the one write the
// migrations make. The shortcut-bindings service implements this interface; until it stands,
// StoredMigrationShortcutBindings reads and writes the same stored data directly.
//
// Bindings that arrive from stored data are checked before anything uses them: the data may have
// been synced from another machine, restored from a backup or edited by hand, and every binding
// becomes a desktop-wide key grab. A binding without Command, Option or Control grabs a key the
// user types (a letter, a digit, Space; with Shift alone the capital letter), so it is refused,
// except Escape and the function keys, which type nothing.
#include "core/capability_shortcut.h"
#include "core/shortcut_binding.h"

#include <QString>

#include <map>

namespace vl::platform {
class UserDefaults;
}

namespace vl::foundation {

using ShortcutBindingMap = std::map<QString, core::ShortcutBinding>;

class MigrationShortcutBindings {
public:
    virtual ~MigrationShortcutBindings() = default;

    // Capability-shortcut raw value to binding; a shortcut without an entry has none.
    virtual ShortcutBindingMap capabilityShortcuts() const = 0;
    // Window-action raw value to binding.
    virtual ShortcutBindingMap windowShortcuts() const = 0;
    // Sets the shortcut's entry (replacing any), saves the capability map and tells observers.
    virtual void setCapabilityBinding(const core::ShortcutBinding& binding, core::CapabilityShortcut shortcut) = 0;
};

// Whether a binding read from stored data may be used as a global shortcut: it carries Command,
// Option or Control, or its key is Escape or a function key (F1 to F20).
bool isAcceptableStoredBinding(const core::ShortcutBinding& binding);

// The migrations' view over the user defaults: "capabilityShortcuts" and "windowShortcuts", each a
// data value holding one JSON object of binding objects.
class StoredMigrationShortcutBindings final : public MigrationShortcutBindings {
public:
    static const QString capabilityShortcutsKey; // "capabilityShortcuts"
    static const QString windowShortcutsKey;     // "windowShortcuts"

    // Builds the view the way the shortcut-bindings service builds itself at launch: loads both
    // maps (a missing or unreadable map gives the defaults; the unreadable data stays stored),
    // passes a stored capability map through the migrations' new-shortcut step, records the
    // known capability shortcuts, and saves the capability map when the step added a binding.
    // `defaultWindowShortcuts` stands for the window actions' defaults, which the window manager
    // declares.
    static StoredMigrationShortcutBindings load(platform::UserDefaults& defaults,
                                                ShortcutBindingMap defaultWindowShortcuts = {});

    // The declared default of every capability shortcut that has one, under its raw value.
    static ShortcutBindingMap defaultCapabilityShortcuts();
    // The map stored under `key`; none when the key is absent, holds no data or does not decode
    // as a whole. Entries that isAcceptableStoredBinding refuses are dropped with a log line.
    static std::optional<ShortcutBindingMap> loadMap(const platform::UserDefaults& defaults, const QString& key);

    ShortcutBindingMap capabilityShortcuts() const override { return m_capabilityShortcuts; }
    ShortcutBindingMap windowShortcuts() const override { return m_windowShortcuts; }
    void setCapabilityBinding(const core::ShortcutBinding& binding, core::CapabilityShortcut shortcut) override;

private:
    StoredMigrationShortcutBindings(platform::UserDefaults& defaults, ShortcutBindingMap capabilityShortcuts,
                                    ShortcutBindingMap windowShortcuts);
    void saveCapabilityShortcuts();

    platform::UserDefaults* m_defaults;
    ShortcutBindingMap m_capabilityShortcuts;
    ShortcutBindingMap m_windowShortcuts;
};

} // namespace vl::foundation
