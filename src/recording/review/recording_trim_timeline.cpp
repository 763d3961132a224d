#include "recording/review/recording_trim_timeline.h"

#include "recording/edit/recording_duration_text.h"
#include "recording/review/recording_review_model.h"
#include "recording/review/recording_review_playback.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vl::recording {

namespace {

constexpr double trackTop = 36;
constexpr double trackHeight = 52;
constexpr double rulerTop = 8;
constexpr double rulerHeight = 20;
constexpr double handleWidth = 12;
constexpr double pillCentreY = 17;
// A drag shorter than this is a click.
constexpr double clickSlop = 3;
const QColor trimYellow(255, 204, 0);
const QColor cutRed(255, 59, 48);

QFont timelineFont(double pixels, QFont::Weight weight = QFont::Normal)
{
    QFont font;
    font.setPixelSize(int(std::lround(pixels)));
    font.setWeight(weight);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

QColor withAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(float(alpha));
    return colour;
}

// Both rounded rectangles filled even-odd: bands of the handle's width at the sides, 3 at the top
// and bottom.
QPainterPath trimFramePath(const QRectF& r)
{
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    path.addRoundedRect(r, 7, 7);
    path.addRoundedRect(r.adjusted(handleWidth, 3, -handleWidth, -3), 2, 2);
    return path;
}

// One period of the cut hatching: 45-degree stripes 10 apart over black, as tall as the track.
const QPixmap& cutHatchTile(qreal ratio)
{
    static QPixmap tile;
    if (tile.isNull() || tile.devicePixelRatio() != ratio) {
        const double h = trackHeight;
        tile = QPixmap(QSize(10, int(h)) * ratio);
        tile.setDevicePixelRatio(ratio);
        tile.fill(Qt::transparent);
        QPainter painter(&tile);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(QRectF(0, 0, 10, h), QColor(0, 0, 0, 133));
        painter.setPen(QPen(QColor(0, 0, 0, 153), 5));
        for (double e = -h - 10; e < 20; e += 10)
            painter.drawLine(QPointF(e, h), QPointF(e + h, 0));
    }
    return tile;
}

// The hatching of one cut: the tile repeated from the cut's left edge, yellow edges.
void paintCutHatch(QPainter& painter, const QRectF& r, qreal ratio)
{
    painter.save();
    QBrush brush(cutHatchTile(ratio));
    brush.setTransform(QTransform::fromTranslate(r.left(), r.top()));
    painter.fillRect(r, brush);
    painter.fillRect(QRectF(r.left(), r.top(), 1.5, r.height()), trimYellow);
    painter.fillRect(QRectF(r.right() - 1.5, r.top(), 1.5, r.height()), trimYellow);
    painter.restore();
}

class TimelinePlayhead final : public QWidget {
public:
    explicit TimelinePlayhead(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor primary = palette().color(QPalette::WindowText);
        const QColor halo = withAlpha(palette().color(QPalette::Window), 0.75);
        QPainterPath head;
        // Corner radii 3 at the top, 6 at the bottom.
        head.moveTo(3, 0);
        head.lineTo(9, 0);
        head.quadTo(12, 0, 12, 3);
        head.lineTo(12, 7);
        head.quadTo(12, 13, 6, 13);
        head.quadTo(0, 13, 0, 7);
        head.lineTo(0, 3);
        head.quadTo(0, 0, 3, 0);
        painter.setPen(QPen(halo, 1));
        painter.setBrush(primary);
        painter.drawPath(head);
        painter.fillRect(QRectF(4.5, 13, 3, height() - 13), halo);
        painter.fillRect(QRectF(5, 13, 2, height() - 13), primary);
    }
};

class TrimHandleAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit TrimHandleAccessible(RecordingTrimHandle* handle) : QAccessibleWidget(handle, QAccessible::Slider) {}
    RecordingTrimHandle* handle() const { return static_cast<RecordingTrimHandle*>(widget()); }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return handle()->valueText();
        return QAccessibleWidget::text(t);
    }
    int childCount() const override { return 0; }
    QVariant currentValue() const override { return handle()->value(); }
    // Any change steps one second the way it goes, as the adjustable element's increment does.
    void setCurrentValue(const QVariant& value) override
    {
        const double wanted = value.toDouble();
        if (wanted != handle()->value())
            handle()->nudge(wanted > handle()->value() ? 1 : -1);
    }
    QVariant maximumValue() const override { return 1e9; }
    QVariant minimumValue() const override { return 0.0; }
    QVariant minimumStepSize() const override { return 1.0; }
};

