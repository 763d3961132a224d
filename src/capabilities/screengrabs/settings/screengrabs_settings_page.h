#pragma once

// The ScreenGrabs page of the settings window: the standard plugin page with an editor switch
// under each screenshot shortcut, and a "Screenshots" group: the state of the watcher of the
// folder where the desktop saves screenshots (named as the file manager names it), "Copy new
// screenshots to the clipboard", and a note on where screenshots go; the Sharing groups below.
//
// The switches store "screengrabs.opensEditor.<shortcut>"; their accessibility identifiers are
// "plugin.screenshotTools.opensEditor.<shortcut>". What changes nothing on Linux (opening
// screenshots with this program from other applications, taking over the desktop's screenshot
// keys, a privacy settings page) is not shown.
#include "capabilities/screengrabs/screenshot_hotkey.h"
#include "capabilities/screengrabs/watcher/screenshot_service.h"
#include "core/capability_shortcut.h"
#include "core/quick_search_tab.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace vl::app {
struct CapabilitySettingsFace;
}
namespace vl::settings {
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

// The whole page over the settings face; `recordsScreen`: recording is in the program.
QWidget* makeScreengrabsSettingsPage(const app::CapabilitySettingsFace& face, ScreengrabsSettings& settings,
                                     ScreenshotService& service, bool recordsScreen,
                                     QWidget* sharing = nullptr);

} // namespace vl::screengrabs
