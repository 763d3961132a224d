#include "recording/control/recording_controls.h"

#include "recording/control/views/control_bar_view.h"

#include <QVBoxLayout>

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
    auto* layout = new QVBoxLayout(m_panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_view = new ControlBarView(*m_model, m_panel);
    layout->addWidget(m_view);
    // The timer and meter move while the bar shows.
    m_tick.setInterval(100);
    connect(&m_tick, &QTimer::timeout, this, [this] {
        if (m_view)
            m_view->refresh();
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
}

void RecordingControls::show()
{
    const auto& choice = m_controller.choice();
    const RecordingScreenLayout layout = m_env.screens();
    std::optional<RecordingScreen> screen;
    if (choice && !choice->regions.isEmpty())
        screen = layout.screenWithID(choice->regions.first().display);
    if (!screen && !layout.screens.isEmpty())
        screen = layout.screens.first();
    if (!screen)
        return;
    const QRectF visible = m_env.visibleFrame ? m_env.visibleFrame(*screen) : screen->frame;
    const ControlBarDisplay display{ControlBarPlacement::displayKey(screen->id, screen->uuid), visible};
    const QSizeF size = m_panel->sizeHint();
    const std::optional<QRectF> area = choice && choice->area ? std::optional<QRectF>(choice->area->rect) : std::nullopt;
    const QPointF origin = m_placement.origin(display, size, area);
    m_frame = QRectF(origin, size);
    m_panel->setGeometry(layout.toTopLeft(*m_frame).toAlignedRect());
    m_isShown = true;
    if (m_env.ordersPanelIn) {
        m_panel->show();
        m_tick.start();
    }
}

void RecordingControls::hide()
{
    m_model->cancelQuestion();
    m_tick.stop();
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

} // namespace vl::recording
