#include "recording/control/recording_control.h"

#include "platform/capture/host_clock.h"
#include "recording/control/engine_control_recorder.h"
#include "recording/control/recording_controls.h"
#include "recording/control/recording_quit.h"
#include "recording/control/recording_screen_watch.h"
#include "recording/control/views/recording_overlay_windows.h"
#include "recording/control/views/recording_overlays.h"
#include "foundation/global_shortcut_coordinator.h"
#include "framework/capability_context.h"
#include "framework/own_window_key_claims.h"
#include "platform/overlay/overlay_window_system.h"
#include "platform/user_defaults.h"
#include "recording/engine/recorder/recorder.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QDateTime>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace vl::recording {

namespace {

// The drawing keys as transient hot keys of ScreenGrabs in the coordinator of the last context.
class CoordinatorDrawingKeys final : public RecordingDrawingKeyRegistering {
public:
    QPointer<foundation::GlobalShortcutCoordinator> coordinator;
    core::Capability owner = core::Capability::screenshotTools;

    void registerDrawingKey(const QString& identifier, const core::ShortcutBinding& binding,
                            std::function<void()> handler) override
    {
        if (!coordinator)
            return;
        coordinator->insertTransientName(owner, identifier);
        coordinator->registerShortcut(identifier, binding, std::move(handler));
    }
    void unregisterDrawingKey(const QString& identifier) override
    {
        if (!coordinator)
            return;
        coordinator->removeTransientName(owner, identifier);
        coordinator->unregisterShortcut(identifier);
    }
};

// The connected screens as drawing displays: frame and work area, y-up.
QList<RecordingOverlayDisplay> connectedDrawingDisplays()
{
    const RecordingScreenLayout layout = RecordingScreenLayout::current();
    QList<RecordingOverlayDisplay> displays;
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (const RecordingScreen& screen : layout.screens) {
        QRectF visible = screen.frame;
        for (QScreen* qt : screens)
            if (layout.fromTopLeft(QRectF(qt->geometry())) == screen.frame)
                visible = layout.fromTopLeft(QRectF(qt->availableGeometry()));
        displays.append({screen.id, screen.frame, visible});
    }
    return displays;
}

// What the key display is placed against: a recorded window's frame, a recorded area (y-up);
// none for a screen.
std::optional<QRectF> anchorOf(const RecordingChoice& choice)
{
    using Kind = RecordingTarget::Kind;
    if (choice.target.kind == Kind::window)
        return choice.regions.isEmpty() ? std::nullopt : std::optional<QRectF>(choice.regions.first().frame);
    if (choice.target.kind == Kind::area) {
        if (choice.area)
            return choice.area->rect;
        return choice.regions.isEmpty() ? std::nullopt : std::optional<QRectF>(choice.regions.first().frame);
    }
    return std::nullopt;
}

// The display holding the largest part of the frame, the earlier on a tie; none when the frame
// touches no display.
std::optional<quint32> displayForFrame(const QList<RecordingOverlayDisplay>& displays, const QRectF& frame)
{
    std::optional<quint32> best;
    double bestArea = 0;
    for (const RecordingOverlayDisplay& display : displays) {
        const QRectF common = display.frame.intersected(frame);
        const double area = common.isEmpty() ? 0 : common.width() * common.height();
        if (area > bestArea) {
            bestArea = area;
            best = display.id;
        }
    }
    return best;
}

} // namespace

