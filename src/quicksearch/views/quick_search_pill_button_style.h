#pragma once

// The capsule look of every action button in the panel, applied to any button (also one made
// elsewhere, such as the Clear All button): the label on the surface colour in a capsule with a
// hairline border and a drop shadow; secondary text, primary while hovered or pressed (red for a
// destructive button), 0.8 opacity while pressed and 0.45 when disabled.
#include <QObject>
#include <QString>

class QAbstractButton;
class QPainter;
class QPalette;
class QRectF;

namespace vl::quicksearch {

struct QuickSearchPillButtonStyle {
    enum class Size { regular, compact };

    Size size = Size::regular;
    bool showsIcon = false;
    bool isCircular = false;

    // Height (and width of a circular pill), horizontal padding, font size.
    int height() const { return size == Size::regular ? 38 : 30; }
    int horizontalPadding() const { return size == Size::regular ? 16 : 13; }
    int fontSize() const { return size == Size::regular ? 14 : 13; }

    // Styles the button: fixed height, width from its label, painting and hover handled here. The
    // icon is the button's "systemImage" property (a symbol name) or its own icon.
    void apply(QAbstractButton& button) const;
    // Marks the button destructive: it turns red, not primary, when hovered or pressed.
    static void setDestructive(QAbstractButton& button, bool destructive);
    static bool isDestructive(const QAbstractButton& button);
    // The style a button carries; none when no pill style was applied.
    static const QuickSearchPillButtonStyle* of(const QAbstractButton& button);

    // The opacity and text colour the pill draws with in a state.
    static qreal opacity(bool enabled, bool pressed);
    enum class Foreground { secondary, primary, destructive };
    static Foreground foreground(bool enabled, bool hovered, bool pressed, bool destructive);
};

} // namespace vl::quicksearch
