#include "capabilities/coach/hint/notch_coach_view.h"

#include "core/keyboard_shortcut_registry.h"
#include "core/shortcut_display.h"

#include <QConicalGradient>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vl::coach {

namespace {

QFont systemFont(int points, QFont::Weight weight)
{
    QFont font;
    font.setPixelSize(points);
    font.setWeight(weight);
    return font;
}

QFont actionFont() { return systemFont(13, QFont::DemiBold); }
QFont applicationFont() { return systemFont(11, QFont::Normal); }
QFont keyFont() { return systemFont(13, QFont::Bold); }

int textWidth(const QFont& font, const QString& text)
{
    return int(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
}

int keyWidth(const QString& key)
{
    return std::max(textWidth(keyFont(), key), 26) + 4;
}

int keysWidth(const QStringList& keys)
{
    int width = 0;
    for (const QString& key : keys)
        width += keyWidth(key);
    return keys.isEmpty() ? 0 : width + 5 * int(keys.size() - 1);
}

int textsWidth(const QString& action, const QString& application)
{
    return std::max(textWidth(actionFont(), action), textWidth(applicationFont(), application)) + 34;
}

// An under-damped spring from 0 to 1 of the given response (seconds) and damping fraction.
double spring(double seconds, double response, double damping)
{
    if (seconds <= 0)
        return 0;
    const double omega = 2 * M_PI / response;
    const double dampedOmega = omega * std::sqrt(1 - damping * damping);
    const double decay = std::exp(-damping * omega * seconds);
    return 1 - decay * (std::cos(dampedOmega * seconds) + damping * omega / dampedOmega * std::sin(dampedOmega * seconds));
}

constexpr double kEntranceResponse = 0.42;
constexpr double kEntranceDamping = 0.62;
constexpr double kPopResponse = 0.3;
constexpr double kPopDamping = 0.5;
// After this long a spring is within a thousandth of its rest.
constexpr double kSpringSettles = 0.8;
// Frames while a spring moves, and slower ones while only the border turns.
constexpr std::chrono::milliseconds kFrame{16};
constexpr std::chrono::milliseconds kTurnFrame{33};

} // namespace

NotchCoachView::NotchCoachView(app::NotchCoachPresentation presentation, QIcon icon, double notchWidth,
                               double notchHeight, support::Scheduler* scheduler, bool reduceMotion, QWidget* parent)
    : QWidget(parent)
    , m_scheduler(scheduler)
    , m_reduceMotion(reduceMotion || !scheduler)
    , m_presentation(std::move(presentation))
    , m_icon(std::move(icon))
    , m_notchWidth(std::max(0.0, notchWidth))
    , m_notchHeight(notchHeight)
    , m_keys(shownKeys(m_presentation.keys))
{
    setObjectName(QStringLiteral("notchCoachView"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(m_presentation.announcement);
    resize(sizeHint());
    // Without motion there is no entrance to wait for: drawn (or grabbed) at rest from the start.
    if (m_reduceMotion) {
        m_appearance = 1;
        m_poppedKeys = int(m_keys.size());
    }
}

NotchCoachView::~NotchCoachView()
{
    // Pops and frames due after the hint is gone change nothing.
    m_frame.cancel();
    for (support::ScheduledCall& pop : m_pops)
        pop.cancel();
}

QWidget* NotchCoachView::make(const app::NotchCoachPresentation& presentation, const QIcon& icon, double notchWidth,
                              double height, support::Scheduler* scheduler, bool reduceMotion)
{
    return new NotchCoachView(presentation, icon, notchWidth, height, scheduler, reduceMotion);
}

double NotchCoachView::seconds() const
{
    return double(m_elapsed.count()) / 1000.0;
}

double NotchCoachView::keyAppearance(int index) const
{
    if (index < 0 || index >= m_poppedKeys)
        return 0;
    if (m_reduceMotion)
        return 1;
    const double since = seconds() - double((firstPop + index * popInterval).count()) / 1000.0;
    return since >= kSpringSettles ? 1 : spring(since, kPopResponse, kPopDamping);
}

void NotchCoachView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_isShown)
        enter();
}

void NotchCoachView::enter()
{
    m_isShown = true;
    if (m_reduceMotion) {
        m_appearance = 1;
        m_poppedKeys = int(m_keys.size());
        update();
        return;
    }
    for (int i = 0; i < int(m_keys.size()); ++i) {
        m_pops.push_back(m_scheduler->schedule(firstPop + i * popInterval, [this, i] {
            m_poppedKeys = std::max(m_poppedKeys, i + 1);
            update();
        }));
    }
    scheduleFrame(kFrame);
}

void NotchCoachView::scheduleFrame(std::chrono::milliseconds delay)
{
    m_frameDelay = delay;
    m_frame = m_scheduler->schedule(delay, [this] { runFrame(); });
}

bool NotchCoachView::springsSettled() const
{
    const int keys = int(m_keys.size());
    return seconds() >= kSpringSettles && m_poppedKeys == keys && (keys == 0 || keyAppearance(keys - 1) >= 1);
}

void NotchCoachView::runFrame()
{
    m_elapsed += m_frameDelay;
    const double t = seconds();
    m_appearance = t >= kSpringSettles ? 1 : spring(t, kEntranceResponse, kEntranceDamping);
    m_glowAngle = 360.0 * double(m_elapsed.count() % glowTurn.count()) / double(glowTurn.count());
    // The border turns for as long as the hint shows; once the springs rest, more slowly.
    scheduleFrame(springsSettled() ? kTurnFrame : kFrame);
    update();
}

QStringList NotchCoachView::shownKeys(const QStringList& glyphKeys)
{
    if (glyphKeys.isEmpty())
        return {};
    const auto parsed = core::KeyboardShortcutRegistry::parsedShortcut(glyphKeys.join(QString()));
    return parsed ? core::ShortcutDisplay::keys(*parsed, core::ShortcutScope::inWindow) : glyphKeys;
}

int NotchCoachView::sideWidth(const QString& action, const QString& application, const QStringList& keys)
{
    return std::max(textsWidth(action, application), keysWidth(keys)) + 6;
}

QSize NotchCoachView::sizeHint() const
{
    QSize content;
    if (m_notchWidth > 0) {
        const int side = sideWidth(m_presentation.action, m_presentation.application, m_keys);
        content = QSize(2 * side + int(std::ceil(m_notchWidth)) + 32, int(std::max(m_notchHeight, 34.0)) + 10);
    } else {
        const int row = textsWidth(m_presentation.action, m_presentation.application) + 24 + keysWidth(m_keys);
        content = QSize(std::max(row + 32, 340), 34 + 16);
    }
    return content + QSize(2 * kPadding, kPadding);
}

QRect NotchCoachView::contentRect() const
{
    return QRect(kPadding, 0, width() - 2 * kPadding, height() - kPadding);
}

std::vector<QRectF> NotchCoachView::keyRects() const
{
    const QRectF box = contentRect();
    const bool notch = m_notchWidth > 0;
    const int side = sideWidth(m_presentation.action, m_presentation.application, m_keys);
    const double centreY = notch ? box.top() + box.height() / 2 : box.top() + 8 + 17;
    // Right of the notch, or at the right end of the row.
    double keyX = notch ? box.left() + 16 + side + m_notchWidth + (side - keysWidth(m_keys))
                        : box.right() - 16 - keysWidth(m_keys);
    std::vector<QRectF> rects;
    for (const QString& key : m_keys) {
        rects.emplace_back(keyX, centreY - 13, keyWidth(key), 26);
        keyX += keyWidth(key) + 5;
    }
    return rects;
}

QRectF NotchCoachView::textRect() const
{
    const QRectF box = contentRect();
    const bool notch = m_notchWidth > 0;
    const double centreY = notch ? box.top() + box.height() / 2 : box.top() + 8 + 17;
    const QFontMetricsF actionMetrics(actionFont());
    const QFontMetricsF applicationMetrics(applicationFont());
    const double height = actionMetrics.height() + applicationMetrics.height();
    const double left = box.left() + 16 + 24 + 10;
    const double width = std::max(actionMetrics.horizontalAdvance(m_presentation.action),
                                  applicationMetrics.horizontalAdvance(m_presentation.application));
    return QRectF(left, centreY - height / 2, width, height);
}

void NotchCoachView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = contentRect();
    // The entrance: grown about the top centre, faded in.
    painter.setOpacity(opacity());
    const QPointF factors = scale();
    painter.translate(box.center().x(), box.top());
    painter.scale(factors.x(), factors.y());
    painter.translate(-box.center().x(), -box.top());