RecordingControl::RecordingControl(RecordingControlEnvironment env, QObject* parent)
    : QObject(parent)
    , m_drawingKeys(std::make_unique<CoordinatorDrawingKeys>())
    , m_clickRings(std::make_unique<RecordingClickRings>(env.makePointerMonitor, env.showClick))
    , m_env(env)
{
    RecordingOverlayWindows::Options options;
    options.grabStill = env.grabStill;
    options.warn = env.warn;
    options.notices = env.notices;
    options.visibleFrame = [](const RecordingScreen& screen) {
        // Qt's work area of the screen with that frame, in the y-up space.
        const RecordingScreenLayout layout = RecordingScreenLayout::current();
        for (QScreen* qt : QGuiApplication::screens())
            if (layout.fromTopLeft(QRectF(qt->geometry())) == screen.frame)
                return layout.fromTopLeft(QRectF(qt->availableGeometry()));
        return screen.frame;
    };
    options.showsWindows = env.showsWindows;
    m_overlays = std::make_shared<RecordingOverlayWindows>(std::move(options));

    RecorderDependencies recorder;
    recorder.system = env.capture;
    recorder.writers = env.writers;
    recorder.scheduler = env.scheduler;
    recorder.hostClock = std::make_shared<platform::SystemHostClock>();
    recorder.now = [] { return QDateTime::currentDateTimeUtc(); };
    recorder.ownProcessID = qint32(QCoreApplication::applicationPid());
    recorder.microphoneGranted = env.microphoneAvailable;
    recorder.input = env.input;
    recorder.secureInput = env.secureInput;
    recorder.keyboardLayout = env.keyboardLayout;
    recorder.activities = env.activities;

    RecordingControllerDependencies deps;
    deps.recorder = std::make_shared<EngineControlRecorder>(std::make_unique<Recorder>(std::move(recorder)));
    deps.presenter = m_overlays;
    deps.scheduler = env.scheduler;
    deps.pickerMemory = std::make_shared<RecordingPickerMemory>(*env.defaults);
    deps.areaMemory = std::make_shared<RecordingAreaMemory>(*env.defaults);
    deps.preferences = env.preferences;
    deps.saveSwitches = env.saveSwitches;
    deps.screens = [] { return RecordingScreenLayout::current(); };
    deps.pointerLocation = [] {
        const RecordingScreenLayout layout = RecordingScreenLayout::current();
        return layout.pointFromTopLeft(QPointF(QCursor::pos()));
    };
    deps.microphoneAvailable = env.microphoneAvailable;
    deps.ownProcessID = qint32(QCoreApplication::applicationPid());
    deps.openReview = env.openReview;
    deps.storeCapture = env.storeCapture;
    deps.isAskingTheUser = [] { return QApplication::activeModalWidget() != nullptr; };
    if (env.capture) {
        // The picker offers the capture system's windows.
        class CapturePickerSystem final : public RecordingPickerSystem {
        public:
            CapturePickerSystem(std::shared_ptr<platform::RecordingCaptureSystem> capture,
                                std::function<QSet<quint32>()> transparent)
                : m_capture(std::move(capture))
                , m_transparent(std::move(transparent))
            {
            }
            QCoro::Task<platform::RecordingContent> content() override
            {
                platform::RecordingContent content = co_await m_capture->content();
                // The capture lists the windows bottom to top, as the window manager stacks them;
                // the picker takes the first window under the pointer: the front-most first.
                std::reverse(content.windows.begin(), content.windows.end());
                co_return content;
            }
            QSet<quint32> transparentWindows() override { return m_transparent ? m_transparent() : QSet<quint32>(); }

        private:
            std::shared_ptr<platform::RecordingCaptureSystem> m_capture;
            std::function<QSet<quint32>()> m_transparent;
        };
        deps.system = std::make_shared<CapturePickerSystem>(env.capture, env.transparentWindows);
    }
    m_controller = std::make_unique<RecordingController>(std::move(deps));

    RecordingControls::Environment controls;
    controls.defaults = env.defaults;
    controls.scheduler = env.scheduler;
    controls.screens = [] { return RecordingScreenLayout::current(); };
    controls.visibleFrame = [](const RecordingScreen& screen) {
        // Qt's work area of the screen with that frame, in the y-up space.
        const RecordingScreenLayout layout = RecordingScreenLayout::current();
        for (QScreen* qt : QGuiApplication::screens())
            if (layout.fromTopLeft(QRectF(qt->geometry())) == screen.frame)
                return layout.fromTopLeft(QRectF(qt->availableGeometry()));
        return screen.frame;
    };
    controls.ordersPanelIn = env.showsWindows;
    controls.menuBar = env.menuBar;
    controls.pointer = [] {
        const RecordingScreenLayout layout = RecordingScreenLayout::current();
        return layout.pointFromTopLeft(QPointF(QCursor::pos()));
    };
    m_controls = std::make_unique<RecordingControls>(*m_controller, std::move(controls));
    m_controller->observePhase([self = QPointer<RecordingControl>(this)](const RecordingPhase& phase) {
        if (self)
            self->followPhase(phase);
    });
    m_controller->willRestartObservers.push_back([self = QPointer<RecordingControl>(this)] {
        return self && self->clearForRestart();
    });
    m_follow.setInterval(followIntervalMs);
    connect(&m_follow, &QTimer::timeout, this, &RecordingControl::followWindow);
    // A screen that shrinks or goes never leaves the control bar off the screens.
    if (QGuiApplication* gui = qGuiApp) {
        const auto follow = [this](QScreen* screen) {
            connect(screen, &QScreen::geometryChanged, this, [this] { m_controls->keepBarOnScreen(); });
            connect(screen, &QScreen::availableGeometryChanged, this, [this] { m_controls->keepBarOnScreen(); });
        };
        for (QScreen* screen : gui->screens())
            follow(screen);
        connect(gui, &QGuiApplication::screenAdded, this, [this, follow](QScreen* screen) {
            follow(screen);
            m_controls->keepBarOnScreen();
        });
        connect(gui, &QGuiApplication::screenRemoved, this, [this] { m_controls->keepBarOnScreen(); });
    }
    // A quit (asked first while a take runs) or the session's SIGTERM keeps the take.
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { finishTakeForQuit(*m_controller); });
}

