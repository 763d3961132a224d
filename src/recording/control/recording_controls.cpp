#include "recording/control/recording_controls.h"

#include "foundation/global_shortcut_coordinator.h"
#include "platform/overlay/desktop_compositing.h"
#include "framework/capability_context.h"
#include "recording/control/views/control_bar_view.h"
#include "recording/control/views/recording_hover_labels.h"

#include <QVBoxLayout>

#include <cmath>

namespace vl::recording {

RecordingControls::RecordingControls(RecordingController& controller, Environment environment, QObject* parent)
    : QObject(parent)
    , m_controller(controller)
    , m_env(std::move(environment))
    , m_model(std::make_unique<ControlBarModel>(std::make_shared<ControllerBarRecording>(controller), *m_env.scheduler))
    , m_placement(*m_env.defaults)
{
    m_panel = new QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::BypassWindowManagerHint
                                       | Qt::Tool | Qt::WindowDoesNotAcceptFocus);
    m_panel->setObjectName(QStringLiteral("screencastControlBar"));
    m_panel->setAccessibleName(QStringLiteral("Recording controls"));
    m_panel->setAttribute(Qt::WA_TranslucentBackground);
    m_panel->setAttribute(Qt::WA_ShowWithoutActivating);
    // Kept for the whole run: cut again when a compositing manager comes or goes while it shows.
    platform::followCompositingWithCut(*m_panel);
    auto* layout = new QVBoxLayout(m_panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_view = new ControlBarView(*m_model, m_panel);
    layout->addWidget(m_view);
    if (m_env.ordersPanelIn)
        m_view->setHoverLabels(&RecordingHoverLabels::shared());
    m_view->onMoved = [this] { rememberPlace(); };
    // Connected after the view's own refresh, so that the draw button has come or gone when the
    // bar is fitted to it.
    connect(m_model.get(), &ControlBarModel::changed, this, [this] {
        const bool hasToggle = static_cast<bool>(m_model->onToggleDrawing());
        if (hasToggle == m_hasDrawingToggle)
            return;
        m_hasDrawingToggle = hasToggle;
        refitBar();
    });
    // The timer text and the tray's head follow the recorded time; the wave and dot tick by themselves.
    m_tick.setInterval(250);
    connect(&m_tick, &QTimer::timeout, this, [this] {
        if (m_view)
            m_view->refresh();
        updateMenuBar();
    });
    controller.observePhase([self = QPointer<RecordingControls>(this)](const RecordingPhase& phase) {
        if (self)
            self->updateBar(phase);
    });
}

RecordingControls::~RecordingControls() { delete m_panel.data(); }

std::optional<QRectF> RecordingControls::barFrame() const { return m_isShown ? m_frame : std::nullopt; }

void RecordingControls::updateBar(const RecordingPhase& phase)
{
    using K = RecordingPhase::Kind;
    const bool wanted = phase.kind == K::starting || phase.kind == K::recording || phase.kind == K::paused;
    if (wanted && !m_isShown)
        show();
    else if (!wanted && m_isShown)
        hide();
    if (m_view)
        m_view->refresh();
    updateShortcuts();
    updateMenuBar();
}

QList<ControlBarDisplay> RecordingControls::barDisplays(const RecordingScreenLayout& layout) const
{
    QList<ControlBarDisplay> displays;
    for (const RecordingScreen& screen : layout.screens)
        displays.append({ControlBarPlacement::displayKey(screen.id, screen.uuid),
                         m_env.visibleFrame ? m_env.visibleFrame(screen) : screen.frame});
    return displays;
}

std::optional<ControlBarDisplay> RecordingControls::barDisplayForTake() const
{
    const auto& choice = m_controller.choice();
    if (!choice || choice->regions.isEmpty())
        return std::nullopt;
    const RecordingChoice::Region* chosen = &choice->regions.first();
    if (m_env.pointer) {
        const QPointF pointer = m_env.pointer();
        for (const auto& region : choice->regions)
            if (containsHalfOpen(region.frame, pointer)) {
                chosen = &region;
                break;
            }
    }
    return screenForRegion(*chosen);
}

ControlBarDisplay RecordingControls::screenForRegion(const RecordingChoice::Region& region) const
{
    const RecordingScreenLayout layout = m_env.screens ? m_env.screens() : RecordingScreenLayout{};
    std::optional<RecordingScreen> screen = layout.screenWithID(region.display);
    if (!screen)
        for (const RecordingScreen& candidate : layout.screens)
            if (candidate.frame.contains(region.frame.center())) {
                screen = candidate;
                break;
            }
    if (screen)
        return ControlBarDisplay{ControlBarPlacement::displayKey(screen->id, screen->uuid),
                                 m_env.visibleFrame ? m_env.visibleFrame(*screen) : screen->frame};
    return ControlBarDisplay{ControlBarPlacement::displayKey(region.display), region.frame};
}

void RecordingControls::show()
{
    const auto& choice = m_controller.choice();
    const std::optional<ControlBarDisplay> found = barDisplayForTake();
    if (!found)
        return;
    const ControlBarDisplay& display = *found;
    const RecordingScreenLayout layout = m_env.screens();
    const QSizeF size = fittingSize();
    const std::optional<QRectF> area = choice && choice->area ? std::optional<QRectF>(choice->area->rect) : std::nullopt;
    const QPointF placed = m_placement.origin(display, size, area);
    // Whole pixels, so that the frame the bar remembers is the window's own.
    const QPointF origin(std::round(placed.x()), std::round(placed.y()));
    m_frame = QRectF(origin, size);
    m_panel->setGeometry(layout.toTopLeft(*m_frame).toAlignedRect());
    m_isShown = true;
    m_tick.start();
    if (m_env.ordersPanelIn) {
        m_panel->show();
        // Without a compositor the rounded bar is cut to its shape (its corners would show black).
        platform::cutToDrawingWithoutCompositor(*m_panel);
    }
}

void RecordingControls::keepBarOnScreen()
{
    if (!m_isShown || !m_env.screens)
        return;
    const RecordingScreenLayout layout = m_env.screens();
    // Read back from the window (its top-left place is what the X server kept), in the new layout.
    const QRectF frame = layout.fromTopLeft(QRectF(m_panel->geometry()));
    const QList<ControlBarDisplay> displays = barDisplays(layout);
    std::optional<ControlBarDisplay> display = ControlBarPlacement::display(frame, displays);
    if (!display)
        display = barDisplayForTake();
    if (!display)
        return;
    const QRectF placed(ControlBarPlacement::clamp(frame.topLeft(), frame.size(), display->visibleFrame), frame.size());
    m_frame = placed;
    if (placed == frame)
        return;
    m_panel->setGeometry(layout.toTopLeft(placed).toAlignedRect());
}

QSizeF RecordingControls::fittingSize()
{
    // Measured as the bar shows: polished (its style sheets set its fonts) and with every row laid
    // out anew from the innermost out. A button hidden in a row reaches the bar's size only through
    // posted layout requests, and the view keeps the fixed width it had until then: measured
    // earlier, the panel changes size later by itself, from its left edge.
    m_panel->ensurePolished();
    QList<QWidget*> parts = m_panel->findChildren<QWidget*>();
    parts.prepend(m_panel);
    for (auto part = parts.crbegin(); part != parts.crend(); ++part) {
        if (QLayout* layout = (*part)->layout()) {
            layout->invalidate();
            layout->activate();
        }
    }
    return m_panel->sizeHint();
}

void RecordingControls::refitBar()
{
    if (!m_isShown || !m_frame || !m_env.screens)
        return;
    const RecordingScreenLayout layout = m_env.screens();
    // The frame the bar had: the panel may already have grown from its left edge by itself.
    const QRectF old = *m_frame;
    const QSizeF size = fittingSize();
    // Whole pixels: a half-pixel origin would widen the window by one.
    QPointF origin(std::round(old.center().x() - size.width() / 2), old.y());
    if (const auto display = ControlBarPlacement::display(old, barDisplays(layout)))
        origin = ControlBarPlacement::clamp(origin, size, display->visibleFrame);
    m_frame = QRectF(origin, size);
    m_panel->setGeometry(layout.toTopLeft(*m_frame).toAlignedRect());
}

void RecordingControls::rememberPlace()
{
    if (!m_isShown)
        return;
    const RecordingScreenLayout layout = m_env.screens();
    const QRectF frame = layout.fromTopLeft(QRectF(m_panel->geometry()));
    const QList<ControlBarDisplay> displays = barDisplays(layout);
    const auto display = ControlBarPlacement::display(frame, displays);
    if (!display)
        return;
    m_placement.remember(frame.topLeft(), *display);
    m_frame = frame;
}

void RecordingControls::hide()
{
    m_model->cancelQuestion();
    m_tick.stop();
    if (m_env.ordersPanelIn)
        RecordingHoverLabels::shared().surfaceHidden(m_panel);
    m_panel->hide();
    m_isShown = false;
}

void RecordingControls::togglePause()
{
    if (!m_controller.phase().isLive() || m_model->isWorking())
        return;
    if (m_controller.phase().kind == RecordingPhase::Kind::paused)
        m_controller.resume();
    else
        m_controller.pause();
}

void RecordingControls::stopFromBar()
{
    if (!m_controller.phase().isLive() || m_model->isWorking())
        return;
    static_cast<void>(m_model->stop());
}

void RecordingControls::refreshBindings(const app::CapabilityContext& context)
{
    if (context.scope)
        m_owner = *context.scope;
    if (m_coordinator != context.shortcuts) {
        // Names held in a coordinator this object no longer uses are given back there first.
        const bool wasEnabled = m_isEnabled;
        m_isEnabled = false;
        updateShortcuts();
        m_isEnabled = wasEnabled;
        m_coordinator = context.shortcuts;
    }
    m_isEnabled = context.isEnabled(core::Capability::screenshotTools);
    m_bindings.clear();
    for (const core::CapabilityShortcut shortcut : shortcuts)
        if (const auto binding = context.binding(shortcut))
            m_bindings[shortcut] = *binding;
    updateShortcuts();
    updateMenuBar();
}

void RecordingControls::disable()
{
    m_isEnabled = false;
    updateShortcuts();
    updateMenuBar();
}

void RecordingControls::updateShortcuts()
{
    if (!m_coordinator)
        return;
    using K = RecordingPhase::Kind;
    const K phase = m_controller.phase().kind;
    const bool active = m_isEnabled && (phase == K::recording || phase == K::paused);
    for (const core::CapabilityShortcut shortcut : shortcuts) {
        const QString name = core::toString(shortcut);
        const auto binding = m_bindings.find(shortcut);
        if (active && binding != m_bindings.end()) {
            m_coordinator->insertTransientName(m_owner, name);
            m_coordinator->registerShortcut(name, binding->second,
                                            [self = QPointer<RecordingControls>(this), shortcut] {
                                                if (self)
                                                    self->performShortcut(shortcut);
                                            });
        } else {
            const auto held = m_coordinator->transientOwners().find(m_owner);
            const bool isHeld = held != m_coordinator->transientOwners().end() && held->second.contains(name);
            if (isHeld)
                m_coordinator->removeTransientName(m_owner, name);
            if (isHeld || m_coordinator->desiredRegistrations().contains(name))
                m_coordinator->unregisterShortcut(name);
        }
    }
}

void RecordingControls::performShortcut(core::CapabilityShortcut shortcut)
{
    using S = core::CapabilityShortcut;
    switch (shortcut) {
    case S::screencastPause:
        togglePause();
        break;
    case S::screencastStop:
        if (m_controller.phase().isLive())
            static_cast<void>(m_model->stop());
        break;
    case S::screencastDiscard:
        // A second press while the question stands discards.
        if (m_model->question() == ControlBarQuestion::discard)
            static_cast<void>(m_model->confirm());
        else
            m_model->ask(ControlBarQuestion::discard);
        break;
    case S::screencastDraw:
        m_model->toggleDrawing();
        break;
    default:
        break;
    }
}

std::vector<app::MenuBarItem> RecordingControls::menuBarItems()
{
    const bool paused = m_controller.phase().kind == RecordingPhase::Kind::paused;
    const QPointer<RecordingControls> self(this);
    return {
        app::MenuBarItem{QStringLiteral("screencast.stop"), QStringLiteral("Stop Recording"),
                         QStringLiteral("stop.circle"), false,
                         [self] {
                             if (self)
                                 self->stopFromBar();
                         }},
        app::MenuBarItem{QStringLiteral("screencast.pause"),
                         paused ? QStringLiteral("Resume Recording") : QStringLiteral("Pause Recording"),
                         paused ? QStringLiteral("play.circle") : QStringLiteral("pause.circle"), false,
                         [self] {
                             if (self)
                                 self->togglePause();
                         }},
    };
}

void RecordingControls::updateMenuBar()
{
    app::MenuBarStatus* status = m_env.menuBar.status;
    if (!status)
        return;
    if (m_isEnabled && m_controller.phase().isLive()) {
        status->update(ControlBarModel::timerText(m_controller.elapsed()),
                       QStringLiteral("Recording, ") + m_model->timerAccessibilityValue(), menuBarItems(), true,
                       m_env.menuBar.capability);
    } else {
        status->removePart(m_env.menuBar.capability);
    }
}

} // namespace vl::recording
