#pragma once

// The windows of live drawing: per recorded display an ink panel, whose canvas paints the marks and
// takes the pointer while drawing is on, and a border panel that frames the display's work area in
// yellow while drawing is on. The layer keeps the panels in step with the recorded displays,
// repaints only what a change touched, and reports the ink panels' window numbers so that the take
// keeps them (and the marks) in its video. Without a compositor each ink panel is cut to its marks
// (the border to its frame) and drawing takes the pointer by a grab. Main thread only.
#include "recording/control/recording_drawing.h"

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QRegion>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>

namespace vl::platform {
class OverlayWindowSystem;
}

namespace vl::recording {

// A display drawn on: its number and its frame and work area in global y-up points.
struct RecordingOverlayDisplay {
    quint32 id = 0;
    QRectF frame;
    QRectF visibleFrame;
    friend bool operator==(const RecordingOverlayDisplay&, const RecordingOverlayDisplay&) = default;
};

// What a canvas asks and tells: the marks to paint now, and the pointer's press, drag and release in
// the canvas's points (origin top-left of its display).
class RecordingDrawingCanvasDelegate {
public:
    virtual ~RecordingDrawingCanvasDelegate() = default;
    virtual QList<RecordingVisibleMark> visibleMarks(quint32 display) = 0;
    virtual void beginMark(quint32 display, QPointF point) = 0;
    virtual void extendMark(quint32 display, QPointF point) = 0;
    virtual void finishMark(quint32 display, QPointF point) = 0;
};

class RecordingDrawingCanvas final : public QWidget {
    Q_OBJECT
public:
    explicit RecordingDrawingCanvas(quint32 display, QWidget* parent = nullptr);
    quint32 display() const { return m_display; }
    void setDelegate(RecordingDrawingCanvasDelegate* delegate) { m_delegate = delegate; }
    // Marks painted in the last paint (for the cut without a compositor and for tests).
    int paintedMarks() const { return m_paintedMarks; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    quint32 m_display;
    RecordingDrawingCanvasDelegate* m_delegate = nullptr;
    int m_paintedMarks = 0;
};

class RecordingDrawingLayer final : public QObject {
    Q_OBJECT
public:
    struct Options {
        // Global y-up frames to Qt's top-left screen pixels.
        std::function<QRect(const QRectF&)> toScreen;
        // Makes panels overlays (click-through, on every workspace, cut without a compositor); none
        // keeps plain Qt flags.
        platform::OverlayWindowSystem* windows = nullptr;
        // False: panels are made and kept but never shown.
        bool ordersWindowsIn = true;
    };

    explicit RecordingDrawingLayer(Options options, QObject* parent = nullptr);
    ~RecordingDrawingLayer() override;

    void setDelegate(RecordingDrawingCanvasDelegate* delegate);
    // Called with the ink panels' window numbers whenever that list changes.
    std::function<void(const QList<quint32>&)> onWindowsChange;

    void setDisplays(const QList<RecordingOverlayDisplay>& displays);
    void setDrawing(bool drawing);
    void closeWindows();
    // A compositing manager came or went (DesktopCompositing, to which the layer listens): panels
    // whose translucency no longer fits are made again, with the marks and the drawing state.
    void compositingChanged();
    // Marks a part of a display's canvas (the whole canvas for none) for repainting; nothing for a
    // display without a panel or a part outside the canvas.
    void invalidate(const std::optional<QRectF>& rect, quint32 display);
    // Repaints what is marked now.
    void displayIfNeeded();
    QList<quint32> inkWindowNumbers() const;

    bool isDrawing() const { return m_isDrawing; }
    const QList<RecordingOverlayDisplay>& displays() const { return m_displays; }
    RecordingDrawingCanvas* ink(quint32 display) const;
    QWidget* border(quint32 display) const;
    // The canvas's size of a display (for clipping), empty without a panel.
    QRectF canvasBounds(quint32 display) const;

private:
    void report();
    void cut(RecordingDrawingCanvas& canvas);

    Options m_options;
    RecordingDrawingCanvasDelegate* m_delegate = nullptr;
    QList<quint32> m_reported;
    qsizetype m_unnumbered = 0;
    bool m_isDrawing = false;
    QList<RecordingOverlayDisplay> m_displays;
    std::map<quint32, QPointer<RecordingDrawingCanvas>> m_ink;
    std::map<quint32, QPointer<QWidget>> m_borders;
    // What invalidate() marked since the last displayIfNeeded(), per display.
    std::map<quint32, QRegion> m_dirty;
};

} // namespace vl::recording
