#pragma once

// The services any capability may use, built once by the composition root and handed to every
// capability's factory `make<Name>Module(const CapabilityServices&)`. A factory takes what it
// uses and builds its own engines over them, choosing the desktop's, simulated or inert backends
// from `reachesDesktop` as the composition root chose the shared ones.
//
// A plain value of pointers and functions: copying it copies references. Every function may be
// empty (a test's services, a program without the piece) and then does nothing; those that lead
// to the application model do nothing before the model exists and after it is gone.
//
// Header-only on purpose, like the context: capabilities live below the application shell.
#include "framework/capability_context.h"
#include "framework/capability_tab_content.h"
#include "framework/capability_update_safety.h"
#include "framework/recording_key_display.h"
#include "framework/screenshot_exchange.h"

#include "core/capability.h"
#include "core/capability_shortcut.h"
#include "core/mac_permission.h"
#include "core/permission_readiness_snapshot.h"
#include "core/quick_search_key_action.h"
#include "core/quick_search_tab.h"
#include "core/settings_section.h"
#include "core/system_settings_page.h"
#include "quicksearch/items/quick_search_filter.h"
#include "quicksearch/items/quick_search_item.h"
#include "quicksearch/items/quick_search_text.h"

#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class QObject;
class QWidget;

namespace vl::foundation {
class GlobalShortcutCoordinator;
class ShellPreferences;
} // namespace vl::foundation
namespace vl::permissions {
class PermissionCoordinator;
class PermissionSetupFlow;
} // namespace vl::permissions
namespace vl::platform {
class AudioFilePlayer;
class FileOpening;
class InputBackend;
class OverlayWindowSystem;
class Pasteboard;
class PermissionSystem;
class SecureInputState;
class Workspace;
} // namespace vl::platform
namespace vl::quicksearch {
class QuickSearchClipboardHistory;
}
namespace vl::settings {
class PluginPreferenceStore;
class SettingsAppModel;
} // namespace vl::settings
namespace vl::shortcuts {
class ClipboardRestorer;
class LocalKeyEventMonitoring;
class ShortcutSettings;
class SymbolicHotKeyPreferences;
class SystemScreenshotShortcutTakeover;
class TextPasting;
} // namespace vl::shortcuts
namespace vl::support {
class Scheduler;
}

namespace vl::app {

class MenuBarAttention;
class MenuBarStatus;
class NotchNotices;

// What the Search tab lists of another capability, and how a chosen item is used.
struct SearchTabEmojiSource {
    std::function<std::vector<quicksearch::QuickSearchEmoji>(const QString& text)> find;
    std::function<void(const quicksearch::QuickSearchEmoji&)> use;
    // Whether emoji show among the results now.
    std::function<bool()> allowed;
};
struct SearchTabSnippetSource {
    std::function<std::vector<quicksearch::QuickSearchSnippet>(const QString& text)> find;
    std::function<void(const quicksearch::QuickSearchSnippet&, const QuickSearchContentActions&)> copy;
    std::function<void(const quicksearch::QuickSearchSnippet&, const QuickSearchContentActions&)> paste;
};

// The Quick Search panel as capabilities reach it. Empty where the program has no panel (a test
// that gives its own Quick Search module); every member holds the panel weakly.
struct QuickSearchRoutes {
    std::function<void(const core::QuickSearchTab&)> open;
    std::function<void(const core::QuickSearchTab&)> toggle;
    std::function<void(const core::QuickSearchTab&)> closeIfShowing;
    std::function<bool(const core::QuickSearchTab&)> isShowing;
    // The panel's current "/" filter; none without one or without a panel.
    std::function<std::optional<quicksearch::QuickSearchFilter>()> filter;
    // The panel's own keys while it has the keyboard; none while it does not.
    std::function<std::optional<std::vector<core::QuickSearchKeyAction>>()> panelKeys;
    // Puts a text on the panel's clipboard, marked as this program's copy.
    std::function<void(const QString& text)> copyText;
    // The clipboard the panel pastes through (the clipboard history watches it); none without a
    // panel. Holding it keeps the panel's backends alive.
    std::shared_ptr<platform::Pasteboard> pasteboard;
    // The program's one text paster and the restorer every borrowed clipboard goes back through;
    // none once the panel is gone.
    std::function<shortcuts::TextPasting*()> paster;
    std::function<shortcuts::ClipboardRestorer*()> restorer;
    // The history that keeps the panel's own clipboard writes out of its list.
    std::function<void(std::weak_ptr<quicksearch::QuickSearchClipboardHistory>)> setClipboardHistory;
    // Other capabilities' items among the Search tab's results.
    std::function<void(SearchTabEmojiSource)> listEmoji;
    std::function<void(SearchTabSnippetSource)> listSnippets;
    // Gives the panel its way to edit an image row (ScreenGrabs' editor); an empty function takes
    // it away.
    std::function<void(std::function<bool(const quicksearch::EditableImage&)>)> setEditImage;
    // The Search tab's own content, owned by the panel.
    CapabilityTabContent* searchTab = nullptr;