QAccessibleInterface* trimHandleAccessibleFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("vl::recording::RecordingTrimHandle") && object && object->isWidgetType())
        return new TrimHandleAccessible(static_cast<RecordingTrimHandle*>(object));
    return nullptr;
}

} // namespace

double timelineTimeForX(const RecordingTimelineGeometry& geometry, double x)
{
    if (geometry.duration <= 0)
        return 0;
    return std::clamp(geometry.duration * (x - 16) / geometry.span(), 0.0, geometry.duration);
}

double timelineTickStep(const RecordingTimelineGeometry& geometry, double minimumSpacing)
{
    const double perSecond = geometry.duration > 0 ? std::max(geometry.width - 32, 1.0) / geometry.duration : 0;
    for (double step : {1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600}) {
        if (perSecond * step >= minimumSpacing)
            return step;
    }
    return 3600;
}

QList<RecordingRulerTick> timelineRulerTicks(const RecordingTimelineGeometry& geometry)
{
    QList<RecordingRulerTick> ticks;
    if (geometry.duration <= 0)
        return ticks;
    const double step = timelineTickStep(geometry);
    for (int i = 0;; ++i) {
        const double t = i * step / 5;
        if (t > geometry.duration + 0.0001)
            break;
        RecordingRulerTick tick{t, geometry.x(t), i % 5 == 0, std::nullopt};
        if (tick.major && t < geometry.duration - step / 4)
            tick.label = durationText(t);
        ticks.append(tick);
    }
    return ticks;
}

int timelineHeight(int blurCount)
{
    return blurCount <= 0 ? 104 : 100 + 24 * std::min(blurCount, 3);
}

// ---- pill ------------------------------------------------------------------------------------

RecordingTimelinePill::RecordingTimelinePill(const QString& text, Style style, QWidget* parent)
    : QAbstractButton(parent), m_style(style)
{
    setText(text);
    setFont(timelineFont(11, QFont::DemiBold));
    setCursor(style == Style::trim ? Qt::ArrowCursor : Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    resize(sizeHint());
}

QSize RecordingTimelinePill::sizeHint() const
{
    const QFontMetrics metrics(font());
    int width = 7 + metrics.horizontalAdvance(text()) + 7;
    if (m_style != Style::trim)
        width += 12 + 4;
    if (m_style == Style::restore)
        width += 4 + metrics.horizontalAdvance(tr("Restore"));
    if (m_style == Style::cut)
        width += 4 + metrics.horizontalAdvance(tr("Delete"));
    return QSize(width, 20);
}

void RecordingTimelinePill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor fill = m_style == Style::trim ? trimYellow : m_style == Style::cut ? cutRed : palette().color(QPalette::Base);
    const QColor ink = m_style == Style::trim ? Qt::black : m_style == Style::cut ? Qt::white : palette().color(QPalette::Text);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isDown() ? fill.darker(115) : fill);
    painter.drawRoundedRect(QRectF(rect()), 6, 6);
    painter.setFont(font());
    double x = 7;
    if (m_style != Style::trim) {
        // Scissors: two rings and two crossing blades.
        painter.setPen(QPen(ink, 1.2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(x, 11, 4, 4));
        painter.drawEllipse(QRectF(x + 7, 11, 4, 4));
        painter.drawLine(QPointF(x + 3, 11), QPointF(x + 10, 4));
        painter.drawLine(QPointF(x + 8, 11), QPointF(x + 1, 4));
        x += 12 + 4;
    }
    const QFontMetrics metrics(font());
    painter.setPen(ink);
    painter.drawText(QRectF(x, 0, metrics.horizontalAdvance(text()) + 1, 20), Qt::AlignVCenter | Qt::AlignLeft, text());
    x += metrics.horizontalAdvance(text()) + 4;
    if (m_style == Style::restore) {
        painter.setPen(palette().color(QPalette::Highlight));
        painter.drawText(QRectF(x, 0, width() - x, 20), Qt::AlignVCenter | Qt::AlignLeft, tr("Restore"));
    } else if (m_style == Style::cut) {
        painter.setPen(withAlpha(ink, 0.85));
        painter.drawText(QRectF(x, 0, width() - x, 20), Qt::AlignVCenter | Qt::AlignLeft, tr("Delete"));
    }
}

