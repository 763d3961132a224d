#include "capabilities/dictation/notch/dictation_notch_view.h"

#include "platform/overlay/overlay_window_system.h"
#include "platform/ui/system_symbol.h"

#include <QAccessible>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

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

DictationNotchView::DictationNotchView(DictationNotchState& state, platform::OverlayWindowSystem* windows,
                                       support::Scheduler* scheduler, support::Clock* clock, QWidget* parent)
    : QWidget(parent), m_state(state), m_windows(windows), m_scheduler(scheduler), m_clock(clock)
{
    if (!m_clock)
        m_clock = dynamic_cast<support::Clock*>(m_scheduler);
    if (!m_clock) {
        static support::SystemClock systemClock;
        m_clock = &systemClock;
    }
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(dictationSpokenSummary(m_state));
    m_sizeFrom = m_sizeTo = m_state.geometry().contentSize();
    m_levelFrom = m_levelTo = m_state.level();
    connect(&m_state, &DictationNotchState::levelChanged, this, &DictationNotchView::levelChanged);
    connect(&m_state, &DictationNotchState::phaseChanged, this, &DictationNotchView::phaseChanged);
    connect(&m_state, &DictationNotchState::shortcutsChanged, this, [this] {
        setAccessibleName(dictationSpokenSummary(m_state));
        update();
    });
    connect(&m_state, &DictationNotchState::geometryChanged, this, &DictationNotchView::geometryChanged);
    connect(&m_state, &DictationNotchState::recordingStartedAtChanged, this, qOverload<>(&QWidget::update));
    phaseChanged();
}

DictationNotchView::~DictationNotchView()
{
    m_frame.cancel();
    m_tick.cancel();
}

bool DictationNotchView::reducesMotion() const
{
    return m_windows && m_windows->reducesMotion();
}

std::chrono::milliseconds DictationNotchView::now() const
{
    return m_clock->elapsed();
}

void DictationNotchView::phaseChanged()
{
    setAccessibleName(dictationSpokenSummary(m_state));
    m_phaseStart = now();
    m_tick.cancel();
    scheduleTick();
    scheduleFrame();
    update();
}

void DictationNotchView::levelChanged()
{
    // The bars ease from what they draw now to the new level.
    const std::chrono::milliseconds at = now();
    m_levelFrom = reducesMotion() ? m_state.level() : drawnLevel();
    m_levelTo = m_state.level();
    m_levelStart = at;
    update(levelBarsRect().toAlignedRect().adjusted(-1, -1, 1, 1));
    scheduleFrame();
}

void DictationNotchView::geometryChanged(bool animated)
{
    const QSizeF drawn = drawnContentSize();
    m_sizeTo = m_state.geometry().contentSize();
    if (animated && !reducesMotion() && isVisible()) {
        m_sizeFrom = drawn;
        m_sizeStart = now();
    } else {
        // Drawn at its final size from the start (or at once with Reduce Motion).
        m_sizeFrom = m_sizeTo;
        m_sizeStart = now() - dictationGeometryAnimationDuration;
    }
    updateShape();
    update();
    scheduleFrame();
}

QSizeF DictationNotchView::drawnContentSize() const
{
    const std::chrono::milliseconds since = now() - m_sizeStart;
    if (reducesMotion() || since >= dictationGeometryAnimationDuration)
        return m_sizeTo;
    const double progress = dictationSpringProgress(since);
    return {m_sizeFrom.width() + (m_sizeTo.width() - m_sizeFrom.width()) * progress,
            m_sizeFrom.height() + (m_sizeTo.height() - m_sizeFrom.height()) * progress};
}

float DictationNotchView::drawnLevel() const
{
    return dictationAnimatedLevel(m_levelFrom, m_levelTo, now() - m_levelStart, reducesMotion());
}

double DictationNotchView::dotOpacity() const
{
    return dictationPulsingDotOpacity(now() - m_phaseStart, reducesMotion());
}

double DictationNotchView::sparklesOpacity() const
{
    return dictationSparklesOpacity(now() - m_phaseStart, reducesMotion());
}

bool DictationNotchView::hasMotion() const
{
    if (!isVisible() || reducesMotion())
        return false;
    const Kind kind = m_state.phase().kind;
    if (kind == Kind::recording || kind == Kind::transcribing || kind == Kind::inserting)
        return true; // the dot fades, the sparkles pulse
    const std::chrono::milliseconds at = now();
    return at - m_levelStart < dictationLevelAnimationDuration || at - m_sizeStart < dictationGeometryAnimationDuration;
}

void DictationNotchView::scheduleFrame()
{
    if (!m_scheduler || m_frame.isPending() || !hasMotion())
        return;
    QPointer<DictationNotchView> self(this);
    m_frame = m_scheduler->schedule(dictationFrameInterval, [self] {
        if (self)
            self->frame();
    });
}

