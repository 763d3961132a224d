#pragma once

// The one store of the application's own shortcuts: one binding per capability shortcut and per
// window action, each family a map from raw value to binding kept under its own user-defaults key
// ("capabilityShortcuts", "windowShortcuts") as a data value holding one JSON object.
//
// - An owner has a shortcut exactly when its map has an entry under its raw value.
// - The maps are keyed by text, so entries of shortcuts this version does not know are loaded,
//   kept and written back unchanged.
// - Two bindings are the same shortcut when key code and modifier mask are equal; no conflict
//   rule looks at the display name.
// - Assigning a map as a whole writes it every time; observers hear of it only when it changed.
//   `movedShortcuts` (notes on owners whose shortcut another owner took) is never stored.
//
// Stored and synchronised bindings are checked before use: each one becomes a desktop-wide key
// grab, and data that was synced, restored or edited by hand may hold a plain letter. A binding
// that foundation::isAcceptableStoredBinding refuses is dropped (stored) or ignored (synced),
// with a log line, so that no owner grabs a key the user types.
//
// Main thread only.
#include "core/capability_shortcut.h"
#include "core/plugin_vocabulary.h"
#include "core/shortcut_binding.h"
#include "foundation/migration_shortcut_bindings.h"
#include "shortcuts/shortcut_decode_reporting.h"
#include "shortcuts/shortcut_move.h"
#include "shortcuts/shortcut_owner.h"

#include <QObject>
#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace vl::platform {
class UserDefaults;
}

namespace vl::shortcuts {

using foundation::ShortcutBindingMap;
using MovedShortcuts = std::map<ShortcutOwner, ShortcutMove>;
using SyncedShortcuts = std::map<ShortcutOwner, std::optional<core::ShortcutBinding>>;

class ShortcutBindings final : public QObject, public foundation::MigrationShortcutBindings {
    Q_OBJECT

public:
    static const QString capabilityShortcutsKey; // "capabilityShortcuts"
    static const QString windowShortcutsKey;     // "windowShortcuts"

    // Loads both maps (a map that is absent or unreadable gives its defaults; unreadable data is
    // reported and left stored), runs the new-shortcut launch step on a stored capability map and
    // records the known capability shortcuts. Writes a map only when the launch step added to it.
    // The capability catalogue must be registered.
    ShortcutBindings(platform::UserDefaults& defaults, core::PluginCompatibility compatibility,
                     ShortcutDecodeReporting& reporter, QObject* parent = nullptr);

    platform::UserDefaults& defaults() const { return m_defaults; }
    core::PluginCompatibility compatibility() const { return m_compatibility; }

    // ---- the maps ----------------------------------------------------------------------------
    ShortcutBindingMap capabilityShortcuts() const override { return m_capabilityShortcuts; }
    void setCapabilityShortcuts(const ShortcutBindingMap& map);
    ShortcutBindingMap windowShortcuts() const override { return m_windowShortcuts; }
    void setWindowShortcuts(const ShortcutBindingMap& map);
    const MovedShortcuts& movedShortcuts() const { return m_movedShortcuts; }
    void setMovedShortcuts(const MovedShortcuts& notes);

    // The owner's binding, looked up by raw value in its family's map; availability plays no part.
    std::optional<core::ShortcutBinding> binding(const ShortcutOwner& owner) const;
    // Stores (or, with none, removes) the owner's entry and saves that map. Touches neither the
    // other map nor the notes.
    void setBinding(const std::optional<core::ShortcutBinding>& binding, const ShortcutOwner& owner);
    void setCapabilityBinding(const core::ShortcutBinding& binding, core::CapabilityShortcut shortcut) override;

    void saveCapabilityShortcuts();
    void saveWindowShortcuts();

    // The capability map without the shortcuts this system cannot use; entries of unknown
    // shortcuts stay. Conflict scans look at this map.
    ShortcutBindingMap availableCapabilityShortcuts() const;

    // Built afresh on every call.
    static ShortcutBindingMap defaultCapabilityShortcuts();
    static ShortcutBindingMap defaultWindowShortcuts();

    // The first owner in ShortcutOwner::allOwners() order, other than `excluded`, whose entry in
    // the given maps has this key code and modifier mask.
    static std::optional<ShortcutOwner> ownerUsing(quint32 keyCode, quint32 modifiers,
                                                   const std::optional<ShortcutOwner>& excluded,
                                                   const ShortcutBindingMap& capabilityMap,
                                                   const ShortcutBindingMap& windowMap);

    // ---- moves between owners ---------------------------------------------------------------
    // Gives the binding (or none) to the owner, taking it from every other owner that has it
    // (with a note on each); returns those owners in the order taken.
    std::vector<ShortcutOwner> assign(const std::optional<core::ShortcutBinding>& binding, const ShortcutOwner& owner);
    // The owner's note while the receiving owner still has that shortcut.
    std::optional<ShortcutMove> movedShortcut(const ShortcutOwner& owner) const;
    // Clears the loser's shortcut, leaving a note pointing to the receiver when it had one.
    void takeBinding(const ShortcutOwner& loser, const ShortcutOwner& receiver);
    // Once at launch: a capability shortcut that holds a window action's shortcut loses it.
    void resolveWindowConflicts();
    // Puts back the default window map, first taking each default from a capability shortcut that
    // holds it; returns those capability shortcuts in their order.
    std::vector<ShortcutOwner> restoreWindowDefaults();
    // "Restoring the defaults took <keys> from <owner>, ...." or none.
    static std::optional<QString> restoreDefaultsNote(const std::vector<ShortcutOwner>& owners,
                                                      const MovedShortcuts& notes);
    // Applies shortcuts set (or cleared) on another machine, in identifier order.
    void applySyncedShortcuts(const SyncedShortcuts& changes);

Q_SIGNALS:
    void capabilityShortcutsChanged();
    void windowShortcutsChanged();
    void movedShortcutsChanged();

private:
    std::optional<ShortcutBindingMap> loadMap(const QString& key, ShortcutDecodeStage stage);
    void clearOwner(const ShortcutOwner& owner);
    void note(const ShortcutOwner& owner, const ShortcutMove& move);
    void removeNote(const ShortcutOwner& owner);

    platform::UserDefaults& m_defaults;
    const core::PluginCompatibility m_compatibility;
    ShortcutDecodeReporting& m_reporter;
    ShortcutBindingMap m_capabilityShortcuts;
    ShortcutBindingMap m_windowShortcuts;
    MovedShortcuts m_movedShortcuts;
};

// Same key code and modifier mask; the display name is not compared.
inline bool isSameShortcut(const core::ShortcutBinding& a, const core::ShortcutBinding& b)
{
    return a.keyCode == b.keyCode && a.modifiers == b.modifiers;
}

} // namespace vl::shortcuts