void RecordingControl::followPhase(const RecordingPhase& phase)
{
    using K = RecordingPhase::Kind;
    const auto& choice = m_controller->choice();
    const bool underWay = phase.kind == K::countingDown || phase.kind == K::starting || phase.kind == K::recording
                          || phase.kind == K::paused;
    m_clickRings->follow(underWay && choice.has_value(), choice && choice->highlightsClicks);
    if (underWay && choice && !m_drawing) {
        RecordingOverlays::Options options;
        options.layer.toScreen = [](const QRectF& yUp) {
            return RecordingScreenLayout::current().toTopLeft(yUp).toAlignedRect();
        };
        options.layer.windows = m_env.overlayWindows.get();
        options.layer.ordersWindowsIn = m_env.showsWindows;
        options.keys = m_drawingKeys.get();
        options.ownKeys = m_env.showsWindows ? &app::OwnWindowKeyClaims::shared() : nullptr;
        options.connectedDisplays = &connectedDrawingDisplays;
        options.clock = [] { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; };
        if (m_env.defaults)
            options.style = RecordingDrawingMemory::load(*m_env.defaults);
        m_drawing = std::make_unique<RecordingOverlays>(std::move(options));
        m_drawing->onOverlayWindowsChange = [self = QPointer<RecordingControl>(this)](const QList<quint32>& numbers) {
            if (!self)
                return;
            self->m_drawingWindows = QSet<quint32>(numbers.begin(), numbers.end());
            self->syncIncludedWindows();
        };
        m_drawing->onStyleChange = [defaults = m_env.defaults](const RecordingDrawingStyle& style) {
            if (defaults)
                RecordingDrawingMemory::save(style, *defaults);
        };
        QSet<quint32> displays;
        for (const auto& region : choice->regions)
            displays.insert(region.display);
        m_recordedDisplays = displays;
        m_anchor = anchorOf(*choice);
        if (choice->target.kind == RecordingTarget::Kind::window)
            m_followedWindow = choice->target.window;
        m_drawing->show(displays);
        RecordingControls* controls = m_controls.get();
        m_drawing->attachBar(&controls->model(), [controls] { return controls->barFrame(); });
        // Screens added, removed or changed while the take runs: the drawing follows them.
        auto* screens = new RecordingScreenWatch(m_drawing.get());
        connect(screens, &RecordingScreenWatch::changed, m_drawing.get(), &RecordingOverlays::refreshDisplays,
                Qt::QueuedConnection);
        if (choice->showsShortcuts && (m_keyDisplay || m_env.keyDisplay)) {
            m_holdsKeyDisplay = true;
            holdKeyDisplay();
        }
        if (m_followedWindow) {
            followWindow();
            m_follow.start();
        }
    } else if (phase.kind == K::finishing && m_drawing) {
        m_drawing->endDrawing();
    } else if (phase.kind == K::idle && (m_drawing || m_holdsKeyDisplay)) {
        m_follow.stop();
        m_followedWindow.reset();
        m_anchor.reset();
        m_recordedDisplays.clear();
        releaseKeyDisplay();
        if (m_drawing)
            m_drawing->hide();
        m_drawing.reset();
        m_drawingWindows.clear();
        syncIncludedWindows();
    }
}

