#pragma once

// The panel's shared colours, fonts and capsule shape. Every colour is resolved against the palette
// it is drawn with, so a view recolours when the application switches between light and dark:
// dark when the palette's window colour is dark.
#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QPalette>
#include <QRectF>

class QPainter;

namespace vl::quicksearch {

class QuickSearchStyle {
public:
    QuickSearchStyle() = delete;

    static bool isDark(const QPalette& palette);
    // Grey 0.075 dark, 0.93 light: the panel and other floating panels of the application.
    static QColor background(const QPalette& palette);
    // The primary colour at 10 %: the panel's border, dividers, the pill's border.
    static QColor hairline(const QPalette& palette) { return primary(palette, 0.10); }
    // The primary colour at 8 %: the selected row's and the selected tab's fill.
    static QColor selectionFill(const QPalette& palette) { return primary(palette, 0.08); }
    // The primary colour at 5 %: keycaps and filter chips.
    static QColor keycapFill(const QPalette& palette) { return primary(palette, 0.05); }
    // The primary colour at 16 %: keycap borders, the hovered row's outline, filter chips.
    static QColor outline(const QPalette& palette) { return primary(palette, 0.16); }
    // White light, grey 0.09 dark: the pill's fill.
    static QColor surface(const QPalette& palette);
    // Text: primary (black light, white dark), secondary (50 %), and the destructive red.
    static QColor primary(const QPalette& palette, qreal opacity = 1.0);
    static QColor secondary(const QPalette& palette) { return primary(palette, 0.5); }
    static QColor destructive(const QPalette& palette);

    // The system font at a size in points and a weight.
    static QFont font(qreal pointSize, QFont::Weight weight = QFont::Normal);
    // A capsule (fully rounded ends) filling the rectangle.
    static QPainterPath capsule(const QRectF& rect);
    static QPainterPath roundedRect(const QRectF& rect, qreal radius);

    // The pill look: `surface` in a capsule, a 1-point hairline border and a soft drop shadow.
    static void paintOutlinedCapsule(QPainter& painter, const QRectF& rect, const QPalette& palette);
    // A 1-point border inside the shape.
    static void strokeInside(QPainter& painter, const QRectF& rect, qreal radius, const QColor& color);
};

} // namespace vl::quicksearch