// ---- handle ----------------------------------------------------------------------------------

RecordingTrimHandle::RecordingTrimHandle(RecordingTrimTimeline& timeline, bool isStart)
    : QWidget(&timeline), m_timeline(timeline), m_isStart(isStart)
{
    static const bool installed = [] {
        QAccessible::installFactory(trimHandleAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(isStart ? tr("Trim start") : tr("Trim end"));
    setToolTip(isStart ? tr("Drag to trim the start") : tr("Drag to trim the end"));
    setObjectName(isStart ? QStringLiteral("screencast.review.trimStart") : QStringLiteral("screencast.review.trimEnd"));
    resize(int(handleWidth), int(trackHeight));
}

double RecordingTrimHandle::value() const
{
    const RecordingTimeRange trim = m_timeline.m_model.edits().trim;
    return m_isStart ? trim.start : trim.end;
}

QString RecordingTrimHandle::valueText() const
{
    return durationText(value());
}

void RecordingTrimHandle::nudge(double seconds)
{
    m_timeline.m_model.nudgeTrimEdge(m_isStart ? RecordingTrimEdge::start : RecordingTrimEdge::end, seconds);
}

void RecordingTrimHandle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 140));
    painter.drawRoundedRect(QRectF((width() - 2) / 2.0, (height() - 16) / 2.0, 2, 16), 1, 1);
}

// ---- timeline --------------------------------------------------------------------------------