    bool exists() const { return static_cast<bool>(open); }
};

// What one settings page takes of the application model, made when the page is.
struct CapabilitySettingsFace {
    settings::SettingsAppModel* model = nullptr;
    // Where the page's shortcut recorders listen; with `model`, owned by the page once adopted.
    shortcuts::LocalKeyEventMonitoring* keyEvents = nullptr;
    QObject* keyEventsOwner = nullptr;
    // Makes the settings row of one of the capability's shortcuts (settings::CapabilityControl's maker).
    std::function<QWidget*(core::CapabilityShortcut)> shortcutEditors;
    shortcuts::ShortcutSettings* shortcutSettings = nullptr;

    // Hands the model and the key monitor to the page, which deletes them with itself.
    void adoptBy(QObject* page) const;
    // The capability's standard page (its shortcuts, preferences and permissions) with `custom`
    // as its own content, owning what this face made.
    QWidget* pluginPage(core::Capability capability, QWidget* custom) const;
};

struct CapabilityServices {
    // Whether the program acts on the desktop (an X11 session through xcb); off it, capabilities
    // use simulated or inert backends and keep their files in temporary folders.
    bool reachesDesktop = false;

    // ---- time, desktop and input ---------------------------------------------------------------
    support::Scheduler* scheduler = nullptr;
    std::shared_ptr<platform::Workspace> workspace;
    std::shared_ptr<platform::InputBackend> input;
    // Whether a password field has the keyboard; none where the desktop is out of reach.
    std::shared_ptr<platform::SecureInputState> secureInput;
    std::shared_ptr<foundation::GlobalShortcutCoordinator> shortcuts;
    // The system's own keyboard shortcuts (the screenshot keys among them).
    std::shared_ptr<shortcuts::SymbolicHotKeyPreferences> symbolicHotKeys;
    // Takes the system's screenshot shortcuts while ScreenGrabs' own use the same keys, and gives
    // them back; made with the application model, over `symbolicHotKeys` and the ScreenGrabs
    // settings. None where the composition makes none.
    std::shared_ptr<shortcuts::SystemScreenshotShortcutTakeover> screenshotShortcuts;

    // Floating windows over every other (cards, the key display); none off the desktop.
    std::function<std::unique_ptr<platform::OverlayWindowSystem>()> overlayWindows;
    // A player of audio files: the desktop's, or a simulated one.
    std::function<std::unique_ptr<platform::AudioFilePlayer>()> makeAudioPlayer;
    // Opens and reveals files in the desktop's file manager (a recording twin off the desktop).
    std::shared_ptr<platform::FileOpening> files;

    // ---- preferences ----------------------------------------------------------------------------
    foundation::ShellPreferences* shell = nullptr;
    settings::PluginPreferenceStore* plugins = nullptr;
    // Whether the capability is on in the stored preferences.
    std::function<bool(core::Capability)> isStoredEnabled;
    // Whether the capability is on as the application model sees it.
    std::function<bool(core::Capability)> isOn;

    // ---- permissions ----------------------------------------------------------------------------
    platform::PermissionSystem* permissionSystem = nullptr;
    QPointer<permissions::PermissionCoordinator> permissions;
    QPointer<permissions::PermissionSetupFlow> permissionSetup;
    // Restarts the program for a permission that takes effect at the next start.
    std::function<void()> restartForPermissions;
    // Whether the permission is granted, as the coordinator reads it now.
    std::function<bool(core::MacPermission)> isGranted;
    std::function<core::PermissionReadinessSnapshot(const std::set<core::Capability>&)> readiness;
    // Whether a permission of the capability waits for a restart.
    std::function<bool(core::Capability)> isPermissionOutstanding;
    // Shows the Accessibility set-up for pasting on behalf of the capability.
    std::function<void(core::Capability)> offerPasteSetup;
    bool allowsDictationSystemAccess = true;

    // ---- the shell ------------------------------------------------------------------------------
    NotchNotices* notices = nullptr;
    MenuBarStatus* menuBarStatus = nullptr;
    MenuBarAttention* menuBarAttention = nullptr;
    // The application's critical operations and the updater's hook; a module adds its own
    // declared operations.
    CapabilityUpdateSafety updateSafety;
    std::function<void(const core::SettingsSection&)> openSettings;
    std::function<void()> openMainWindow;
    // The application model's spoken announcements.
    std::function<void(const QString&)> announce;
    // Re-applies the context to every module (and registers the global hot keys anew).
    std::function<void()> applyContext;
    // The context the model builds, scoped to the capability.
    std::function<std::optional<CapabilityContext>(core::Capability)> context;
    // The settings face of one page; none before the model exists.
    std::function<std::optional<CapabilitySettingsFace>()> settingsFace;
    // Shows the panel on the tab the user shows first.
    std::function<void()> openQuickSearch;
    // The system search's claim on Quick Search's shortcut, and a fresh look at it.
    std::function<std::optional<QString>()> searchShortcutConflict;
    std::function<void()> recheckSearchShortcut;
    std::function<void(const core::SystemSettingsPage&)> openSystemSettings;

    // ---- Quick Search ---------------------------------------------------------------------------
    QuickSearchRoutes quickSearch;

    // ---- between capabilities -------------------------------------------------------------------
    // Clipboard History's screenshot side and ScreenGrabs' index; never null in the program.
    std::shared_ptr<ScreenshotExchange> screenshots = std::make_shared<ScreenshotExchange>();
    // Keystrokes' key display as recordings hold it; never null in the program.
    std::shared_ptr<KeyDisplayExchange> keyDisplay = std::make_shared<KeyDisplayExchange>();
};

} // namespace vl::app
