#include "recording/control/views/recording_drawing_layer.h"

#include "platform/overlay/desktop_compositing.h"
#include "platform/overlay/overlay_window_system.h"
#include "support/log.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWindow>

#include <algorithm>

namespace vl::recording {

namespace {

constexpr Qt::WindowFlags drawingPanelFlags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                                              | Qt::X11BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus
                                              | Qt::NoDropShadowWindowHint;

// The yellow frame of a display's work area while drawing is on.
class RecordingDrawingBorder final : public QWidget {
public:
    RecordingDrawingBorder()
    {
        setObjectName(QStringLiteral("screencastDrawingBorder"));
        setAccessibleName(QString());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The line's outer edge lies on the panel's edge.
        painter.setPen(QPen(QColor(255, 204, 0, int(0.8 * 255)), 4, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(rect()).adjusted(2, 2, -2, -2));
    }
};

// The border shows nothing but its line, so it is cut to it with or without a compositor. The
// video leaves the border out, and what a left-out window covers is composed again from every
// other window for each frame: an uncut border (a translucent one under a compositor) cost a
// whole screen of that for every frame while drawing was on.
void cutToItsLine(QWidget& frame)
{
    frame.setMask(QRegion(frame.rect()).subtracted(frame.rect().adjusted(4, 4, -4, -4)));
}

void preparePanel(QWidget& panel, platform::OverlayWindowSystem* windows)
{
    if (windows) {
        windows->prepare(panel);
        return;
    }
    platform::prepareOverlayFlags(panel, platform::desktopComposites());
}

} // namespace

RecordingDrawingCanvas::RecordingDrawingCanvas(quint32 display, QWidget* parent)
    : QWidget(parent, drawingPanelFlags)
    , m_display(display)
{
    setObjectName(QStringLiteral("screencastDrawing"));
    setAccessibleName(QStringLiteral("Drawing while recording"));
    setMouseTracking(false);
}

void RecordingDrawingCanvas::paintEvent(QPaintEvent* event)
{
    m_paintedMarks = 0;
    if (!m_delegate)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!platform::isTranslucentOverlay(*this) && testAttribute(Qt::WA_TranslucentBackground)) {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(event->rect(), Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    const QRectF dirty(event->rect());
    for (const RecordingVisibleMark& visible : m_delegate->visibleMarks(m_display)) {
        if (!visible.mark.bounds().intersects(dirty))
            continue;
        visible.mark.draw(painter, visible.opacity);
        ++m_paintedMarks;
    }
}

void RecordingDrawingCanvas::mousePressEvent(QMouseEvent* event)
{
    if (m_delegate && event->button() == Qt::LeftButton)
        m_delegate->beginMark(m_display, event->position());
}

void RecordingDrawingCanvas::mouseMoveEvent(QMouseEvent* event)
{
    if (m_delegate && (event->buttons() & Qt::LeftButton))
        m_delegate->extendMark(m_display, event->position());
}

void RecordingDrawingCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_delegate && event->button() == Qt::LeftButton)
        m_delegate->finishMark(m_display, event->position());
}

RecordingDrawingLayer::RecordingDrawingLayer(Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    connect(&platform::DesktopCompositing::shared(), &platform::DesktopCompositing::changed, this,
            [this] { compositingChanged(); });
}

RecordingDrawingLayer::~RecordingDrawingLayer()
{
    for (auto& [id, panel] : m_ink)
        delete panel.data();
    for (auto& [id, panel] : m_borders)
        delete panel.data();
}

void RecordingDrawingLayer::setDelegate(RecordingDrawingCanvasDelegate* delegate)
{
    m_delegate = delegate;
    for (auto& [id, panel] : m_ink)
        if (panel)
            panel->setDelegate(delegate);
}

RecordingDrawingCanvas* RecordingDrawingLayer::ink(quint32 display) const
{
    const auto found = m_ink.find(display);
    return found == m_ink.end() ? nullptr : found->second.data();
}

QWidget* RecordingDrawingLayer::border(quint32 display) const
{
    const auto found = m_borders.find(display);
    return found == m_borders.end() ? nullptr : found->second.data();
}

QRectF RecordingDrawingLayer::canvasBounds(quint32 display) const
{
    const RecordingDrawingCanvas* canvas = ink(display);
    return canvas ? QRectF(QPointF(0, 0), QSizeF(canvas->size())) : QRectF();
}

void RecordingDrawingLayer::setDisplays(const QList<RecordingOverlayDisplay>& displays)
{
    QSet<quint32> wanted;
    for (const auto& display : displays)
        wanted.insert(display.id);
    for (auto it = m_ink.begin(); it != m_ink.end();) {
        if (wanted.contains(it->first)) {
            ++it;
            continue;
        }
        if (it->second) {
            m_options.windows ? m_options.windows->setTakesPointer(*it->second, false) : void();
            it->second->hide();
            it->second->deleteLater();
        }
        if (QWidget* frame = border(it->first)) {
            frame->hide();
            frame->deleteLater();
        }
        m_borders.erase(it->first);
        it = m_ink.erase(it);
    }
    for (const auto& display : displays) {
        const QRect inkFrame = m_options.toScreen(display.frame);
        const QRect borderFrame = m_options.toScreen(display.visibleFrame);
        if (RecordingDrawingCanvas* canvas = ink(display.id)) {
            if (canvas->geometry() != inkFrame)
                canvas->setGeometry(inkFrame);
            if (QWidget* frame = border(display.id); frame && frame->geometry() != borderFrame) {
                frame->setGeometry(borderFrame);
                cutToItsLine(*frame);
            }
            continue;
        }
        auto* canvas = new RecordingDrawingCanvas(display.id);
        preparePanel(*canvas, m_options.windows);
        canvas->setGeometry(inkFrame);
        canvas->setDelegate(m_delegate);
        auto* frame = new RecordingDrawingBorder;
        preparePanel(*frame, m_options.windows);
        frame->setGeometry(borderFrame);
        cutToItsLine(*frame);
        m_ink[display.id] = canvas;
        m_borders[display.id] = frame;
        platform::setOpaqueShape(*canvas, QRegion());
        if (m_options.ordersWindowsIn) {
            m_options.windows ? m_options.windows->orderFront(*canvas) : canvas->show();
            if (m_isDrawing)
                m_options.windows ? m_options.windows->orderFront(*frame) : frame->show();
        }
        if (m_isDrawing)
            m_options.windows ? m_options.windows->setTakesPointer(*canvas, true)
                              : platform::setOverlayTakesPointer(*canvas, true);
        cut(*canvas);
    }
    m_displays = displays;
    report();
}

void RecordingDrawingLayer::setDrawing(bool drawing)
{
    m_isDrawing = drawing;
    bool first = true;
    for (const auto& display : m_displays) {
        RecordingDrawingCanvas* canvas = ink(display.id);
        if (!canvas)
            continue;
        // One window can hold the pointer grab: the first display's panel.
        const bool takes = drawing && (first || platform::isTranslucentOverlay(*canvas));
        first = false;
        if (m_options.windows)
            m_options.windows->setTakesPointer(*canvas, takes);
        else
            platform::setOverlayTakesPointer(*canvas, takes);
        if (QWidget* frame = border(display.id); frame && m_options.ordersWindowsIn) {
            if (drawing)
                m_options.windows ? m_options.windows->orderFront(*frame) : frame->show();
            else
                frame->hide();
        }
    }
    // A border is never a drawing window of the video; a hidden one is simply not there.
    for (auto& [id, frame] : m_borders)
        if (frame)
            frame->setProperty("vlDrawingShown", drawing);
    report();
}

void RecordingDrawingLayer::closeWindows()
{
    setDrawing(false);
    for (auto& [id, panel] : m_ink)
        if (panel) {
            panel->hide();
            panel->deleteLater();
        }
    for (auto& [id, panel] : m_borders)
        if (panel) {
            panel->hide();
            panel->deleteLater();
        }
    m_ink.clear();
    m_borders.clear();
    m_displays.clear();
    report();
}

void RecordingDrawingLayer::compositingChanged()
{
    const bool translucent = m_options.windows ? m_options.windows->hasCompositor() : platform::desktopComposites();
    const bool unfit = std::any_of(m_ink.begin(), m_ink.end(), [translucent](const auto& entry) {
        return entry.second && platform::isTranslucentOverlay(*entry.second) != translucent;
    });
    if (!unfit)
        return;
    // Full-screen panels keep the visual they were made with: translucent ones show black over the
    // whole display once the manager goes; opaque ones, cut to their marks, lose the marks' soft
    // edges and fading once one comes. Every panel is made again, drawing as before; the old ones
    // go once the new ones show, so that the marks stay on screen and in the take.
    std::map<quint32, QPointer<RecordingDrawingCanvas>> oldInk;
    std::map<quint32, QPointer<QWidget>> oldBorders;
    oldInk.swap(m_ink);
    oldBorders.swap(m_borders);
    const bool drawing = m_isDrawing;
    for (auto& [id, canvas] : oldInk)
        if (canvas)
            m_options.windows ? m_options.windows->setTakesPointer(*canvas, false)
                              : platform::setOverlayTakesPointer(*canvas, false);
    m_isDrawing = false;
    const QList<RecordingOverlayDisplay> displays = m_displays;
    setDisplays(displays);
    setDrawing(drawing);
    for (auto& [id, frame] : oldBorders)
        if (frame) {
            frame->hide();
            frame->deleteLater();
        }
    for (auto& [id, canvas] : oldInk)
        if (canvas) {
            canvas->hide();
            canvas->deleteLater();
        }
}

void RecordingDrawingLayer::invalidate(const std::optional<QRectF>& rect, quint32 display)
{
    RecordingDrawingCanvas* canvas = ink(display);
    if (!canvas)
        return;
    const QRectF bounds = canvasBounds(display);
    const QRectF area = rect ? rect->intersected(bounds) : bounds;
    if (area.isNull() || area.isEmpty())
        return;
    canvas->update(area.toAlignedRect());
    m_dirty[display] += area.toAlignedRect();
    if (!platform::isTranslucentOverlay(*canvas)) {
        // Only the changed part is measured again: a pen point costs its few pixels.
        QRegion shape = canvas->property("vlInkShape").value<QRegion>();
        const QRect part = area.toAlignedRect();
        QImage piece(part.size(), QImage::Format_ARGB32_Premultiplied);
        piece.fill(Qt::transparent);
        if (m_delegate) {
            QPainter painter(&piece);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.translate(-part.topLeft());
            for (const RecordingVisibleMark& visible : m_delegate->visibleMarks(display))
                if (visible.mark.bounds().intersects(QRectF(part)))
                    visible.mark.draw(painter, visible.opacity);
        }
        shape = shape.subtracted(part).united(platform::opaqueRegion(piece).translated(part.topLeft()));
        canvas->setProperty("vlInkShape", QVariant::fromValue(shape));
        platform::setOpaqueShape(*canvas, shape);
    }
}

void RecordingDrawingLayer::cut(RecordingDrawingCanvas& canvas)
{
    if (platform::isTranslucentOverlay(canvas))
        return;
    canvas.setProperty("vlInkShape", QVariant::fromValue(QRegion()));
    invalidate(std::nullopt, canvas.display());
}

void RecordingDrawingLayer::displayIfNeeded()
{
    for (auto& [id, dirty] : m_dirty)
        if (RecordingDrawingCanvas* canvas = ink(id); canvas && !dirty.isEmpty())
            canvas->repaint(dirty);
    m_dirty.clear();
}

QList<quint32> RecordingDrawingLayer::inkWindowNumbers() const
{
    QList<quint32> numbers;
    for (const auto& display : m_displays) {
        RecordingDrawingCanvas* canvas = ink(display.id);
        if (!canvas || !canvas->testAttribute(Qt::WA_WState_Created))
            continue;
        const quint64 number = quint64(canvas->effectiveWinId());
        if (number >= 1 && number <= 0xFFFFFFFFull)
            numbers.append(quint32(number));
    }
    return numbers;
}

void RecordingDrawingLayer::report()
{
    const QList<quint32> numbers = inkWindowNumbers();
    qsizetype withPanel = 0;
    for (const auto& display : m_displays)
        if (ink(display.id))
            ++withPanel;
    const qsizetype unnumbered = withPanel - numbers.size();
    if (unnumbered != m_unnumbered) {
        m_unnumbered = unnumbered;
        if (unnumbered > 0 && m_options.ordersWindowsIn)
            support::Log(QStringLiteral("screencast"))
                .error(QStringLiteral("screencast drawing window has no number count=%1 displays=%2")
                           .arg(unnumbered)
                           .arg(m_displays.size()));
    }
    if (numbers != m_reported) {
        m_reported = numbers;
        if (onWindowsChange)
            onWindowsChange(numbers);
    }
}

} // namespace vl::recording
