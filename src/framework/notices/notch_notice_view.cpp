#include "framework/notices/notch_notice_view.h"

#include "platform/ui/system_symbol.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vl::app {

namespace {

constexpr std::chrono::milliseconds frameInterval{16};
constexpr double springSettles = 0.6;  // seconds after which the spring is at rest
constexpr double bounceDuration = 0.35; // seconds of the symbol's bounce

// A critically-under-damped spring from 0 to 1 with the notice's response and damping.
double springPosition(double seconds)
{
    constexpr double response = 0.32;
    constexpr double damping = 0.78;
    const double omega = 2 * M_PI / response;
    const double dampedOmega = omega * std::sqrt(1 - damping * damping);
    const double decay = std::exp(-damping * omega * seconds);
    return 1 - decay * (std::cos(dampedOmega * seconds) + damping * omega / dampedOmega * std::sin(dampedOmega * seconds));
}

double bounceScale(double seconds)
{
    if (seconds >= bounceDuration)
        return 1;
    const double phase = seconds / bounceDuration;
    return 1 + 0.25 * std::sin(M_PI * phase) * (1 - phase);
}

QFont keycapFont()
{
    QFont font = QApplication::font();
    font.setPixelSize(12);
    font.setWeight(QFont::DemiBold);
    return font;
}

} // namespace

NotchNoticeView::NotchNoticeView(Content content, support::Scheduler* scheduler, QWidget* parent)
    : QWidget(parent), m_content(std::move(content)), m_scheduler(scheduler)
{
    setObjectName(QStringLiteral("notchNotice"));
    setAccessibleName(m_content.message);
    if (!m_content.keys.isEmpty())
        setAccessibleDescription(m_content.keys.join(QLatin1Char(' ')));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The inside is always dark, whatever the desktop's scheme.
    QPalette dark = palette();
    dark.setColor(QPalette::Window, Qt::black);
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Text, Qt::white);
    setPalette(dark);
    resize(sizeHint());
}

NotchNoticeView::~NotchNoticeView()
{
    m_frame.cancel();
}

QFont NotchNoticeView::messageFont()
{
    QFont font = QApplication::font();
    font.setPixelSize(13);
    font.setWeight(QFont::DemiBold);
    return font;
}

double NotchNoticeView::messageWidth(const QString& message)
{
    return QFontMetricsF(messageFont()).horizontalAdvance(message);
}

double NotchNoticeView::leftWidth() const
{
    if (hasNotch())
        return m_content.wingWidth;
    return 16 + messageWidth(m_content.message) + 8;
}

double NotchNoticeView::rightWidth() const
{
    if (hasNotch())
        return m_content.wingWidth;
    return rightContentRect().width() + 16;
}

QSize NotchNoticeView::sizeHint() const
{
    return QSize(int(std::ceil(leftWidth() + m_content.notchWidth + rightWidth())), int(std::ceil(m_content.height)));
}

QRectF NotchNoticeView::messageRect() const
{
    const double width = messageWidth(m_content.message);
    // With a notch the message sits at the wing's trailing edge, 14 from the notch.
    const double x = hasNotch() ? m_content.wingWidth - 14 - width : 16;
    return QRectF(x, 0, width, m_content.height);
}

QRectF NotchNoticeView::gapRect() const
{
    return QRectF(leftWidth(), 0, m_content.notchWidth, m_content.height);
}

QRectF NotchNoticeView::rightContentRect() const
{
    const double width = m_content.keys.isEmpty()
        ? symbolBox
        : double(m_content.keys.size()) * keycapSize + double(m_content.keys.size() - 1) * keycapSpacing;
    // With a notch the content sits at the wing's leading edge, 14 from the notch.
    const double x = leftWidth() + m_content.notchWidth + (hasNotch() ? 14 : 0);
    return QRectF(x, 0, width, m_content.height);
}

QList<QRectF> NotchNoticeView::keycapRects() const
{
    QList<QRectF> rects;
    const QRectF area = rightContentRect();
    double x = area.left();
    for (qsizetype i = 0; i < m_content.keys.size(); ++i) {
        rects.append(QRectF(x, (m_content.height - keycapSize) / 2, keycapSize, keycapSize));
        x += keycapSize + keycapSpacing;
    }
    return rects;
}

void NotchNoticeView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_isShown)
        appear();
}

void NotchNoticeView::appear()
{
    m_isShown = true;
    if (m_content.reduceMotion || !m_scheduler) {
        m_appearance = 1;
        m_symbolScale = 1;
        update();
        return;
    }
    m_frameIndex = 0;
    m_frame = m_scheduler->schedule(frameInterval, [this] { runFrame(); });
}

void NotchNoticeView::runFrame()
{
    ++m_frameIndex;
    const double seconds = double(m_frameIndex * frameInterval.count()) / 1000.0;
    if (seconds >= springSettles) {
        m_appearance = 1;
        m_symbolScale = 1;
    } else {
        m_appearance = springPosition(seconds);
        m_symbolScale = showsSymbol() ? bounceScale(seconds) : 1;
        m_frame = m_scheduler->schedule(frameInterval, [this] { runFrame(); });
    }
    update();
}

void NotchNoticeView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setOpacity(contentOpacity());
    // Grow around the top centre.
    const double centre = width() / 2.0;
    painter.translate(centre, 0);
    painter.scale(horizontalScale(), 1);
    painter.translate(-centre, 0);

    // Black, square at the top, rounded 12 at the bottom.
    const QRectF bounds(0, 0, width(), height());
    constexpr double radius = 12;
    QPainterPath shape;
    shape.moveTo(bounds.topLeft());
    shape.lineTo(bounds.topRight());
    shape.lineTo(bounds.right(), bounds.bottom() - radius);
    shape.quadTo(bounds.bottomRight(), QPointF(bounds.right() - radius, bounds.bottom()));
    shape.lineTo(bounds.left() + radius, bounds.bottom());
    shape.quadTo(bounds.bottomLeft(), QPointF(bounds.left(), bounds.bottom() - radius));
    shape.closeSubpath();
    painter.fillPath(shape, Qt::black);

    painter.setPen(Qt::white);
    painter.setFont(messageFont());
    painter.drawText(messageRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_content.message);

    if (showsSymbol()) {
        const QRectF box = rightContentRect();
        const double side = 18 * m_symbolScale;
        const QRectF symbol(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
        platform::SystemSymbol::paint(painter, symbol, m_content.systemImage, m_content.tint);
        return;
    }
    painter.setFont(keycapFont());
    const QList<QRectF> rects = keycapRects();
    for (qsizetype i = 0; i < rects.size(); ++i) {
        painter.setPen(QPen(QColor(255, 255, 255, 70), 1));
        painter.setBrush(QColor(255, 255, 255, 40));
        painter.drawRoundedRect(rects[i].adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
        painter.setPen(Qt::white);
        painter.drawText(rects[i], Qt::AlignCenter, m_content.keys[i]);
    }
}

} // namespace vl::app
