#pragma once

// Shared by the view tests: light and dark palettes, and writing a widget's picture where the
// build keeps its screenshots.
#include <QPalette>
#include <QString>

class QWidget;

namespace vl::quicksearch::test {

QPalette lightPalette();
QPalette darkPalette();
// Grabs the widget into build/screenshots/<name>.png; returns the file path.
QString writeScreenshot(QWidget& widget, const QString& name);

} // namespace vl::quicksearch::test