    // Square top corners, bottom corners of radius 16.
    QPainterPath shape;
    const double r = 16;
    shape.moveTo(box.topLeft());
    shape.lineTo(box.topRight());
    shape.lineTo(box.right(), box.bottom() - r);
    shape.quadTo(box.bottomRight(), QPointF(box.right() - r, box.bottom()));
    shape.lineTo(box.left() + r, box.bottom());
    shape.quadTo(box.bottomLeft(), QPointF(box.left(), box.bottom() - r));
    shape.closeSubpath();
    painter.fillPath(shape, Qt::black);

    // The rainbow border, fading out towards the top edge.
    // Qt's angles turn counter-clockwise: the border's start turns clockwise.
    QConicalGradient rainbow(box.center(), -m_glowAngle);
    const QColor purple(175, 82, 222), blue(0, 122, 255), cyan(50, 173, 230), pink(255, 45, 85);
    rainbow.setColorAt(0, purple);
    rainbow.setColorAt(0.25, blue);
    rainbow.setColorAt(0.5, cyan);
    rainbow.setColorAt(0.75, pink);
    rainbow.setColorAt(1, purple);
    QImage border(size(), QImage::Format_ARGB32_Premultiplied);
    border.fill(Qt::transparent);
    {
        QPainter borderPainter(&border);
        borderPainter.setRenderHint(QPainter::Antialiasing);
        borderPainter.setTransform(painter.transform());
        borderPainter.setPen(QPen(QBrush(rainbow), 2));
        borderPainter.drawPath(shape);
        borderPainter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        QLinearGradient fade(0, box.top(), 0, box.top() + 0.35 * box.height());
        fade.setColorAt(0, QColor(0, 0, 0, 0));
        fade.setColorAt(1, QColor(0, 0, 0, 255));
        borderPainter.fillRect(border.rect(), fade);
    }
    {
        const QTransform transform = painter.transform();
        painter.resetTransform();
        painter.drawImage(0, 0, border);
        painter.setTransform(transform);
    }

