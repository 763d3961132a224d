#pragma once

// Takes Command-Space from Spotlight for Quick Search: checks whether the Quick Search binding
// collides with Spotlight's shortcut, switches Spotlight's off when it does, registers the Quick
// Search hot key, and keeps a status that onboarding and the Quick Search settings show, with
// instructions when the change cannot be made here. Main thread only.
#include "core/shortcut_binding.h"
#include "shortcuts/spotlight_shortcut_conflict_resolver.h"

#include <QObject>

#include <functional>
#include <optional>

namespace vl::foundation {
class ShellPreferences;
}

namespace vl::shortcuts {

class HotKeyRegistering;
class ShortcutBindings;

class SpotlightTakeover final : public QObject {
    Q_OBJECT

public:
    // "Checking the Quick Search shortcut…"
    static const QString checkingText;
    // The hot-key name of the Quick Search shortcut.
    static const QString quickSearchName; // "quickSearch"

    SpotlightTakeover(SpotlightShortcutConflictResolving& resolver, foundation::ShellPreferences& shell,
                      ShortcutBindings& bindings, HotKeyRegistering& shortcuts, QObject* parent = nullptr);

    const SpotlightShortcutConflictStatus& conflictStatus() const { return m_conflictStatus; }
    // What the Quick Search hot key does.
    void setOnQuickSearchShortcut(std::function<void()> action) { m_onQuickSearchShortcut = std::move(action); }

    // Onboarding's step (and the root model's start while set-up runs): take Command-Space from
    // Spotlight when needed and register the Quick Search hot key. After onboarding it only
    // reports no conflict.
    void takeOver();
    // Once per user, when the launch migration asked for it.
    void takeOverOnLaunch();
    // Checks again and switches Spotlight's shortcut off on a collision; registers nothing.
    void refresh();
    // The instructions the Quick Search settings show, after onboarding only.
    std::optional<QString> conflictMessage() const;

Q_SIGNALS:
    void conflictStatusChanged();

private:
    std::optional<core::ShortcutBinding> quickSearchBinding() const;
    void setConflictStatus(const SpotlightShortcutConflictStatus& status);

    SpotlightShortcutConflictStatus m_conflictStatus;
    SpotlightShortcutConflictResolving& m_resolver;
    foundation::ShellPreferences& m_shell;
    ShortcutBindings& m_bindings;
    HotKeyRegistering& m_shortcuts;
    std::function<void()> m_onQuickSearchShortcut;
};

} // namespace vl::shortcuts
