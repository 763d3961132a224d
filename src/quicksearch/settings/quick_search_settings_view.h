#pragma once

// The Quick Search page of the settings window: a warning while the Quick Search shortcut is held
// by another program, a row that opens Quick Search, and the list of tabs, where the user reorders
// them, shows and hides them, and reads each tab's ⌘-digit key. It keeps nothing of its own: it
// reads and writes the tab order and the hidden tabs through the shell preferences.
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace vl::foundation {
class ShellPreferences;
}

namespace vl::quicksearch {

class QuickSearchSettingsView final : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        // Shows the panel on the first shown tab.
        std::function<void()> openQuickSearch;
        // Why the Quick Search shortcut cannot be taken; none when it can.
        std::function<std::optional<QString>()> conflictMessage;
        // Opens the desktop's keyboard shortcut settings.
        std::function<void()> openKeyboardShortcuts;
        // Checks the shortcut again and re-applies the capabilities.
        std::function<void()> checkAgain;
    };

    QuickSearchSettingsView(foundation::ShellPreferences& shell, Actions actions, QWidget* parent = nullptr);

    // Rebuilds the page from the preferences.
    void reload();

private:
    foundation::ShellPreferences& m_shell;
    Actions m_actions;
    QVBoxLayout* m_layout;
    QWidget* m_content = nullptr;
};

} // namespace vl::quicksearch