    // Icon and texts.
    const bool notch = m_notchWidth > 0;
    const double left = box.left() + 16;
    const double centreY = notch ? box.top() + box.height() / 2 : box.top() + 8 + 17;
    const QRectF iconRect(left, centreY - 12, 24, 24);
    if (!m_icon.isNull()) {
        m_icon.paint(&painter, iconRect.toRect());
    } else {
        painter.setPen(QColor(255, 255, 255, 178));
        painter.setFont(systemFont(16, QFont::Normal));
        painter.drawText(iconRect, Qt::AlignCenter, QStringLiteral("⌨"));
    }
    const QFontMetricsF actionMetrics(actionFont());
    const QFontMetricsF applicationMetrics(applicationFont());
    const double textHeight = actionMetrics.height() + applicationMetrics.height();
    const double textX = iconRect.right() + 10;
    double y = centreY - textHeight / 2;
    painter.setFont(actionFont());
    painter.setPen(Qt::white);
    painter.drawText(QPointF(textX, y + actionMetrics.ascent()), m_presentation.action);
    y += actionMetrics.height();
    painter.setFont(applicationFont());
    painter.setPen(QColor(255, 255, 255, 153));
    painter.drawText(QPointF(textX, y + applicationMetrics.ascent()), m_presentation.application);

    // Keycaps: right of the notch, or at the right end of the row.
    painter.setFont(keyFont());
    const double hintOpacity = painter.opacity();
    const std::vector<QRectF> caps = keyRects();
    for (int index = 0; index < int(m_keys.size()); ++index) {
        const QString& key = m_keys[index];
        const QRectF cap = caps[size_t(index)];
        // Popped in from 40 % size and transparent.
        const double popped = keyAppearance(index);
        if (popped <= 0)
            continue;
        painter.save();
        painter.setOpacity(hintOpacity * std::clamp(popped, 0.0, 1.0));
        const double capScale = 0.4 + 0.6 * popped;
        painter.translate(cap.center());
        painter.scale(capScale, capScale);
        painter.translate(-cap.center());
        QPainterPath rounded;
        rounded.addRoundedRect(cap, 6, 6);
        for (int glow = 4; glow >= 1; --glow) {
            painter.setPen(QPen(QColor(50, 173, 230, 115 / (glow + 1)), glow * 2));
            painter.drawPath(rounded);
        }
        painter.fillPath(rounded, QColor(255, 255, 255, 36));
        QLinearGradient edge(cap.topLeft(), cap.bottomRight());
        edge.setColorAt(0, purple);
        edge.setColorAt(0.5, blue);
        edge.setColorAt(1, cyan);
        painter.setPen(QPen(QBrush(edge), 1.5));
        painter.drawPath(rounded);
        painter.setPen(Qt::white);
        painter.drawText(cap, Qt::AlignCenter, key);
        painter.restore();
    }
}

} // namespace vl::coach
