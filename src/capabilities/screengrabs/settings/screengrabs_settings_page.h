#pragma once

// The ScreenGrabs page of the settings window: the standard plugin page with an editor switch
// under each screenshot shortcut, and a "Screenshots" group: the state of the watcher of the
// folder where the desktop saves screenshots (named as the file manager names it), "Copy new
// screenshots to the clipboard", and a note on where screenshots go; the Sharing groups below.
//
// The switches store "screengrabs.opensEditor.<shortcut>"; their accessibility identifiers are
// "plugin.screenshotTools.opensEditor.<shortcut>". Below the preferences, the "Linux Shortcuts"
// group shows while ScreenGrabs is on and the desktop keeps screenshot keys that ScreenGrabs'
// synced shortcuts also use (a change from another computer takes none of them), with "Use Them
// for ScreenGrabs". What changes nothing on Linux (opening screenshots with this program from other
// applications, a privacy settings page) is not shown.
#include "capabilities/screengrabs/screenshot_hotkey.h"
#include "capabilities/screengrabs/watcher/screenshot_service.h"
#include "core/capability_shortcut.h"
#include "core/quick_search_tab.h"

#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace vl::app {
struct CapabilitySettingsFace;
}
namespace vl::settings {
class SettingsAppModel;
class SettingsNote;
class SettingsToggleRow;
} // namespace vl::settings

namespace vl::screengrabs {

class ScreengrabsSettings;

// The group's rows as named for tests: what a status shows.
enum class ScreenshotsSettingsRow { opensEditor, off, watching, folderAccessDenied, folderAccessHelp, folderUnavailable,
                                    folderUnavailableHelp, copiesScreenshotsToClipboard, about };

class ScreenshotsSettingsGroup final : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        ScreengrabsSettings* settings = nullptr;
        ScreenshotService* service = nullptr;
        // The name of a folder as the file manager shows it.
        std::function<QString(const QString& path)> displayName;
    };

    explicit ScreenshotsSettingsGroup(Inputs inputs, QWidget* parent = nullptr);

    // The rows shown now, in order.
    const std::vector<ScreenshotsSettingsRow>& shownRows() const { return m_rows; }
    static QString aboutText(const std::optional<QString>& screenshotFolderName);
    // The note under the "Recordings" preferences: where kept recordings and their copies go.
    static QString recordingsAboutText();

private:
    void rebuild();

    Inputs m_inputs;
    std::vector<ScreenshotsSettingsRow> m_rows;
    QWidget* m_group = nullptr;
    settings::SettingsToggleRow* m_copies = nullptr;
    settings::SettingsNote* m_about = nullptr;
    int m_statusRowCount = 0;
};

// The "Linux Shortcuts" group: the desktop's screenshot keys left to it that ScreenGrabs' synced
// shortcuts also use, and the button that takes them for ScreenGrabs. It shows only while the set
// is not empty and ScreenGrabs is among the stored enabled capabilities; otherwise the page shows
// no trace of it. Made once, shown or hidden and its note rewritten as the set or the enabled
// capabilities change (its button is never deleted under its own click).
class SystemShortcutsLeftToMacOS final : public QWidget {
    Q_OBJECT
public:
    SystemShortcutsLeftToMacOS(ScreengrabsSettings& settings, settings::SettingsAppModel& model,
                               std::function<void()> takeOverSystemShortcuts, QWidget* parent = nullptr);

    static inline const QString title = QStringLiteral("Linux Shortcuts");
    static inline const QString buttonIdentifier = QStringLiteral("settings.screengrabs.takeOverSystemShortcuts");
    // "Linux still uses Super+Shift+3 and Super+Shift+4 on this computer, the same keys as
    // ScreenGrabs' synced shortcuts.": the keys in the order of the desktop's screenshot keys.
    static QString noteText(const QSet<QString>& leftToDesktop);

    bool isShown() const { return m_shown; }

private:
    void update();

    QPointer<ScreengrabsSettings> m_settings;
    QPointer<settings::SettingsAppModel> m_model;
    settings::SettingsNote* m_note = nullptr;
    bool m_shown = false;
};

// The switch under one screenshot shortcut's row; none for every other shortcut.
// The rows the page adds below a preference group's own: the recordings note under
// "Recordings", nothing under any other group.
std::vector<QWidget*> screengrabsGroupRows(const QString& group);

std::vector<QWidget*> screengrabsEditorSwitches(ScreengrabsSettings& settings, core::CapabilityShortcut shortcut);

// GIO's display name of a folder; its last path component when GIO has none.
QString screengrabsFolderDisplayName(const QString& path);

// The key of ScreenGrabs' tab among the Quick Search tabs shown ("Ctrl+2"), as the settings list
// names it; empty when the tab has none (hidden, or not among the first nine).
QString screengrabsTabKey(const std::vector<core::QuickSearchTab>& visibleTabs);

// The whole page over the settings face; `recordsScreen`: recording is in the program;
// `takeOverSystemShortcuts`: what "Use Them for ScreenGrabs" does (none: nothing).
QWidget* makeScreengrabsSettingsPage(const app::CapabilitySettingsFace& face, ScreengrabsSettings& settings,
                                     ScreenshotService& service, bool recordsScreen, QWidget* sharing = nullptr,
                                     std::function<void()> takeOverSystemShortcuts = {});

} // namespace vl::screengrabs
