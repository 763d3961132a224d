#pragma once

// The editor's drawing surface: the image fitted into the view (never above 200 %), drags that
// become marks, clicks with the text tool that open a text field, and the preview of a pixelate
// drag as a dashed grey rectangle (pixelating only when the mark is added).
#include "capabilities/screengrabs/editor/screenshot_annotation_renderer.h"

#include <QPointer>
#include <QWidget>

#include <optional>

#include <QLineEdit>

namespace vl::screengrabs {

class ScreenshotEditorModel;

class ScreenshotEditorCanvas final : public QWidget {
    Q_OBJECT
public:
    static constexpr double fontSize = 24;

    ScreenshotEditorCanvas(const ScreenshotRenderSource& source, ScreenshotEditorModel& model,
                           ScreenshotAnnotationRenderer& renderer, QWidget* parent = nullptr);

    // Where the image is shown, in the canvas.
    QRectF imageRect() const;
    double scale() const;
    // A canvas point as an image point, clamped to the image.
    QPointF imagePoint(QPointF canvasPoint) const;
    // An image point in the canvas.
    QPointF canvasPoint(QPointF imagePoint) const;

    // An open text becomes a mark (a blank one is dropped by the model).
    void commitText();
    // Closes the text field without keeping its text.
    void endText();
    QLineEdit* textField() const { return m_textField; }
    const std::optional<ScreenshotAnnotation>& inProgress() const { return m_inProgress; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void beginText(QPointF imagePoint);

    const ScreenshotRenderSource& m_source;
    ScreenshotEditorModel& m_model;
    ScreenshotAnnotationRenderer& m_renderer;
    std::optional<ScreenshotAnnotation> m_inProgress;
    std::optional<QPointF> m_dragStart;
    QPointer<QLineEdit> m_textField;
    std::optional<QPointF> m_textOrigin;
};

} // namespace vl::screengrabs
