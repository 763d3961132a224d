#pragma once

// The ScreenGrabs capability: screenshots with their own hot keys (every display, or an area or
// window picked over the frozen screens), the screenshot index and history, the watcher of the
// folder where the desktop's tools save screenshots, the annotation editor, and recording handed
// on to the recording composition. The module owns these parts; its factory builds them.
//
// Main thread only; callbacks hold the module weakly.
#include "capabilities/screengrabs/capture/screenshot_capturer.h"
#include "capabilities/screengrabs/composition/screengrabs_recording.h"
#include "capabilities/screengrabs/editor/screenshot_editor_presenter.h"
#include "capabilities/screengrabs/history/screengrab_history.h"
#include "capabilities/screengrabs/history/screenshot_index.h"
#include "capabilities/screengrabs/preview/screengrabs_preview.h"
#include "capabilities/screengrabs/screengrabs_settings.h"
#include "capabilities/screengrabs/watcher/screenshot_service.h"
#include "framework/capability_module.h"
#include "framework/capability_update_safety.h"

#include <QObject>

#include <memory>

namespace vl::app {
class NotchNoticePresenting;
}
namespace vl::shortcuts {
class SystemScreenshotShortcutTakeover;
}

namespace vl::screengrabs {

class ScreengrabsTabContent;

class ScreengrabsModule final : public QObject, public app::CapabilityModule {
    Q_OBJECT
public:
    struct Parts {
        // Made by the plugin preference store (not owned), or owned here.
        ScreengrabsSettings* settings = nullptr;
        std::unique_ptr<ScreengrabsSettings> ownedSettings;
        std::unique_ptr<ScreenshotIndex> screenshots;
        std::unique_ptr<ScreenshotService> service;
        std::unique_ptr<ScreengrabHistory> history;
        std::unique_ptr<ScreenshotCapturer> capturer;
        std::unique_ptr<ScreenshotEditorPresenter> editor;
        std::unique_ptr<ScreengrabsRecording> recording;
        // Preview of grid items, for the tab; inert off the desktop.
        std::unique_ptr<ScreengrabsQuickLooking> preview;
        app::NotchNoticePresenting* notices = nullptr;
        // Takes the system's screenshot shortcuts that ScreenGrabs' bound shortcuts collide with,
        // and gives them back; none leaves them alone.
        std::shared_ptr<shortcuts::SystemScreenshotShortcutTakeover> systemShortcuts;
        app::CapabilityUpdateSafety updateSafety;
        // Whether the desktop lets this program read the screen (always on X11).
        std::function<bool()> screenRecordingGranted;
        std::function<bool()> didRequestScreenRecording;
        std::function<void()> requestScreenRecording;
        // Whether the desktop's screenshot folder is watched: while Clipboard History is on.
        std::function<bool(const app::CapabilityContext&)> watchesScreenshotFolder;
        // Gives (or, with an empty function, takes away) the palette's image editing.
        std::function<void(std::function<bool(const EditableImage&)>)> setPaletteEditImage;
        // Shows files selected in the file manager.
        std::function<void(const QStringList&)> showInFiles;
        // Runs first when the module goes: whoever holds the index lets go of it.
        std::function<void()> releaseIndex;
        // The panel's ScreenGrabs tab; made last, so it goes first. Its shortcut texts read the
        // bindings of the context last applied, which the module writes into this slot.
        std::shared_ptr<const app::ShortcutBindingsReading*> bindings;
        std::shared_ptr<ScreengrabsTabContent> tab;
        // The settings page; none where the program has no settings window.
        std::function<QWidget*()> settingsPage;
    };

    explicit ScreengrabsModule(Parts parts, QObject* parent = nullptr);
    ~ScreengrabsModule() override;

    // CapabilityModule
    const core::CapabilityDescriptor& descriptor() const override;
    app::CapabilityPresentation presentation() const override { return {m_parts.settingsPage, {}}; }
    app::CapabilityTabContent* tabContent() const override;
    void apply(const app::CapabilityContext& context) override;
    void turnOff(const app::CapabilityContext& context) override;
    int settingsBadgeCount(const app::CapabilityContext& context) override;
    void perform(const core::PluginAction& action, const app::CapabilityContext& context) override;
    bool isActionAvailable(const core::PluginAction& action, const app::CapabilityContext& context) override;
    bool openFiles(const QUrl& file, const app::CapabilityContext& context) override;
    std::shared_ptr<const onboarding::FirstLaunchGuide> setupCard(const app::CapabilityContext& context) override;

    // Runs one screenshot hot key (also the set-up card's Try It).
    void takeScreenshot(ScreenshotHotkey hotkey);
    void editScreenshot(const QStringList& files, bool opens);
    void screenRecordingNeeded();
    void editorUnsavedChangesChanged(bool open);
    void showInFinder(const QStringList& files) const;
    // The screenshot shortcuts with a binding in `bindings` (Record Screen's where the system
    // records), in the order screen, screen and edit, area and edit, Record Screen.
    static std::vector<core::ShortcutBinding> boundShortcuts(const app::CapabilityContext& context);
    // "Use Them for ScreenGrabs": the system's screenshot shortcuts left to it are emptied and the
    // takeover applied with `context`, taking those that ScreenGrabs' shortcuts collide with.
    void takeOverSystemShortcuts(const app::CapabilityContext& context);
    // Runs before every hot-key capture: the keystroke display hides itself.
    std::function<void()> willCapture;
    // What the module's parts stand on (backends), released with the module.
    std::shared_ptr<void> keepAlive;

    ScreengrabsSettings& settings() const { return *m_parts.settings; }
    ScreenshotIndex& screenshots() const { return *m_parts.screenshots; }
    ScreenshotService& service() const { return *m_parts.service; }
    ScreengrabHistory& history() const { return *m_parts.history; }
    ScreenshotEditorPresenter& editor() const { return *m_parts.editor; }
    ScreengrabsRecording& recording() const { return *m_parts.recording; }
    ScreengrabsQuickLooking* preview() const { return m_parts.preview.get(); }
    ScreengrabsTabContent* tab() const { return m_parts.tab.get(); }

private:
    Parts m_parts;
};

} // namespace vl::screengrabs
