#pragma once

// What one take records: a whole display, one window (followed wherever it lies), an area of one
// display (in that display's own points, from its top-left corner), or every display.
#include <QRectF>
#include <QString>

namespace vl::recording {

struct RecordingTarget {
    enum class Kind { display, window, area, everyDisplay };

    Kind kind = Kind::everyDisplay;
    // display and area: the display identifier.
    quint32 display = 0;
    // window: the window number.
    quint32 window = 0;
    // area: display-local points.
    QRectF rect;

    static RecordingTarget forDisplay(quint32 display) { return {Kind::display, display, 0, {}}; }
    static RecordingTarget forWindow(quint32 window) { return {Kind::window, 0, window, {}}; }
    static RecordingTarget forArea(quint32 display, QRectF rect) { return {Kind::area, display, 0, rect}; }
    static RecordingTarget forEveryDisplay() { return {}; }

    // Same case and same payload; fields that do not belong to the case are not compared.
    friend bool operator==(const RecordingTarget& a, const RecordingTarget& b);
};

// "display", "window", "area", "everyDisplay": the word in meta.json and in log lines.
QString caseWord(const RecordingTarget& target);

} // namespace vl::recording
