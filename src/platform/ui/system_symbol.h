#pragma once

// Views name their icons by system symbol names ("gearshape", "puzzlepiece.extension",
// "doc.on.clipboard", ...). This is the one table that maps them to freedesktop icon theme names,
// and the one place that draws them: from the icon theme when it has one of the names, else with
// a small drawing of our own, so a view never shows an empty square.
//
// Symbols are monochrome: pixmap() and paint() draw the symbol in one colour (theme icons are
// tinted, which suits the "-symbolic" icons the table prefers). Main thread only (QIcon, QPixmap).
#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>

class QPainter;

namespace vl::platform {

class SystemSymbol {
public:
    SystemSymbol() = delete;

    // The theme names for a symbol, most fitting first; empty for a symbol the table lacks.
    static QStringList themeNames(const QString& symbolName);
    // Every symbol name of the table, sorted.
    static QStringList knownSymbols();

    // The first of the symbol's theme names that the current icon theme has; empty when none.
    // When the application set no icon theme, "Adwaita" (when installed) is used.
    static QString resolvedThemeName(const QString& symbolName);
    // Whether the symbol will be drawn by our own drawing rather than from the theme.
    static bool usesDrawnFallback(const QString& symbolName) { return resolvedThemeName(symbolName).isEmpty(); }

    // The symbol in one colour, `size` logical pixels square, at the device pixel ratio given.
    static QPixmap pixmap(const QString& symbolName, int size, const QColor& color, qreal devicePixelRatio = 1.0);
    // An icon (for buttons and menus) drawn in `color` at 16, 24, 32 and 48 pixels. Nothing is
    // looked up or drawn until the icon is first painted or asked for a picture: a menu built but
    // not shown (the tray's, at start) loads no icon theme nor its SVG renderer.
    static QIcon icon(const QString& symbolName, const QColor& color);
    // Draws the symbol in `color`, fitted into `rect` and centred.
    static void paint(QPainter& painter, const QRectF& rect, const QString& symbolName, const QColor& color);
    // Our own drawing of a symbol, whatever the theme has: the shapes known here (chevrons, arrows,
    // circled marks, magnifying glass, gear, ...), otherwise a rounded square with the symbol's
    // first letter.
    static void paintDrawn(QPainter& painter, const QRectF& rect, const QString& symbolName, const QColor& color);
};

} // namespace vl::platform
