#include "capabilities/screengrabs/composition/screengrabs_factory.h"

#include "capabilities/screengrabs/composition/screengrabs_assembly.h"
#include "capabilities/screengrabs/composition/screengrabs_recordings_library.h"
#include "capabilities/screengrabs/composition/screengrabs_review.h"
#include "capabilities/screengrabs/settings/screengrabs_settings_page.h"
#include "foundation/product_paths.h"
#include "foundation/shell_preferences.h"
#include "framework/capability_services.h"
#include "framework/notices/notch_notices.h"
#include "platform/opening/file_opening.h"
#include "platform/user_defaults.h"
#include "platform/workspace/workspace.h"
#include "settings/plugins/plugin_preference_store.h"
#include "shortcuts/system_screenshot_shortcut_takeover.h"

#include <QCoreApplication>
#include <QPointer>

namespace vl::screengrabs {

namespace {

QSet<QString> screengrabsHotKeySet(const shortcuts::HotKeyIds& ids)
{
    return QSet<QString>(ids.begin(), ids.end());
}

shortcuts::HotKeyIds takeoverHotKeyIds(const QSet<QString>& ids)
{
    return shortcuts::HotKeyIds(ids.begin(), ids.end());
}

} // namespace

std::shared_ptr<shortcuts::SystemScreenshotShortcutTakeover>
makeScreenshotShortcutTakeover(std::shared_ptr<shortcuts::SymbolicHotKeyPreferences> hotKeys,
                               settings::PluginPreferenceStore& plugins)
{
    // The settings object is the store's one, made when the takeover first reads it.
    settings::PluginPreferenceStore* store = &plugins;
    const auto settings = [store]() -> ScreengrabsSettings& { return store->settings<ScreengrabsSettings>(); };
    auto* takeover = new shortcuts::SystemScreenshotShortcutTakeover(
        *hotKeys, [settings] { return takeoverHotKeyIds(settings().takenOverSystemShortcuts()); },
        [settings](const shortcuts::HotKeyIds& ids) { settings().setTakenOverSystemShortcuts(screengrabsHotKeySet(ids)); },
        [settings] { return takeoverHotKeyIds(settings().systemShortcutsLeftToMacOS()); },
        [settings](const shortcuts::HotKeyIds& ids) { settings().setSystemShortcutsLeftToMacOS(screengrabsHotKeySet(ids)); });
    return std::shared_ptr<shortcuts::SystemScreenshotShortcutTakeover>(
        takeover, [hotKeys](shortcuts::SystemScreenshotShortcutTakeover* made) { delete made; });
}

std::shared_ptr<app::CapabilityModule> makeScreenGrabsModule(const app::CapabilityServices& shared)
{
    ScreengrabsAssembly assembly;
    assembly.reachesDesktop = shared.reachesDesktop;
    assembly.defaults = shared.plugins ? &shared.plugins->defaults() : &platform::UserDefaults::standard();
    if (shared.plugins)
        assembly.settings = &shared.plugins->settings<ScreengrabsSettings>();
    assembly.scheduler = shared.scheduler;
    assembly.plugins = shared.plugins;
    assembly.notices = shared.notices;
    assembly.waiting = shared.notices;
    assembly.pasteboard = shared.quickSearch.pasteboard;
    if (shared.screenshots) {
        assembly.screenshotClipboard = shared.screenshots->clipboard;
        assembly.setScreenshotHistory = shared.screenshots->setLookup;
    }
    if (shared.workspace)
        assembly.front = foundation::FrontAppHandoff::live(*shared.workspace);
    assembly.updateSafety = shared.updateSafety;
    foundation::ShellPreferences* shell = shared.shell;
    assembly.didRequestScreenRecording = [shell] { return !shell || shell->didRequestScreenRecording(); };
    assembly.requestScreenRecording = [shell] {
        if (shell)
            shell->setDidRequestScreenRecording(true);
    };
    if (shared.quickSearch.setEditImage) {
        assembly.setPaletteEditImage = [set = shared.quickSearch.setEditImage](std::function<bool(const EditableImage&)> edit) {
            if (!edit) {
                set({});
                return;
            }
            set([edit](const quicksearch::EditableImage& image) {
                return edit(EditableImage{image.file.toLocalFile(),
                                          image.ownFile ? std::optional<QString>(image.ownFile->toLocalFile()) : std::nullopt,
                                          image.isScreenshot});
            });
        };
    }
    assembly.showInFiles = [files = shared.files](const QStringList& paths) {
        return files && !paths.isEmpty() && files->reveal(paths.front());
    };
    assembly.openDocument = [files = shared.files](const QString& path) { return files && files->open(path); };
    assembly.openSettings = [open = shared.openSettings] {
        if (open)
            open(core::SettingsSection(QStringLiteral("screenshotTools")));
    };
    assembly.isStoredOn = [isStoredEnabled = shared.isStoredEnabled] {
        return !isStoredEnabled || isStoredEnabled(core::Capability::screenshotTools);
    };
    assembly.paletteFilter = shared.quickSearch.filter;
    assembly.tabKey = [shell]() -> QString { return shell ? screengrabsTabKey(shell->visibleQuickSearchTabs()) : QString(); };
    assembly.settingsFace = shared.settingsFace;
    assembly.context = shared.context;
    assembly.menuBarStatus = shared.menuBarStatus;
    assembly.overlayWindows = shared.overlayWindows;
    assembly.keyDisplay = shared.keyDisplay;
    assembly.systemShortcuts = shared.screenshotShortcuts;
    assembly.recordingsLibrary = startRecordingsLibrary(shared);
    assembly.repositoriesFile =
        foundation::currentPath(foundation::VellumetFolderItem::screencastRepositories, foundation::ProductPaths::current());
    if (shared.workspace) {
        assembly.readContext = recording::RecordingCaptureContextReader::system(
            screengrabsContextParts(shared.workspace.get(), QCoreApplication::applicationPid(), shared.reachesDesktop));
    }
    assembly.input = shared.input;
    assembly.secureInput = shared.secureInput;
    if (shared.isGranted)
        assembly.inputMonitoringGranted = [granted = shared.isGranted] { return granted(core::MacPermission::inputMonitoring); };
    if (shared.isGranted)
        assembly.microphoneGranted = [granted = shared.isGranted] { return granted(core::MacPermission::microphone); };
    std::unique_ptr<ScreengrabsModule> module = assembleScreengrabsModule(std::move(assembly));
    // Clipboard History's screen captures and the files of the screenshots folder, once per start.
    if (shared.screenshots && shared.screenshots->clipboard) {
        if (core::ScreenshotClipboard* clipboard = shared.screenshots->clipboard())
            module->screenshots().migrate(*clipboard);
    }
    return std::shared_ptr<app::CapabilityModule>(module.release(), [](app::CapabilityModule* held) {
        delete static_cast<ScreengrabsModule*>(held);
    });
}

} // namespace vl::screengrabs
