#include "capabilities/dictation/notch/dictation_notch_view.h"

#include "platform/overlay/overlay_window_system.h"

#include <QAccessible>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vl::dictation {

using Kind = speech::DictationPhase::Kind;

namespace {

constexpr double wingMargin = 14;
constexpr double bottomRadius = 14;

QPainterPath notchShapePath(const QRectF& rect)
{
    // Square at the top edge, rounded below.
    QPainterPath path;
    path.moveTo(rect.topLeft());
    path.lineTo(rect.topRight());
    path.lineTo(rect.right(), rect.bottom() - bottomRadius);
    path.quadTo(rect.bottomRight(), QPointF(rect.right() - bottomRadius, rect.bottom()));
    path.lineTo(rect.left() + bottomRadius, rect.bottom());
    path.quadTo(rect.bottomLeft(), QPointF(rect.left(), rect.bottom() - bottomRadius));
    path.closeSubpath();
    return path;
}

QFont systemFont(int pixels, QFont::Weight weight)
{
    QFont font;
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

} // namespace

DictationNotchView::DictationNotchView(DictationNotchState& state, platform::OverlayWindowSystem* windows, QWidget* parent)
    : QWidget(parent), m_state(state), m_windows(windows)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(dictationSpokenSummary(m_state));
    connect(&m_state, &DictationNotchState::levelChanged, this, [this] { update(levelBarsRect().toAlignedRect()); });
    connect(&m_state, &DictationNotchState::phaseChanged, this, &DictationNotchView::phaseChanged);
    connect(&m_state, &DictationNotchState::shortcutsChanged, this, [this] {
        setAccessibleName(dictationSpokenSummary(m_state));
        update();
    });
    connect(&m_state, &DictationNotchState::geometryChanged, this, [this] {
        updateShape();
        update();
    });
    connect(&m_state, &DictationNotchState::recordingStartedAtChanged, this, qOverload<>(&QWidget::update));
    connect(&m_tick, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    phaseChanged();
}

bool DictationNotchView::reducesMotion() const
{
    return m_windows && m_windows->reducesMotion();
}

void DictationNotchView::phaseChanged()
{
    setAccessibleName(dictationSpokenSummary(m_state));
    // The timer ticks once a second while recording, the dots every 0.3 seconds while working;
    // nothing ticks otherwise.
    const Kind kind = m_state.phase().kind;
    if (kind == Kind::recording) {
        m_tick.start(1000);
    } else if ((kind == Kind::transcribing || kind == Kind::inserting) && !reducesMotion()) {
        m_tick.start(300);
    } else {
        m_tick.stop();
    }
    update();
}

QRectF DictationNotchView::shapeRect() const
{
    const QSizeF content = m_state.geometry().contentSize();
    return {(width() - content.width()) / 2.0, 0, content.width(), content.height()};
}

QRectF DictationNotchView::levelBarsRect() const
{
    const QRectF shape = shapeRect();
    const double height = m_state.geometry().notchHeight;
    // Five bars of 3 with 2.5 between: 22 wide, 18 high, at the trailing wing's leading edge.
    const double keys = m_state.geometry().finishKeysWidth;
    const double right = shape.right() - wingMargin - (keys > 0 ? keys + 8 : 0);
    return {right - 22, (height - 18) / 2.0, 22, 18};
}

void DictationNotchView::updateShape()
{
    QPainterPath path = notchShapePath(shapeRect());
    platform::setOpaqueShape(*this, QRegion(path.toFillPolygon().toPolygon()));
}

QColor DictationNotchView::glowColor() const
{
    switch (m_state.phase().kind) {
    case Kind::recording: return QColor(255, 59, 48);
    case Kind::failed: return QColor(255, 149, 0);
    default: return QColor(175, 82, 222);
    }
}

void DictationNotchView::paintEvent(QPaintEvent* event)
{
    (void)event;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = shapeRect();
    const DictationNotchGeometry& geometry = m_state.geometry();
    const bool translucent = platform::isTranslucentOverlay(*this);

    if (translucent) {
        // The glow: the phase colour fading out around the shape.
        QColor glow = glowColor();
        for (int ring = 10; ring >= 1; --ring) {
            glow.setAlphaF(0.45 * 0.12 * (11 - ring) / 10.0);
            painter.fillPath(notchShapePath(shape.adjusted(-ring, 0, ring, ring + 3)), glow);
        }
    }
    painter.fillPath(notchShapePath(shape), Qt::black);

    const double height = geometry.notchHeight;
    const double wing = wingWidth();
    const QRectF leading(shape.left() + wingMargin, 0, wing, height);
    const QRectF trailing(shape.right() - wingMargin - wing, 0, wing, height);
    const Kind kind = m_state.phase().kind;
    const QDateTime now = m_now();

    const auto drawText = [&](const QRectF& rect, const QString& text, const QFont& font, const QColor& colour,
                              Qt::Alignment alignment) {
        painter.setFont(font);
        painter.setPen(colour);
        painter.drawText(rect, alignment | Qt::AlignVCenter, text);
        return QFontMetricsF(font).horizontalAdvance(text);
    };

    if (kind == Kind::recording) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 59, 48));
        painter.drawEllipse(QRectF(leading.left(), (height - 9) / 2.0, 9, 9));
        drawText(leading.adjusted(16, 0, 0, 0), dictationElapsedText(m_state.recordingStartedAt(), now),
                 systemFont(13, QFont::DemiBold), Qt::white, Qt::AlignLeft);

        const QRectF bars = levelBarsRect();
        const auto heights = dictationLevelBarHeights(m_state.level());
        painter.setBrush(Qt::white);
        for (int i = 0; i < 5; ++i) {
            const double h = heights[std::size_t(i)];
            painter.drawRoundedRect(QRectF(bars.left() + i * 4.75, bars.center().y() - h / 2, 3, h), 1.5, 1.5);
        }
        const QStringList keycaps = dictationShortcutKeycaps(m_state.finishShortcut());
        if (!keycaps.isEmpty()) {
            const QFont font = dictationKeycapFont();
            const QFontMetricsF metrics(font);
            double x = trailing.right() - geometry.finishKeysWidth;
            painter.setFont(font);
            for (const QString& key : keycaps) {
                const double w = std::max(std::ceil(metrics.horizontalAdvance(key)) + 8, 16.0);
                const QRectF cap(x, (height - 16) / 2.0, w, 16);
                painter.setPen(QPen(QColor(255, 255, 255, 77), 1));
                painter.setBrush(Qt::NoBrush);
                painter.drawRoundedRect(cap.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
                painter.setPen(QColor(255, 255, 255, 179));
                painter.drawText(cap, Qt::AlignCenter, key);
                x += w + 2;
            }
        }
    } else if (kind == Kind::transcribing || kind == Kind::inserting) {
        drawText(leading, QStringLiteral("✦"), systemFont(13, QFont::DemiBold), QColor(175, 82, 222), Qt::AlignLeft);
        drawText(leading.adjusted(18, 0, 0, 0),
                 kind == Kind::inserting ? QStringLiteral("Inserting") : QStringLiteral("Transcribing"),
                 systemFont(12, QFont::DemiBold), Qt::white, Qt::AlignLeft);
        const int lit = dictationWorkingDotsLit(now, reducesMotion());
        painter.setPen(Qt::NoPen);
        for (int i = 0; i < 3; ++i) {
            painter.setBrush(QColor(255, 255, 255, i < lit ? 230 : 64));
            painter.drawEllipse(QRectF(trailing.right() - 23 + i * 9, (height - 5) / 2.0, 5, 5));
        }
    } else if (kind == Kind::failed) {
        drawText(leading, QStringLiteral("⚠"), systemFont(13, QFont::DemiBold), QColor(255, 149, 0), Qt::AlignLeft);
        drawText(leading.adjusted(18, 0, 0, 0), QStringLiteral("Dictation failed"), systemFont(12, QFont::DemiBold),
                 Qt::white, Qt::AlignLeft);
        painter.setFont(systemFont(12, QFont::Normal));
        painter.setPen(QColor(255, 255, 255, 191));
        const QRectF message(shape.left() + 18, height, shape.width() - 36, 40);
        const QFontMetricsF metrics(painter.font());
        // At most two lines, centred.
        QString text = m_state.phase().message;
        QStringList lines;
        QString line;
        for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QString candidate = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
            if (metrics.horizontalAdvance(candidate) > message.width() && !line.isEmpty()) {
                lines << line;
                line = word;
            } else {
                line = candidate;
            }
        }
        if (!line.isEmpty())
            lines << line;
        if (lines.size() > 2) {
            const QString rest = QStringList(lines.mid(1)).join(QLatin1Char(' '));
            lines = {lines[0], metrics.elidedText(rest, Qt::ElideRight, message.width())};
        }
        painter.drawText(message, Qt::AlignCenter, lines.join(QLatin1Char('\n')));
    }
}

} // namespace vl::dictation
