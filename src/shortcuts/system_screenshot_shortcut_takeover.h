#pragma once

// Switches off the system's screenshot shortcuts (Shift-Command-3, -4 and -5; system hot keys
// "28", "30" and "184") while the application's own ScreenGrabs shortcuts use the same keys, and
// switches them on again when the collision ends. It remembers which ones it switched off
// (`takenOver`), so that a system shortcut the user switched off is never switched on by the
// application. A collision that came with a change from another machine is not taken: it is kept
// as left to macOS until the user asks for the takeover in the ScreenGrabs settings.
//
// The two sets live in the ScreenGrabs settings; this class reads and writes them through the
// given functions. Failures go to the failure log (category "symbolic-hot-keys"). When writing or
// applying fails, every id that was or was about to be taken stays in `takenOver`, so the next
// apply retries and a system shortcut switched off here is always given back. Main thread.
#include "core/shortcut_binding.h"
#include "shortcuts/symbolic_hot_key_preferences.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <set>
#include <vector>

namespace vl::shortcuts {

using HotKeyIds = std::set<QString>;

class SystemScreenshotShortcutTakeover {
public:
    struct SystemShortcut {
        QString id;
        std::array<qint64, 3> defaultParameters;
        QString keyText;
    };

    // "28" ⇧⌘3, "30" ⇧⌘4, "184" ⇧⌘5, in that order.
    static const std::vector<SystemShortcut>& systemShortcuts();

    SystemScreenshotShortcutTakeover(SymbolicHotKeyPreferences& preferences, std::function<HotKeyIds()> takenOver,
                                     std::function<void(const HotKeyIds&)> setTakenOver,
                                     std::function<HotKeyIds()> leftToMacOS,
                                     std::function<void(const HotKeyIds&)> setLeftToMacOS);

    // Stores the set of system shortcuts left to the system (the settings' take-over request
    // empties it before it applies).
    void setLeftToMacOS(const HotKeyIds& ids) { m_setLeftToMacOS(ids); }

    // Runs after an apply that changed the system shortcuts (also when writing them failed).
    void setDidChange(std::function<void()> action) { m_didChange = std::move(action); }

    // Reconciles the three system shortcuts with the application's screenshot bindings.
    // `takesNewConflicts` is false when the change came from sync.
    void apply(const std::vector<core::ShortcutBinding>& bindings, bool capabilityOn, bool takesNewConflicts);

    // The key texts of the listed system shortcuts, in table order.
    static QStringList hotKeys(const HotKeyIds& ids);

private:
    SymbolicHotKeyPreferences& m_preferences;
    std::function<void()> m_didChange;
    std::function<HotKeyIds()> m_takenOver;
    std::function<void(const HotKeyIds&)> m_setTakenOver;
    std::function<HotKeyIds()> m_leftToMacOS;
    std::function<void(const HotKeyIds&)> m_setLeftToMacOS;
};

} // namespace vl::shortcuts
