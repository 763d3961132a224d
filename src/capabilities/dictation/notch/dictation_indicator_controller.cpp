#include "capabilities/dictation/notch/dictation_indicator_controller.h"

#include "capabilities/dictation/notch/dictation_notch_view.h"
#include "framework/notices/notch_notice_presenting.h"
#include "platform/overlay/desktop_compositing.h"
#include "platform/overlay/overlay_window_system.h"

#include <cmath>

namespace vl::dictation {

using speech::DictationPhase;

DictationIndicatorController::DictationIndicatorController(Environment environment, QObject* parent)
    : QObject(parent), m_environment(std::move(environment)), m_state(m_environment.now())
{
    connect(&platform::DesktopCompositing::shared(), &platform::DesktopCompositing::changed, this,
            [this] { compositingChanged(); });
}

DictationIndicatorController::~DictationIndicatorController()
{
    m_hideTask.cancel();
    if (m_environment.notch)
        m_environment.notch->releaseNotch(this);
    delete m_panel.data();
}

DictationNotchView* DictationIndicatorController::panel() const
{
    return m_panel.data();
}

bool DictationIndicatorController::isPanelVisible() const
{
    return m_panel && m_panel->isVisible();
}

void DictationIndicatorController::show(const DictationPhase& phase)
{
    m_hideTask.cancel();
    m_hideTask = {};
    if (phase.kind == DictationPhase::Kind::recording && m_state.phase().kind != DictationPhase::Kind::recording) {
        m_state.setRecordingStartedAt(m_environment.now());
        m_state.setLevel(0);
    }
    if (!(m_state.phase() == phase)) {
        m_state.setPhase(phase);
        if (const auto text = dictationPhaseAnnouncement(phase); text && m_environment.announce)
            m_environment.announce(*text);
    }
    if (phase.kind == DictationPhase::Kind::idle) {
        hidePanel();
        return;
    }
    layoutPanel();
    if (isPanelVisible()) {
        if (m_environment.notch)
            m_environment.notch->claimNotch(this);
    } else if (m_environment.notch) {
        m_environment.notch->releaseNotch(this);
    }
    if (phase.kind == DictationPhase::Kind::failed && m_environment.scheduler) {
        QPointer<DictationIndicatorController> self(this);
        m_hideTask = m_environment.scheduler->schedule(m_environment.failureDisplayDuration, [self] {
            if (self)
                self->hidePanel();
        });
    }
}

void DictationIndicatorController::setFinishShortcut(const std::optional<QString>& name)
{
    if (m_state.finishShortcut() == name)
        return;
    m_state.setFinishShortcut(name);
    if (isPanelVisible())
        layoutPanel();
}

void DictationIndicatorController::setCancelShortcut(const std::optional<QString>& name)
{
    m_state.setCancelShortcut(name);
}

void DictationIndicatorController::hidePanel()
{
    if (m_panel)
        m_panel->hide();
    if (m_environment.notch)
        m_environment.notch->releaseNotch(this);
}

void DictationIndicatorController::compositingChanged()
{
    // The panel keeps the visual it was made with: translucent, its glow's clear pixels show as a
    // black box around the notch once the manager goes; opaque, it lacks its glow under one.
    if (!m_panel || !m_environment.windows
        || platform::isTranslucentOverlay(*m_panel) == m_environment.windows->hasCompositor())
        return;
    const bool visible = isPanelVisible();
    delete m_panel.data();
    if (visible)
        layoutPanel();
}

void DictationIndicatorController::makePanel()
{
    auto* view = new DictationNotchView(m_state, m_environment.windows, m_environment.scheduler, m_environment.clock);
    view->setObjectName(QStringLiteral("dictationNotch"));
    view->setAttribute(Qt::WA_ShowWithoutActivating);
    if (m_environment.windows)
        m_environment.windows->prepare(*view);
    else
        platform::prepareOverlayFlags(*view, true);
    m_panel = view;
}

void DictationIndicatorController::layoutPanel()
{
    const auto screen = m_environment.mainScreen ? m_environment.mainScreen() : std::nullopt;
    if (!screen)
        return;
    if (!m_panel)
        makePanel();
    const app::NotchGeometry notch = app::NotchGeometry::of(*screen);
    DictationNotchGeometry geometry{
        .notchWidth = notch.notchWidth,
        .notchHeight = std::max(notch.height, 28.0),
        .isFailure = m_state.phase().kind == DictationPhase::Kind::failed,
        .finishKeysWidth = dictationMeasureFinishKeys(m_state.finishShortcut()),
    };
    const bool visible = isPanelVisible();
    m_state.setGeometry(geometry, visible);
    const QSizeF size = geometry.panelSize();
    const int width = int(std::ceil(size.width()));
    const int height = int(std::ceil(size.height()));
    const int x = int(std::lround(screen->frame.x() + screen->frame.width() / 2.0 - width / 2.0));
    const QRect frame(x, screen->frame.top(), width, height);
    m_panelFrame = frame;
    if (screen->screen)
        m_panel->setScreen(screen->screen);
    m_panel->setGeometry(frame);
    m_panel->updateShape();
    if (m_environment.windows)
        m_environment.windows->orderFront(*m_panel);
    else
        m_panel->show();
}

} // namespace vl::dictation