void RecordingControl::holdKeyDisplay()
{
    if (!m_holdsKeyDisplay)
        return;
    if (!m_keyDisplay && m_env.keyDisplay)
        m_keyDisplay = m_env.keyDisplay();
    if (!m_keyDisplay) {
        m_holdsKeyDisplay = false;
        return;
    }
    const RecordingScreenLayout layout = RecordingScreenLayout::current();
    QList<QRect> screens;
    for (const RecordingScreen& screen : layout.screens)
        if (m_recordedDisplays.contains(screen.id))
            screens.append(layout.toTopLeft(screen.frame).toAlignedRect());
    std::optional<QRectF> anchor;
    if (m_anchor)
        anchor = layout.toTopLeft(*m_anchor);
    m_keyDisplay->onWindowsChange = [self = QPointer<RecordingControl>(this)] {
        if (!self || !self->m_keyDisplay || !self->m_holdsKeyDisplay)
            return;
        self->m_keyWindows = self->m_keyDisplay->windows();
        self->syncIncludedWindows();
    };
    m_keyDisplay->hold(screens, anchor);
}

void RecordingControl::followWindow()
{
    if (!m_followedWindow || !m_drawing || !m_env.capture)
        return;
    const std::optional<QRectF> topLeft = m_env.capture->windowFrame(*m_followedWindow);
    // A window that cannot be found keeps the last place; the next tick asks again.
    if (!topLeft)
        return;
    const QRectF frame = RecordingScreenLayout::current().fromTopLeft(*topLeft);
    if (m_anchor && *m_anchor == frame)
        return;
    m_anchor = frame;
    if (const auto display = displayForFrame(connectedDrawingDisplays(), frame);
        display && QSet<quint32>{*display} != m_recordedDisplays) {
        m_recordedDisplays = {*display};
        m_drawing->setRecordedDisplays(m_recordedDisplays);
    }
    holdKeyDisplay();
}

void RecordingControl::releaseKeyDisplay()
{
    if (!m_holdsKeyDisplay)
        return;
    m_holdsKeyDisplay = false;
    if (m_keyDisplay) {
        m_keyDisplay->onWindowsChange = nullptr;
        m_keyDisplay->release();
    }
    m_keyWindows.clear();
}

bool RecordingControl::clearForRestart()
{
    const bool holdsKeys = m_holdsKeyDisplay && m_keyDisplay;
    if (m_drawing) {
        const bool blank = m_drawing->drawing().isEmpty();
        m_drawing->clear();
        const bool keysShown = holdsKeys && m_keyDisplay->clear();
        return !blank || keysShown;
    }
    return holdsKeys && m_keyDisplay->clear();
}

void RecordingControl::syncIncludedWindows()
{
    QSet<quint32> wanted = m_drawingWindows | m_keyWindows;
    wanted.remove(0);
    QList<quint32> added = (wanted - m_includedWindows).values();
    QList<quint32> dropped = (m_includedWindows - wanted).values();
    std::sort(added.begin(), added.end());
    std::sort(dropped.begin(), dropped.end());
    m_includedWindows = wanted;
    for (quint32 window : added)
        m_controller->recorder().insertOverlayWindow(window);
    for (quint32 window : dropped)
        m_controller->recorder().removeOverlayWindow(window);
}

RecordingControl::~RecordingControl()
{
    // A take still under way at the end (a quit that could not finish it) leaves its overlays
    // and key display held: they go first, while the windows and the environment they use are
    // still there.
    m_follow.stop();
    releaseKeyDisplay();
    if (m_drawing)
        m_drawing->hide();
    m_drawing.reset();
}

void RecordingControl::refreshBindings(const app::CapabilityContext& context)
{
    auto* keys = static_cast<CoordinatorDrawingKeys*>(m_drawingKeys.get());
    keys->coordinator = context.shortcuts;
    if (context.scope)
        keys->owner = *context.scope;
    m_controls->refreshBindings(context);
}

void RecordingControl::disable() { m_controls->disable(); }

} // namespace vl::recording