RecordingTrimTimeline::RecordingTrimTimeline(RecordingReviewModel& model, RecordingReviewPlayback* playback, QWidget* parent)
    : QWidget(parent), m_model(model), m_playback(playback)
{
    setObjectName(QStringLiteral("screencast.review.timeline"));
    setAccessibleName(tr("Timeline"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_lanes = new RecordingBlurLanes(model, this);
    m_startHandle = new RecordingTrimHandle(*this, true);
    m_endHandle = new RecordingTrimHandle(*this, false);
    m_playhead = new TimelinePlayhead(this);
    connect(&model, &RecordingReviewModeling::changed, this, &RecordingTrimTimeline::refresh);
    if (playback) {
        connect(playback, &RecordingReviewPlaying::recordingTimeChanged, this, &RecordingTrimTimeline::layoutChildren);
        connect(playback, &RecordingReviewPlayback::filmstripChanged, this, qOverload<>(&QWidget::update));
    }
    refresh();
}

RecordingTimelineGeometry RecordingTrimTimeline::geometry() const
{
    return RecordingTimelineGeometry{m_model.edits().duration, double(width())};
}

QRectF RecordingTrimTimeline::trackRect() const
{
    return QRectF(16, trackTop, geometry().span(), trackHeight);
}

QRect RecordingTrimTimeline::playheadRect() const
{
    return m_playhead->geometry();
}

QList<RecordingTimelinePill*> RecordingTrimTimeline::pills() const
{
    QList<RecordingTimelinePill*> pills;
    for (const QPointer<RecordingTimelinePill>& pill : m_pills) {
        if (pill)
            pills.append(pill);
    }
    return pills;
}

void RecordingTrimTimeline::refresh()
{
    const int blurs = int(m_model.selectedDisplayEdits().blurs.size());
    setFixedHeight(timelineHeight(blurs));
    layoutChildren();
    rebuildPills();
    update();
}

void RecordingTrimTimeline::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
    rebuildPills();
}

void RecordingTrimTimeline::layoutChildren()
{
    const RecordingTimelineGeometry g = geometry();
    const RecordingTimeRange trim = m_model.edits().trim;
    const bool trimming = m_model.tool() == RecordingEditTool::trim;
    const int blurs = int(m_model.selectedDisplayEdits().blurs.size());
    m_lanes->setVisible(blurs > 0);
    if (blurs > 0) {
        m_lanes->setTimeline(g);
        m_lanes->setEditable(m_model.tool() == RecordingEditTool::blur);
        m_lanes->move(0, 92);
    }
    const double startX = g.duration > 0 ? g.x(trim.start) : 16;
    const double endX = g.duration > 0 ? g.x(trim.end) : 16;
    m_startHandle->setVisible(trimming);
    m_endHandle->setVisible(trimming);
    m_startHandle->move(int(std::lround(startX - handleWidth)), int(trackTop));
    m_endHandle->move(int(std::lround(endX)), int(trackTop));
    const double time = m_playback ? m_playback->recordingTime() : 0;
    m_playhead->setGeometry(int(std::lround(g.x(time) - 6)), 6, 12, height() - 12);
    m_playhead->raise();
    for (const QPointer<RecordingTimelinePill>& pill : m_pills) {
        if (pill)
            pill->raise();
    }
}

void RecordingTrimTimeline::rebuildPills()
{
    const RecordingEdits& edits = m_model.edits();
    const std::optional<RecordingTimeRange> selection = m_model.trimSelection();
    const bool trimming = m_model.tool() == RecordingEditTool::trim;
    // Rebuilt only when what they show changes, so that a pressed pill survives a repaint.
    QString key = QStringLiteral("%1|%2|%3|%4|%5").arg(trimming).arg(width()).arg(edits.duration).arg(edits.trim.start).arg(edits.trim.end);
    for (const RecordingTimeRange& cut : edits.cuts)
        key += QStringLiteral("|c%1-%2").arg(cut.start).arg(cut.end);
    if (selection)
        key += QStringLiteral("|s%1-%2").arg(selection->start).arg(selection->end);
    if (key == m_pillsKey)
        return;
    m_pillsKey = key;
    for (const QPointer<RecordingTimelinePill>& pill : m_pills)
        delete pill.data();
    m_pills.clear();
    if (!trimming)
        return;
    const RecordingTimelineGeometry g = geometry();
    const auto centreX = [&](double a, double b) { return g.duration > 0 ? (g.x(a) + g.x(b)) / 2 : 16.0; };
    const auto place = [&](RecordingTimelinePill* pill, double x) {
        const QSize size = pill->sizeHint();
        pill->setGeometry(int(std::lround(x - size.width() / 2.0)), int(std::lround(pillCentreY - size.height() / 2.0)),
                          size.width(), size.height());
        pill->show();
        m_pills.append(pill);
    };
    for (bool start : {true, false}) {
        const double t = start ? edits.trim.start : edits.trim.end;
        auto* pill = new RecordingTimelinePill(durationText(t), RecordingTimelinePill::Style::trim, this);
        pill->setAttribute(Qt::WA_TransparentForMouseEvents);
        place(pill, centreX(t, t));
    }
    for (const RecordingTimeRange& cut : edits.cuts) {
        if (!(cut.end > edits.trim.start && cut.start < edits.trim.end))
            continue;
        auto* pill = new RecordingTimelinePill(durationText(cut.end - cut.start) + tr(" cut"), RecordingTimelinePill::Style::restore, this);
        pill->setToolTip(tr("Bring this part back"));
        pill->setObjectName(QStringLiteral("screencast.review.restoreCut"));
        const double at = cut.start;
        connect(pill, &QAbstractButton::clicked, this, [this, at] { m_model.restoreCut(at); });
        place(pill, centreX(cut.start, cut.end));
    }
    if (selection) {
        auto* pill = new RecordingTimelinePill(tr("Cut ") + durationText(selection->end - selection->start),
                                               RecordingTimelinePill::Style::cut, this);
        pill->setToolTip(tr("Cut the selected part out (Delete)"));
        pill->setObjectName(QStringLiteral("screencast.review.cutSelection"));
        connect(pill, &QAbstractButton::clicked, this, [this] {
            if (const std::optional<RecordingTimeRange> now = m_model.trimSelection())
                m_model.cutSection(*now);
        });
        place(pill, centreX(selection->start, selection->end));
    }
}

void RecordingTrimTimeline::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window).darker(112));
    painter.fillRect(QRect(0, 0, width(), 1), palette().color(QPalette::Mid));
    paintRuler(painter);
    paintTrack(painter);
    if (m_model.tool() != RecordingEditTool::trim)
        return;
    const RecordingTimelineGeometry g = geometry();
    const RecordingTimeRange trim = m_model.edits().trim;
    const double left = g.duration > 0 ? g.x(trim.start) - handleWidth : 4;
    const double frameWidth = g.duration > 0 ? g.x(trim.end) - g.x(trim.start) + 2 * handleWidth : 24;
    const QPainterPath frame = trimFramePath(QRectF(left, trackTop, frameWidth, trackHeight));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 77));
    painter.drawPath(frame.translated(0, 1));
    painter.setBrush(trimYellow);
    painter.drawPath(frame);
}

