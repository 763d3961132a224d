#pragma once

// What the overlay panels draw, in the terms of drawing alone: the lines (shortcuts and typing
// runs) oldest first, the click marks, how and where to draw them, and the screens they may stand
// on. The key display's content is turned into this by the presenter; the views know nothing else.
//
// Every rectangle and point is in desktop coordinates: the origin at the top left of the primary
// screen, y growing downwards, as Qt and X11 give them.
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <optional>
#include <set>
#include <vector>

namespace vl::keystrokes {

enum class OverlayStyle { keycaps, bezel };
enum class OverlayPosition { bottomLeft, bottomCenter, bottomRight };
enum class OverlaySize { small, medium, large };

struct OverlayLine {
    int id = 0;
    // The caps of a shortcut ({"Ctrl", "Shift", "K"}), or the one cap of a typing run.
    QStringList keycaps;
    // The caps joined ("Ctrl+Shift+K"), or the typed text.
    QString text;
    std::optional<QString> name;
    int count = 1;
    bool isTyping = false;

    friend bool operator==(const OverlayLine&, const OverlayLine&) = default;
};

struct OverlayClick {
    int id = 0;
    QPointF location;

    friend bool operator==(const OverlayClick&, const OverlayClick&) = default;
};

struct OverlayScreen {
    quint32 display = 0;
    QRectF frame;
    QRectF visibleFrame;

    friend bool operator==(const OverlayScreen&, const OverlayScreen&) = default;
};

struct OverlayContent {
    OverlayStyle style = OverlayStyle::keycaps;
    OverlayPosition position = OverlayPosition::bottomCenter;
    OverlaySize size = OverlaySize::medium;
    // None: every display.
    std::optional<std::set<quint32>> displays;
    // A desktop rectangle to place the lines against (a recording's area).
    std::optional<QRectF> anchor;
    // Oldest first.
    std::vector<OverlayLine> lines;
    std::vector<OverlayClick> clicks;
    // The display under the pointer at the last shown key press.
    std::optional<quint32> pointerDisplay;
    bool keepsWindowsOnScreen = false;

    friend bool operator==(const OverlayContent&, const OverlayContent&) = default;
};

} // namespace vl::keystrokes
