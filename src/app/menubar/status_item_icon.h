#pragma once

// The picture of the status item. A tray icon is one image, so what a menu-bar button shows beside and
// on itself is painted into it: the application's icon (14 high), one blank and the
// title a busy capability publishes (its elapsed time, say), and the 7 x 7 red attention dot at
// the icon's trailing edge. Without a title the picture is square.
#include <QColor>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QRectF>
#include <QString>

#include <optional>

namespace vl::app {

struct StatusItemIcon {
    static constexpr int height = 22;
    static constexpr double dotSize = 7;

    QImage mascot;                // none: a drawn stand-in
    std::optional<QString> title; // drawn after one blank
    bool showsAttentionDot = false;
    QColor textColor = Qt::black;

    // Where the application's icon lies.
    QRectF imageRect() const;
    // The picture's logical size: square without a title.
    QSizeF size() const;
    // x = the smaller of the image's and the picture's trailing edges, less 6; y = 1; 7 x 7.
    QRectF dotRect() const;
    // Painted at the device pixel ratio given.
    QImage render(qreal devicePixelRatio = 1.0) const;

    static QFont titleFont();
    // The application's icon for its windows (the About box, the onboarding's welcome, window
    // lists) while the desktop has none installed for it: the stand-in, tile-filling, in the
    // system blue, from 16 to 256 pixels.
    static QIcon applicationIcon();
    // The text drawn after the icon: one blank and the title.
    QString titleText() const { return title ? QStringLiteral(" ") + *title : QString(); }
};

} // namespace vl::app