void RecordingTrimTimeline::paintRuler(QPainter& painter)
{
    const RecordingTimelineGeometry g = geometry();
    const qreal ratio = devicePixelRatioF();
    const QColor ink = palette().color(QPalette::PlaceholderText);
    // The pills (the trim's edge times, the cuts) sit on the ruler: a label they would half cover
    // is left out.
    QList<QRectF> covered;
    QString key = QStringLiteral("%1|%2|%3|%4").arg(g.width).arg(g.duration).arg(ratio).arg(ink.rgba());
    for (const QPointer<RecordingTimelinePill>& pill : m_pills)
        if (pill) {
            covered.append(QRectF(pill->geometry()).adjusted(-4, 0, 4, 0));
            key += QStringLiteral("|%1,%2").arg(pill->x()).arg(pill->width());
        }
    if (key != m_rulerKey) {
        m_rulerKey = key;
        ++m_rulerDraws;
        m_ruler = QPixmap(QSize(std::max(width(), 1), int(rulerHeight)) * ratio);
        m_ruler.setDevicePixelRatio(ratio);
        m_ruler.fill(Qt::transparent);
        QPainter ruler(&m_ruler);
        ruler.setFont(timelineFont(10));
        const QFontMetrics metrics(ruler.font());
        m_rulerLabels.clear();
        for (const RecordingRulerTick& tick : timelineRulerTicks(g)) {
            if (!tick.major) {
                ruler.fillRect(QRectF(tick.x, rulerHeight - 4, 1, 4), withAlpha(ink, ink.alphaF() * 0.5));
                continue;
            }
            ruler.fillRect(QRectF(tick.x, rulerHeight - 9, 1, 9), ink);
            const QRectF place(tick.x + 4, rulerTop, tick.label ? metrics.horizontalAdvance(*tick.label) : 0, rulerHeight);
            if (tick.label && std::none_of(covered.begin(), covered.end(), [&](const QRectF& pill) { return pill.intersects(place); })) {
                m_rulerLabels.append({place, *tick.label});
                ruler.setPen(ink);
                ruler.drawText(QPointF(tick.x + 4, 5 + (metrics.ascent() - metrics.descent()) / 2.0), *tick.label);
            }
        }
    }
    painter.drawPixmap(QPointF(0, rulerTop), m_ruler);
}

