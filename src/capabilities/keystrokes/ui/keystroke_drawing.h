#pragma once

// The colours, fonts and soft shadows shared by the key display's views.
#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QRectF>
#include <QString>

class QPainter;

namespace vl::keystrokes::drawing {

QColor ink();      // key labels, action names
QColor lavender(); // action-name capsule, click ring
QColor keyFace();  // the top face of a key cap
QColor keyEdge();  // the one-pixel border of a key cap
QColor keySide();  // the visible lower side of a key cap

// The system font at `pixelSize` and `weight`.
QFont systemFont(double pixelSize, QFont::Weight weight);
double textWidth(const QFont& font, const QString& text);

// A rounded rectangle whose corners follow a continuous curve; a capsule when `radius` is half
// the height.
QPainterPath roundedShape(const QRectF& rect, double radius);
QPainterPath capsule(const QRectF& rect);

// A blurred shadow of `shape` in black at `opacity`, spread over `radius` and moved by `offset`:
// rings of falling opacity around the shape, drawn behind it.
void paintShadow(QPainter& painter, const QPainterPath& shape, double radius, QPointF offset, double opacity);

// While one that leaves shadows out lives, paintShadow draws nothing: a window the desktop cannot
// show translucent is cut to its drawing, and a shadow there would be a dark band. Main thread.
class ShadowsLeftOut {
public:
    explicit ShadowsLeftOut(bool leftOut);
    ~ShadowsLeftOut();
    ShadowsLeftOut(const ShadowsLeftOut&) = delete;
    ShadowsLeftOut& operator=(const ShadowsLeftOut&) = delete;

private:
    bool m_before;
};

} // namespace vl::keystrokes::drawing
