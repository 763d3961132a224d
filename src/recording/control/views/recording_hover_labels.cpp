#include "recording/control/views/recording_hover_labels.h"

#include "platform/overlay/desktop_compositing.h"
#include "recording/control/recording_screen_layout.h"
#include "support/qt_scheduler.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

#include <cmath>

namespace vl::recording {

namespace {

constexpr double hoverHitSlop = 1;
constexpr double hoverInset = 8;
constexpr double hoverGap = 6;
constexpr int hoverMaximumWidth = 320;
constexpr int hoverSideMargin = 16;

bool hoverContains(const QRectF& frame, QPointF point)
{
    const QRectF grown = frame.adjusted(-hoverHitSlop, -hoverHitSlop, hoverHitSlop, hoverHitSlop);
    return point.x() >= grown.left() && point.x() <= grown.right() && point.y() >= grown.top()
           && point.y() <= grown.bottom();
}

class SharedHoverLabelPresenter final : public RecordingHoverLabelPresenting {
public:
    void show(const QString& text, const QRectF& anchor, const QRectF& visible) override { m_window.show(text, anchor, visible); }
    void hide() override { m_window.hide(); }

private:
    RecordingHoverLabelWindow m_window;
};

} // namespace

RecordingHoverLabelWindow::RecordingHoverLabelWindow()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint
                           | Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput | Qt::NoDropShadowWindowHint)
{
    setObjectName(QStringLiteral("screencastHoverLabel"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Translucent whether a compositing manager runs or not, and cut to its card without one
    // (as it shows and whenever the manager comes or goes): one label serves the whole run.
    setAttribute(Qt::WA_TranslucentBackground);
    platform::followCompositingWithCut(*this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(9, 5, 9, 5);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("screencast.hoverLabel"));
    m_text->setWordWrap(true);
    m_text->setStyleSheet(QStringLiteral("color: white; font-size: 12px; font-weight: 500;"));
    layout->addWidget(m_text);
}

QSize RecordingHoverLabelWindow::measure(const QString& text, const QRectF& visibleFrame) const
{
    const int maximum = std::max(0, std::min(int(visibleFrame.width()) - hoverSideMargin, hoverMaximumWidth));
    const QMargins margins = layout()->contentsMargins();
    const int inner = std::max(0, maximum - margins.left() - margins.right());
    const QRect measured = QFontMetrics(m_text->font()).boundingRect(QRect(0, 0, inner, 10000), Qt::TextWordWrap, text);
    return QSize(std::min(maximum, measured.width() + margins.left() + margins.right() + 1),
                 measured.height() + margins.top() + margins.bottom());
}

void RecordingHoverLabelWindow::show(const QString& text, const QRectF& anchorFrame, const QRectF& visibleFrame)
{
    m_text->setText(text);
    const QRectF placed = RecordingHoverLabels::placeLabel(QSizeF(measure(text, visibleFrame)), anchorFrame, visibleFrame);
    setGeometry(RecordingScreenLayout::current().toTopLeft(placed).toAlignedRect());
    QWidget::show();
    raise();
    platform::cutToDrawingWithoutCompositor(*this);
}

void RecordingHoverLabelWindow::hide() { QWidget::hide(); }

void RecordingHoverLabelWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
    painter.fillPath(card, QColor::fromRgbF(0.075, 0.075, 0.075));
    painter.setPen(QPen(QColor(255, 255, 255, 36), 1));
    painter.drawPath(card);
}

RecordingHoverLabels::RecordingHoverLabels(std::unique_ptr<RecordingHoverLabelPresenting> presenter,
                                           support::Scheduler& scheduler, std::function<QPointF()> pointer,
                                           std::function<std::optional<Anchor>(QWidget&)> anchorOf)
    : m_presenter(std::move(presenter))
    , m_scheduler(scheduler)
    , m_pointer(std::move(pointer))
    , m_anchorOf(anchorOf ? std::move(anchorOf) : &RecordingHoverLabels::widgetAnchor)
{
    // The click monitor: every mouse-down of the program passes by, untouched.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

RecordingHoverLabels::~RecordingHoverLabels()
{
    m_waiting.cancel();
    m_cooling.cancel();
    m_polling.cancel();
}

RecordingHoverLabels& RecordingHoverLabels::shared()
{
    static support::QtScheduler scheduler;
    static RecordingHoverLabels* labels = new RecordingHoverLabels(
        std::make_unique<SharedHoverLabelPresenter>(), scheduler,
        [] { return RecordingScreenLayout::current().pointFromTopLeft(QPointF(QCursor::pos())); });
    return *labels;
}

std::optional<RecordingHoverLabels::Anchor> RecordingHoverLabels::widgetAnchor(QWidget& control)
{
    QWidget* window = control.window();
    if (!window || !window->isVisible() || !control.isVisible())
        return std::nullopt;
    const QRect global(control.mapToGlobal(QPoint(0, 0)), control.size());
    QRect visible = window->geometry();
    QScreen* screen = nullptr;
    for (QScreen* candidate : QGuiApplication::screens())
        if (candidate->geometry().contains(global.center())) {
            screen = candidate;
            break;
        }
    if (!screen)
        screen = window->screen();
    if (screen)
        visible = screen->availableGeometry();
    const RecordingScreenLayout layout = RecordingScreenLayout::current();
    return Anchor{&control, control.toolTip(), layout.fromTopLeft(QRectF(global)), layout.fromTopLeft(QRectF(visible)),
                  window};
}

void RecordingHoverLabels::track(QWidget* control)
{
    if (!control)
        return;
    m_tracked[control] = control;
    if (!m_polling.isPending())
        schedulePoll();
}

void RecordingHoverLabels::untrack(QWidget* control)
{
    if (!control)
        return;
    m_tracked.erase(control);
    forget(control);
}

void RecordingHoverLabels::schedulePoll()
{
    m_polling = m_scheduler.schedule(pollInterval, [self = QPointer<RecordingHoverLabels>(this)] {
        if (self)
            self->poll();
    });
}

std::optional<RecordingHoverLabels::Anchor> RecordingHoverLabels::anchorUnderPointer()
{
    const QPointF pointer = m_pointer();
    std::optional<Anchor> first;
    for (auto& [owner, control] : m_tracked) {
        if (!control)
            continue;
        const auto anchor = m_anchorOf(*control);
        if (!anchor || !hoverContains(anchor->frame, pointer))
            continue;
        if (m_hovered && m_hovered->owner == anchor->owner)
            return anchor;
        if (!first)
            first = anchor;
    }
    return first;
}

void RecordingHoverLabels::poll()
{
    for (auto it = m_tracked.begin(); it != m_tracked.end();)
        it = it->second ? std::next(it) : m_tracked.erase(it);
    const std::optional<Anchor> current = anchorUnderPointer();
    if (m_pressed && (!current || current->owner != m_pressed))
        m_pressed = nullptr;
    if (!m_hovered && !current) {
        // Nothing under the pointer, nothing hovered.
    } else if (m_hovered && current && m_hovered->owner == current->owner) {
        if (!(*m_hovered == *current)) {
            m_hovered = current;
            if (m_shown && m_shown->owner == current->owner)
                showLabel(*current);
        }
    } else {
        if (m_hovered)
            forget(m_hovered->owner);
        if (current)
            enter(*current);
    }
    if (!m_tracked.empty())
        schedulePoll();
}

void RecordingHoverLabels::forget(const QObject* owner)
{
    if (m_pressed == owner)
        m_pressed = nullptr;
    if (m_hovered && m_hovered->owner == owner) {
        m_hovered.reset();
        cancelTimer();
        if (m_shown && m_shown->owner == owner)
            hideLabel(true);
    }
}

void RecordingHoverLabels::enter(const Anchor& anchor)
{
    m_hovered = anchor;
    cancelTimer();
    if (m_pressed == anchor.owner)
        return;
    m_pressed = nullptr;
    if (m_isWarm || m_shown) {
        showLabel(anchor);
        return;
    }
    m_waiting = m_scheduler.schedule(hoverWait, [self = QPointer<RecordingHoverLabels>(this)] {
        if (!self || !self->m_hovered)
            return;
        if (hoverContains(self->m_hovered->frame, self->m_pointer()))
            self->showLabel(*self->m_hovered);
        else
            self->m_hovered.reset();
    });
}

void RecordingHoverLabels::showLabel(const Anchor& anchor)
{
    if (m_pressed == anchor.owner)
        return;
    m_cooling.cancel();
    m_shown = anchor;
    m_isWarm = false;
    m_presenter->show(anchor.text, anchor.frame, anchor.visibleFrame);
}

void RecordingHoverLabels::hideLabel(bool warm)
{
    if (!m_shown)
        return;
    m_shown.reset();
    m_presenter->hide();
    if (warm) {
        m_isWarm = true;
        m_cooling = m_scheduler.schedule(coolDown, [self = QPointer<RecordingHoverLabels>(this)] {
            if (self)
                self->m_isWarm = false;
        });
    }
}

void RecordingHoverLabels::cancelTimer() { m_waiting.cancel(); }

void RecordingHoverLabels::surfaceHidden(const QObject* window)
{
    const bool onIt = (m_hovered && m_hovered->surface == window) || (m_shown && m_shown->surface == window);
    if (!onIt)
        return;
    cancelTimer();
    m_hovered.reset();
    hideLabel(false);
}

void RecordingHoverLabels::handleClick()
{
    cancelTimer();
    hideLabel(false);
    const auto under = anchorUnderPointer();
    m_pressed = under ? under->owner : nullptr;
}

bool RecordingHoverLabels::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // Each press reaches the application's filter once for the window it falls in.
        if (watched->isWindowType())
            handleClick();
        break;
    case QEvent::ToolTip:
        // Tracked controls show their label instead.
        if (m_tracked.contains(watched))
            return true;
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

QRectF RecordingHoverLabels::placeLabel(QSizeF size, const QRectF& anchor, const QRectF& visibleFrame)
{
    const QRectF area = visibleFrame.adjusted(hoverInset, hoverInset, -hoverInset, -hoverInset);
    if (area.isNull() || area.isEmpty() || area.width() <= 0 || area.height() <= 0)
        return QRectF(anchor.topLeft(), size);
    const double w = std::min(size.width(), area.width());
    const double h = std::min(size.height(), area.height());
    double x = std::round(anchor.center().x() - w / 2);
    x = std::max(x, minX(area));
    x = std::min(x, maxX(area) - w);
    double y = 0;
    const double above = std::ceil(maxY(anchor) + hoverGap);
    const double below = std::floor(minY(anchor) - hoverGap - h);
    if (above + h <= maxY(area))
        y = std::max(above, minY(area));
    else if (below >= minY(area))
        y = std::min(below, maxY(area) - h);
    else
        y = maxY(area) - maxY(anchor) >= minY(anchor) - minY(area) ? maxY(area) - h : minY(area);
    return QRectF(x, y, w, h);
}

} // namespace vl::recording