void DictationNotchView::frame()
{
    const std::chrono::milliseconds at = now();
    // Only what moves is drawn again.
    if (at - m_sizeStart <= dictationGeometryAnimationDuration + dictationFrameInterval) {
        updateShape();
        update();
    } else {
        const Kind kind = m_state.phase().kind;
        if (kind == Kind::recording)
            update(dotRect().toAlignedRect().adjusted(-1, -1, 1, 1));
        else if (kind == Kind::transcribing || kind == Kind::inserting)
            update(sparklesRect().toAlignedRect().adjusted(-1, -1, 1, 1));
        if (at - m_levelStart <= dictationLevelAnimationDuration + dictationFrameInterval)
            update(levelBarsRect().toAlignedRect().adjusted(-1, -1, 1, 1));
    }
    scheduleFrame();
}

void DictationNotchView::scheduleTick()
{
    if (!m_scheduler || m_tick.isPending() || !isVisible())
        return;
    const Kind kind = m_state.phase().kind;
    std::chrono::milliseconds delay{0};
    if (kind == Kind::recording) {
        // The timer ticks on the whole seconds of the recording.
        const qint64 ran = std::max<qint64>(0, m_state.recordingStartedAt().msecsTo(m_now()));
        delay = std::chrono::milliseconds(1000 - ran % 1000);
    } else if ((kind == Kind::transcribing || kind == Kind::inserting) && !reducesMotion()) {
        // The dots move on every 0.3 seconds counted from 1 January 2001.
        static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
        const qint64 since = reference.msecsTo(m_now());
        delay = std::chrono::milliseconds(300 - ((since % 300) + 300) % 300);
    } else {
        return;
    }
    QPointer<DictationNotchView> self(this);
    m_tick = m_scheduler->schedule(delay, [self] {
        if (!self)
            return;
        const Kind kind = self->m_state.phase().kind;
        self->update((kind == Kind::recording ? self->elapsedRect() : self->workingDotsRect()).toAlignedRect().adjusted(-1, -1, 1, 1));
        self->scheduleTick();
    });
}

void DictationNotchView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_phaseStart = now();
    scheduleTick();
    scheduleFrame();
}

void DictationNotchView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_frame.cancel();
    m_tick.cancel();
}

QRectF DictationNotchView::shapeRect() const
{
    const QSizeF content = drawnContentSize();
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

QRectF DictationNotchView::dotRect() const
{
    const double height = m_state.geometry().notchHeight;
    return {shapeRect().left() + wingMargin, (height - 9) / 2.0, 9, 9};
}

QRectF DictationNotchView::sparklesRect() const
{
    const double height = m_state.geometry().notchHeight;
    return {shapeRect().left() + wingMargin, (height - 13) / 2.0, 13, 13};
}

QRectF DictationNotchView::elapsedRect() const
{
    return {shapeRect().left() + wingMargin + 16, 0, wingWidth() - 16, m_state.geometry().notchHeight};
}

QRectF DictationNotchView::workingDotsRect() const
{
    const QRectF shape = shapeRect();
    const double height = m_state.geometry().notchHeight;
    return {shape.right() - wingMargin - 23, (height - 5) / 2.0, 23, 5};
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
        QColor dot(255, 59, 48);
        dot.setAlphaF(dotOpacity());
        painter.setBrush(dot);
        painter.drawEllipse(dotRect());
        drawText(leading.adjusted(16, 0, 0, 0), dictationElapsedText(m_state.recordingStartedAt(), now),
                 systemFont(13, QFont::DemiBold), Qt::white, Qt::AlignLeft);

        const QRectF bars = levelBarsRect();
        const auto heights = dictationLevelBarHeights(drawnLevel());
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
        painter.setOpacity(sparklesOpacity());
        platform::SystemSymbol::paint(painter, sparklesRect(), QStringLiteral("sparkles"), QColor(175, 82, 222));
        painter.setOpacity(1);
        drawText(leading.adjusted(18, 0, 0, 0),
                 kind == Kind::inserting ? QStringLiteral("Inserting") : QStringLiteral("Transcribing"),
                 systemFont(12, QFont::DemiBold), Qt::white, Qt::AlignLeft);
        const int lit = dictationWorkingDotsLit(now, reducesMotion());
        painter.setPen(Qt::NoPen);
        for (int i = 0; i < 3; ++i) {
            painter.setBrush(QColor(255, 255, 255, i < lit ? 230 : 64));
            painter.drawEllipse(QRectF(workingDotsRect().left() + i * 9, (height - 5) / 2.0, 5, 5));
        }
    } else if (kind == Kind::failed) {
        platform::SystemSymbol::paint(painter, QRectF(leading.left(), (height - 13) / 2.0, 13, 13),
                                      QStringLiteral("exclamationmark.triangle.fill"), QColor(255, 149, 0));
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
        // While the shape grows to make room, the message shows only inside it.
        painter.setClipPath(notchShapePath(shape));
        painter.drawText(message, Qt::AlignCenter, lines.join(QLatin1Char('\n')));
        painter.setClipping(false);
    }
}

} // namespace vl::dictation
