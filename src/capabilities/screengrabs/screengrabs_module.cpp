#include "capabilities/screengrabs/screengrabs_module.h"

#include "capabilities/screengrabs/tab/screengrabs_tab_content.h"

#include "capabilities/screengrabs/screen_grabs_descriptor.h"
#include "foundation/global_shortcut_coordinator.h"
#include "framework/notices/notch_notice_presenting.h"
#include "core/permission_model.h"
#include "core/shortcut_display.h"
#include "onboarding/first_launch_guide.h"
#include "shortcuts/system_screenshot_shortcut_takeover.h"
#include "platform/ui/system_color.h"

#include <QFileInfo>
#include <QPointer>

namespace vl::screengrabs {

namespace {

const core::CapabilityDescriptor& screengrabsModuleDescriptor()
{
    static const core::CapabilityDescriptor descriptor = screenGrabsDescriptor();
    return descriptor;
}

} // namespace

ScreengrabsModule::ScreengrabsModule(Parts parts, QObject* parent)
    : QObject(parent)
    , m_parts(std::move(parts))
{
}

ScreengrabsModule::~ScreengrabsModule()
{
    if (m_parts.releaseIndex)
        m_parts.releaseIndex();
}

const core::CapabilityDescriptor& ScreengrabsModule::descriptor() const
{
    return screengrabsModuleDescriptor();
}

app::CapabilityTabContent* ScreengrabsModule::tabContent() const
{
    return m_parts.tab.get();
}

void ScreengrabsModule::apply(const app::CapabilityContext& context)
{
    if (m_parts.bindings)
        *m_parts.bindings = context.bindings;
    const bool on = context.isEnabled(core::Capability::screenshotTools);
    QPointer<ScreengrabsModule> self(this);
    if (on) {
        if (m_parts.watchesScreenshotFolder && m_parts.watchesScreenshotFolder(context)) {
            m_parts.service->start();
        } else {
            m_parts.service->stop();
            m_parts.service->setStatus(ScreenshotStatus::notWatching());
        }
        if (m_parts.setPaletteEditImage)
            m_parts.setPaletteEditImage([self](const EditableImage& image) { return self && self->m_parts.editor->open(image); });
    } else {
        m_parts.service->stop();
        m_parts.service->setStatus(ScreenshotStatus::stopped());
        if (m_parts.setPaletteEditImage)
            m_parts.setPaletteEditImage({});
    }
    if (context.shortcuts) {
        for (const ScreenshotHotkey hotkey : allCasesOf(ScreenshotHotkey{})) {
            const QString id = commandId(hotkey);
            const auto binding = context.binding(capabilityShortcut(hotkey));
            if (on && binding) {
                context.shortcuts->registerShortcut(id, *binding, [self, hotkey] {
                    if (self)
                        self->takeScreenshot(hotkey);
                });
            } else {
                context.shortcuts->unregisterShortcut(id);
            }
        }
    }
    // The system's screenshot shortcuts that ScreenGrabs' own collide with are taken while it is
    // on and given back when it goes off; a change that came through sync takes no new one. (On
    // Linux they live in the program's stand-in domain: the desktop's own keys, Print and its
    // variants, are never touched.)
    if (m_parts.systemShortcuts)
        m_parts.systemShortcuts->apply(boundShortcuts(context), on, !context.appliesSyncedChange);
    m_parts.recording->apply(context);
}

std::vector<core::ShortcutBinding> ScreengrabsModule::boundShortcuts(const app::CapabilityContext& context)
{
    std::vector<core::CapabilityShortcut> shortcuts;
    for (const ScreenshotHotkey hotkey : allCasesOf(ScreenshotHotkey{}))
        shortcuts.push_back(capabilityShortcut(hotkey));
    if (context.compatibility.supportsRecording())
        shortcuts.push_back(core::CapabilityShortcut::screencast);
    std::vector<core::ShortcutBinding> bound;
    for (const core::CapabilityShortcut shortcut : shortcuts) {
        if (const auto binding = context.binding(shortcut))
            bound.push_back(*binding);
    }
    return bound;
}

void ScreengrabsModule::takeOverSystemShortcuts(const app::CapabilityContext& context)
{
    if (!m_parts.systemShortcuts)
        return;
    const std::vector<core::ShortcutBinding> bound = boundShortcuts(context);
    const bool on = context.isEnabled(core::Capability::screenshotTools);
    // Emptied first: the group that offered this goes even when the apply then fails.
    m_parts.systemShortcuts->setLeftToMacOS({});
    m_parts.systemShortcuts->apply(bound, on, true);
}

void ScreengrabsModule::turnOff(const app::CapabilityContext& context)
{
    (void)context;
    m_parts.service->stop();
    m_parts.service->setStatus(ScreenshotStatus::stopped());
    // An open editor closes without a result, but not under a text being typed: that one stays
    // open with its work (and keeps holding quitting until the user saves or cancels it).
    m_parts.editor->finishEditor();
    m_parts.recording->switchOff();
}

void ScreengrabsModule::takeScreenshot(ScreenshotHotkey hotkey)
{
    if (m_parts.screenRecordingGranted && !m_parts.screenRecordingGranted()) {
        screenRecordingNeeded();
        return;
    }
    if (willCapture)
        willCapture();
    const bool opens = m_parts.settings->hotkeysOpeningEditor().contains(hotkey);
    const ScreenshotCaptureKind kind =
        hotkey == ScreenshotHotkey::areaAndEdit ? ScreenshotCaptureKind::area : ScreenshotCaptureKind::screen;
    auto pending = std::make_shared<QStringList>();
    QPointer<ScreengrabsModule> self(this);
    QPointer<ScreenshotService> service(m_parts.service.get());
    m_parts.capturer->capture(
        kind, {},
        [pending, service](const QStringList& files) {
            *pending = files;
            if (service)
                service->skipFiles(files);
        },
        [self, service, opens, pending](const QStringList& files) {
            if (!self)
                return;
            self->m_parts.history->adoptScreenshots(files, service.data(), opens, *pending,
                                                    [self, opens](const QStringList& delivered) {
                                                        if (self)
                                                            self->editScreenshot(delivered, opens);
                                                    });
        });
}

void ScreengrabsModule::editScreenshot(const QStringList& files, bool opens)
{
    if (!opens || files.isEmpty())
        return;
    if (const auto indexed = m_parts.screenshots->screenshotNamed(files.front()))
        m_parts.editor->open({indexed->path, indexed->path, true});
}

void ScreengrabsModule::screenRecordingNeeded()
{
    if (m_parts.didRequestScreenRecording && !m_parts.didRequestScreenRecording()) {
        if (m_parts.requestScreenRecording)
            m_parts.requestScreenRecording();
        return;
    }
    if (m_parts.notices)
        m_parts.notices->notify(QStringLiteral("Screen Recording needed · Vellumet Settings › ScreenGrabs"),
                                QStringLiteral("exclamationmark.triangle.fill"),
                                platform::systemColor(platform::SystemColor::orange, true));
}

void ScreengrabsModule::editorUnsavedChangesChanged(bool open)
{
    for (const core::ApplicationCriticalOperation& operation : descriptor().criticalOperations) {
        if (operation.id == u"screenshotEdit")
            m_parts.updateSafety.mark(operation, open);
    }
}

void ScreengrabsModule::showInFinder(const QStringList& files) const
{
    if (!files.isEmpty() && m_parts.showInFiles)
        m_parts.showInFiles(files);
}

int ScreengrabsModule::settingsBadgeCount(const app::CapabilityContext& context)
{
    int count = m_parts.service->status().kind == ScreenshotStatus::Kind::folderAccessDenied ? 1 : 0;
    if (context.isEnabled(core::Capability::screenshotTools)) {
        if (m_parts.screenRecordingGranted && !m_parts.screenRecordingGranted())
            ++count;
        // The desktop still uses keys that ScreenGrabs' synced shortcuts also use: the settings
        // page offers to take them.
        if (!m_parts.settings->systemShortcutsLeftToMacOS().isEmpty())
            ++count;
    }
    return count;
}

void ScreengrabsModule::perform(const core::PluginAction& action, const app::CapabilityContext& context)
{
    (void)context;
    if (action.id == u"startScreencast")
        m_parts.recording->recordScreen();
}

bool ScreengrabsModule::isActionAvailable(const core::PluginAction& action, const app::CapabilityContext& context)
{
    if (action.id != u"startScreencast")
        return true;
    if (!context.compatibility.supportsRecording())
        return false;
    return !m_parts.recording->hasController() || !m_parts.recording->isRecordingActive();
}

bool ScreengrabsModule::openFiles(const QUrl& file, const app::CapabilityContext& context)
{
    (void)context;
    if (!file.isLocalFile())
        return false;
    const QString path = file.toLocalFile();
    std::vector<EditableImage> candidates;
    if (const auto indexed = m_parts.screenshots->screenshotForFile(path))
        candidates.push_back({indexed->path, indexed->path, true});
    candidates.push_back({path, path, false});
    // An editor open, or opening (its picture still decoding), holds one image at a time.
    if (m_parts.editor->editing()) {
        const auto& editing = m_parts.editor->editing();
        for (const EditableImage& candidate : candidates) {
            if (editing && *editing == candidate)
                return m_parts.editor->open(candidates.front());
        }
        return false;
    }
    for (const EditableImage& candidate : candidates) {
        if (m_parts.editor->open(candidate))
            return true;
    }
    return false;
}

std::shared_ptr<const onboarding::FirstLaunchGuide> ScreengrabsModule::setupCard(const app::CapabilityContext& context)
{
    auto guide = std::make_shared<onboarding::FirstLaunchGuide>();
    const auto binding = context.binding(core::CapabilityShortcut::screenshotAreaAndEdit);
    guide->tryHint = binding ? QStringLiteral("Press %1 and drag over an area.").arg(core::ShortcutDisplay::text(*binding))
                             : QStringLiteral("Click Try It and drag over an area.");
    QPointer<ScreengrabsModule> self(this);
    guide->tryIt = [self] {
        if (self)
            self->takeScreenshot(ScreenshotHotkey::areaAndEdit);
    };
    guide->later = context.compatibility.supportsRecording() && m_parts.recording->isBuiltIn()
                       ? QStringLiteral("Asks for Accessibility the first time you paste, and Microphone and ") +
                             core::title(core::MacPermission::inputMonitoring) +
                             QStringLiteral(" when a recording needs them.")
                       : QStringLiteral("Asks for Accessibility the first time you paste.");
    return guide;
}

} // namespace vl::screengrabs