void RecordingTrimTimeline::paintTrack(QPainter& painter)
{
    const RecordingTimelineGeometry g = geometry();
    const RecordingEdits& edits = m_model.edits();
    const QRectF track = trackRect();
    painter.save();
    QPainterPath clip;
    clip.addRoundedRect(track, 6, 6);
    painter.setClipPath(clip);
    painter.fillRect(track, Qt::black);
    const QList<QImage> strip = m_playback ? m_playback->filmstrip() : QList<QImage>();
    if (!strip.isEmpty()) {
        // The row is laid out once per width and strip, then drawn as one pixmap.
        const qreal ratio = devicePixelRatioF();
        QString key = QStringLiteral("%1|%2").arg(track.width()).arg(ratio);
        for (const QImage& image : strip)
            key += QLatin1Char('|') + QString::number(image.cacheKey());
        if (key != m_stripKey) {
            m_stripKey = key;
            m_strip = QPixmap((QSizeF(track.width(), trackHeight) * ratio).toSize());
            m_strip.setDevicePixelRatio(ratio);
            m_strip.fill(Qt::black);
            QPainter row(&m_strip);
            row.setRenderHint(QPainter::SmoothPixmapTransform);
            const int n = strip.size() < 2 ? 1 : int(strip.size());
            const double cell = track.width() / n;
            for (int i = 0; i < n; ++i) {
                const QRectF target(i * cell, 0, cell, trackHeight);
                const QImage& image = strip[i];
                // Fill the cell keeping the aspect, cut to it.
                const QSizeF filled = QSizeF(image.size()).scaled(target.size(), Qt::KeepAspectRatioByExpanding);
                row.save();
                row.setClipRect(target);
                row.drawImage(QRectF(target.center().x() - filled.width() / 2, target.center().y() - filled.height() / 2,
                                     filled.width(), filled.height()),
                              image);
                row.restore();
            }
        }
        painter.drawPixmap(track.topLeft(), m_strip);
    }
    const QColor shade(0, 0, 0, 158);
    if (g.duration > 0) {
        painter.fillRect(QRectF(track.left(), track.top(), g.x(edits.trim.start) - 16, trackHeight), shade);
        painter.fillRect(QRectF(g.x(edits.trim.end), track.top(), std::max(0.0, g.x(edits.duration) - g.x(edits.trim.end)), trackHeight),
                         shade);
    }
    for (const RecordingTimeRange& cut : edits.cuts) {
        const double x = g.duration > 0 ? g.x(cut.start) : 16;
        const double w = g.duration > 0 ? std::max(1.0, g.x(cut.end) - g.x(cut.start)) : 1;
        paintCutHatch(painter, QRectF(x, track.top(), w, trackHeight), devicePixelRatioF());
    }
    if (const std::optional<RecordingTimeRange> selection = m_model.trimSelection()) {
        const double x = g.duration > 0 ? g.x(selection->start) : 16;
        const double w = g.duration > 0 ? std::max(1.0, g.x(selection->end) - g.x(selection->start)) : 1;
        const QRectF r(x, track.top(), w, trackHeight);
        painter.fillRect(r, withAlpha(cutRed, 0.32));
        painter.setPen(QPen(cutRed, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(r.adjusted(1, 1, -1, -1));
    }
    painter.restore();
}

void RecordingTrimTimeline::mousePressEvent(QMouseEvent* event)
{
    const QPointF at = event->position();
    m_pressAt = at;
    m_gesture = Gesture::none;
    const bool trimming = m_model.tool() == RecordingEditTool::trim;
    const auto hits = [&](RecordingTrimHandle* handle) {
        return handle->isVisible() && QRectF(handle->geometry()).adjusted(-6, -6, 6, 6).contains(at);
    };
    if (trimming && hits(m_endHandle))
        m_gesture = Gesture::endHandle;
    else if (trimming && hits(m_startHandle))
        m_gesture = Gesture::startHandle;
    else if (trackRect().contains(at))
        m_gesture = trimming ? Gesture::select : Gesture::scrub;
    else if (QRectF(0, rulerTop, width(), rulerHeight).contains(at))
        m_gesture = Gesture::ruler;
    if (m_gesture == Gesture::scrub && m_playback)
        m_playback->seek(timelineTimeForX(geometry(), at.x()));
    event->accept();
}

void RecordingTrimTimeline::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF at = event->position();
    const RecordingTimelineGeometry g = geometry();
    switch (m_gesture) {
    case Gesture::startHandle:
    case Gesture::endHandle:
        dragHandle(m_gesture == Gesture::startHandle, at.x());
        break;
    case Gesture::select: {
        if (std::abs(at.x() - m_pressAt.x()) < clickSlop)
            break;
        if (!m_selectionStart)
            m_selectionStart = timelineTimeForX(g, m_pressAt.x());
        const double t = timelineTimeForX(g, at.x());
        if (m_model.canEdit()) {
            const double a = std::min(t, *m_selectionStart);
            const double b = std::max(t, *m_selectionStart);
            m_model.setTrimSelection(b > a ? std::optional<RecordingTimeRange>({a, b}) : std::nullopt);
        }
        break;
    }
    case Gesture::scrub:
        if (m_playback)
            m_playback->seek(timelineTimeForX(g, at.x()));
        break;
    default:
        break;
    }
}

void RecordingTrimTimeline::mouseReleaseEvent(QMouseEvent* event)
{
    const QPointF at = event->position();
    const Gesture gesture = std::exchange(m_gesture, Gesture::none);
    switch (gesture) {
    case Gesture::startHandle:
    case Gesture::endHandle:
        endHandleDrag(gesture == Gesture::startHandle);
        break;
    case Gesture::select:
        if (std::abs(at.x() - m_pressAt.x()) < clickSlop) {
            if (m_model.canEdit())
                m_model.setTrimSelection(std::nullopt);
            if (m_playback)
                m_playback->seek(timelineTimeForX(geometry(), at.x()));
        }
        m_selectionStart.reset();
        break;
    case Gesture::ruler:
        if (m_playback && std::abs(at.x() - m_pressAt.x()) < clickSlop)
            m_playback->seek(timelineTimeForX(geometry(), at.x()));
        break;
    default:
        break;
    }
}

void RecordingTrimTimeline::dragHandle(bool start, double x)
{
    m_model.beginEditDrag();
    const double t = timelineTimeForX(geometry(), x);
    if (m_model.canEdit() && m_model.editsBeforeDrag()) {
        RecordingEdits edits = m_model.edits();
        const RecordingTimeRange trim = edits.trim;
        const bool accepted = start ? edits.setTrim(std::min(t, trim.end), trim.end) : edits.setTrim(trim.start, std::max(t, trim.start));
        if (accepted && edits != m_model.edits())
            m_model.setEditsInPlace(edits);
    }
    if (m_playback) {
        const RecordingTimeRange trim = m_model.edits().trim;
        m_playback->requestPreviewFrame(start ? trim.start : trim.end);
    }
}

void RecordingTrimTimeline::endHandleDrag(bool start)
{
    m_model.finishEditDrag();
    if (!m_playback)
        return;
    m_playback->dropPreview();
    const RecordingTimeRange trim = m_model.edits().trim;
    if (!start && trim.end - 0.05 > trim.start)
        m_playback->seek(trim.end - 0.05);
    else
        m_playback->seek(trim.start);
}

} // namespace vl::recording
