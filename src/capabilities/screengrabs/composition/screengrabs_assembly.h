#pragma once

// Builds the ScreenGrabs module and everything it stands on from what the program shares with it:
// the index, history, watcher, capturer, editor, preview and the recording composition, with the
// desktop's backends (inotify, the X11 screen grabber opened on the first capture, libheif opened on
// the first HEIC image) when the program reaches the desktop, inert ones otherwise.
#include "capabilities/screengrabs/screengrabs_module.h"
#include "foundation/front_app_handoff.h"
#include "framework/menu_bar_status.h"
#include "framework/capability_services.h"
#include "framework/capability_update_safety.h"
#include "quicksearch/items/quick_search_filter.h"
#include "recording/engine/context/recording_capture_context_reader.h"

#include <functional>
#include <memory>

namespace vl::platform {
class InputBackend;
class OverlayWindowSystem;
class Pasteboard;
class SecureInputState;
class UserDefaults;
} // namespace vl::platform
namespace vl::support {
class Scheduler;
}
namespace vl::settings {
class PluginPreferenceStore;
}

namespace vl::screengrabs {

class ScreengrabsRecordingsLibrary;

struct ScreengrabsAssembly {
    bool reachesDesktop = false;
    platform::UserDefaults* defaults = nullptr; // the plugin preferences' user defaults
    // The plugin preference store's settings object; none: one of its own over `defaults`.
    ScreengrabsSettings* settings = nullptr;
    support::Scheduler* scheduler = nullptr;
    // The plugin preferences (the recording switches and countdown); none in some tests.
    settings::PluginPreferenceStore* plugins = nullptr;
    app::NotchNoticePresenting* notices = nullptr;
    // Where notices wait while another part holds the notch; none: they show at once or not at all.
    app::NotchWaiting* waiting = nullptr;
    std::shared_ptr<platform::Pasteboard> pasteboard;
    // Clipboard History's screenshot side; none while it is not in the program.
    std::function<core::ScreenshotClipboard*()> screenshotClipboard;
    // Hands the index to Clipboard History as its screenshot lookup.
    std::function<void(core::ScreenshotHistoryLookup*)> setScreenshotHistory;
    foundation::FrontAppHandoff front = foundation::FrontAppHandoff::inert();
    app::CapabilityUpdateSafety updateSafety;
    std::function<bool()> didRequestScreenRecording;
    std::function<void()> requestScreenRecording;
    std::function<void(std::function<bool(const EditableImage&)>)> setPaletteEditImage;
    // False when nothing could show the files.
    std::function<bool(const QStringList&)> showInFiles;
    // Opens a file in its default application (an agent document's recording.md).
    std::function<bool(const QString&)> openDocument;
    std::function<void()> openSettings;
    // None: the product folder's.
    std::optional<QString> screenshotsFolder;
    // The panel's tab: whether ScreenGrabs is among the stored enabled capabilities, and the
    // panel's "/" filter.
    std::function<bool()> isStoredOn;
    std::function<std::optional<quicksearch::QuickSearchFilter>()> paletteFilter;
    // The tab's key in Quick Search ("Ctrl+2"), which the sharing and agent-document warnings
    // name; none or empty: they name no key.
    std::function<QString()> tabKey;
    // The settings window's face for the page; none without a settings window.
    std::function<std::optional<app::CapabilitySettingsFace>()> settingsFace;
    // The application model's current capability context, for what the page asks of the module;
    // none: the page's take-over button does nothing.
    std::function<std::optional<app::CapabilityContext>(core::Capability)> context;
    // The tray's status, where a running take shows its part; none shows none.
    app::MenuBarStatus* menuBarStatus = nullptr;
    // Floating windows over every other (the drawing panels of a take); none off the desktop.
    std::function<std::unique_ptr<platform::OverlayWindowSystem>()> overlayWindows;
    // Where Keystrokes leaves its key display for takes that show shortcuts; none shows none.
    std::shared_ptr<app::KeyDisplayExchange> keyDisplay;
    // The takeover of the system's screenshot shortcuts, applied with every context; none: the
    // module leaves them alone.
    std::shared_ptr<shortcuts::SystemScreenshotShortcutTakeover> systemShortcuts;
    // The recordings library that the recording composition loads; none: no library.
    std::shared_ptr<ScreengrabsRecordingsLibrary> recordingsLibrary;
    // What is in front when a take begins, for its review.
    recording::RecordingCaptureContextReader readContext = recording::RecordingCaptureContextReader::none();
    // The review's repository links file; empty: none are remembered.
    QString repositoriesFile;
    // The desktop's input: a take's input track and its click rings listen to it; none off the
    // desktop.
    std::shared_ptr<platform::InputBackend> input;
    // Whether a password field has the keyboard; none: never.
    std::shared_ptr<platform::SecureInputState> secureInput;
    // Whether the program may read key presses ("Key and Pointer Reading"); none: it may.
    std::function<bool()> inputMonitoringGranted;
    // Whether a microphone can be recorded (one is connected); none: it can.
    std::function<bool()> microphoneGranted;
};

std::unique_ptr<ScreengrabsModule> assembleScreengrabsModule(ScreengrabsAssembly assembly);

} // namespace vl::screengrabs
