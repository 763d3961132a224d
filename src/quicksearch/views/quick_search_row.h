#pragma once

// One row of a list-shaped tab: a 52 × 38 leading well and a content area, 14 apart, 16 in from
// the sides and 8 above and below (54 high). Rows are painted, not built from widgets, so that a
// list of hundreds of them redraws within a frame; QuickSearchRowPainter is the one drawing of a
// row, used by the list's delegate and by the single-row widget.
#include <QColor>
#include <QIcon>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

class QPainter;
class QPalette;

namespace vl::quicksearch {

// What the well shows: a symbol on a tinted plate, an application or file icon (32 × 32), an
// emoji (24 points), a picture filling the well, or nothing.
struct QuickSearchRowWell {
    enum class Kind { none, symbol, appIcon, emoji, picture };
    Kind kind = Kind::none;
    QString systemImage;
    QColor tint; // invalid: the secondary colour
    QIcon image;
    QString glyph;

    static QuickSearchRowWell symbol(const QString& systemImage, const QColor& tint = {})
    {
        return {Kind::symbol, systemImage, tint, {}, {}};
    }
    static QuickSearchRowWell appIcon(const QIcon& image) { return {Kind::appIcon, {}, {}, image, {}}; }
    static QuickSearchRowWell emoji(const QString& glyph) { return {Kind::emoji, {}, {}, {}, glyph}; }
    static QuickSearchRowWell picture(const QIcon& image) { return {Kind::picture, {}, {}, image, {}}; }
};

// The content of a stock row, left to right: the name (15 medium), a secondary detail (14), a
// secondary note, a chip, then after a flexible space the keycaps of a shortcut and a secondary
// kind label at the trailing end.
struct QuickSearchRowData {
    QString id;
    QuickSearchRowWell well;
    QString title;
    QString detail;
    QString note;
    QString chip;
    QString shortcut;
    QString kindLabel;
    // Accessibility: the label (the title when empty), the hint, the identifier; the tooltip.
    QString accessibleName;
    QString accessibleHint;
    QString accessibleIdentifier;
    QString toolTip;

    QString spokenName() const { return accessibleName.isEmpty() ? title : accessibleName; }
};

class QuickSearchRowPainter {
public:
    QuickSearchRowPainter() = delete;

    static constexpr int wellWidth = 52;
    static constexpr int wellHeight = 38;
    static constexpr int horizontalPadding = 16;
    static constexpr int verticalPadding = 8;
    static constexpr int spacing = 14;
    static constexpr int rowHeight = wellHeight + 2 * verticalPadding; // 54

    // The parts of a row drawn in `row` (the whole padded row).
    static QRect wellRect(const QRect& row);
    static QRect contentRect(const QRect& row);

    // The selected fill and hover outline behind a row: radius 8, inset 6 at the sides.
    static void paintBackground(QPainter& painter, const QRect& row, const QPalette& palette, bool selected,
                                bool hoverOutline);
    static void paintWell(QPainter& painter, const QRect& well, const QuickSearchRowWell& content,
                          const QPalette& palette);
    static void paintContent(QPainter& painter, const QRect& content, const QuickSearchRowData& data,
                             const QPalette& palette);
    // Well and content; the background is the list's.
    static void paint(QPainter& painter, const QRect& row, const QuickSearchRowData& data, const QPalette& palette);
    // The keycap texts the row shows for its shortcut.
    static QStringList keycaps(const QuickSearchRowData& data);
};

// A single row as a widget, for places that show one row outside a list.
class QuickSearchRow final : public QWidget {
    Q_OBJECT
public:
    explicit QuickSearchRow(QuickSearchRowData data, QWidget* parent = nullptr);

    const QuickSearchRowData& data() const { return m_data; }
    void setSelected(bool selected);
    QSize sizeHint() const override { return {400, QuickSearchRowPainter::rowHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QuickSearchRowData m_data;
    bool m_selected = false;
};

} // namespace vl::quicksearch
