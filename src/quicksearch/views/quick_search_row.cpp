#include "quicksearch/views/quick_search_row.h"

#include "platform/ui/system_symbol.h"
#include "quicksearch/views/quick_search_keycaps.h"
#include "quicksearch/views/quick_search_style.h"

#include <QFontMetrics>
#include <QPainter>

namespace vl::quicksearch {

QRect QuickSearchRowPainter::wellRect(const QRect& row)
{
    return {row.left() + horizontalPadding, row.top() + (row.height() - wellHeight) / 2, wellWidth, wellHeight};
}

QRect QuickSearchRowPainter::contentRect(const QRect& row)
{
    const int left = row.left() + horizontalPadding + wellWidth + spacing;
    return {left, row.top() + (row.height() - wellHeight) / 2, row.right() - horizontalPadding - left + 1,
            wellHeight};
}

void QuickSearchRowPainter::paintBackground(QPainter& painter, const QRect& row, const QPalette& palette,
                                            bool selected, bool hoverOutline)
{
    if (!selected && !hoverOutline)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF plate = QRectF(row).adjusted(6, 0, -6, 0);
    if (selected) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QuickSearchStyle::selectionFill(palette));
        painter.drawPath(QuickSearchStyle::roundedRect(plate, 8));
    }
    if (hoverOutline)
        QuickSearchStyle::strokeInside(painter, plate, 8, QuickSearchStyle::outline(palette));
    painter.restore();
}

void QuickSearchRowPainter::paintWell(QPainter& painter, const QRect& well, const QuickSearchRowWell& content,
                                      const QPalette& palette)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    switch (content.kind) {
    case QuickSearchRowWell::Kind::none:
        break;
    case QuickSearchRowWell::Kind::symbol: {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QuickSearchStyle::primary(palette, 0.08));
        painter.drawPath(QuickSearchStyle::roundedRect(QRectF(well), 6));
        const QColor tint = content.tint.isValid() ? content.tint : QuickSearchStyle::secondary(palette);
        const QRectF symbol(well.center().x() - 9.5, well.center().y() - 9.5, 20, 20);
        platform::SystemSymbol::paint(painter, symbol, content.systemImage, tint);
        break;
    }
    case QuickSearchRowWell::Kind::appIcon: {
        const QRect icon(well.left() + (well.width() - 32) / 2, well.top() + (well.height() - 32) / 2, 32, 32);
        content.image.paint(&painter, icon);
        break;
    }
    case QuickSearchRowWell::Kind::emoji: {
        painter.setFont(QuickSearchStyle::font(24));
        painter.setPen(QuickSearchStyle::primary(palette));
        painter.drawText(well, Qt::AlignCenter, content.glyph);
        break;
    }
    case QuickSearchRowWell::Kind::picture: {
        painter.setClipPath(QuickSearchStyle::roundedRect(QRectF(well), 6));
        content.image.paint(&painter, well, Qt::AlignCenter);
        break;
    }
    }
    painter.restore();
}

QStringList QuickSearchRowPainter::keycaps(const QuickSearchRowData& data)
{
    return data.shortcut.isEmpty() ? QStringList() : QuickSearchKeycaps::capsOf(data.shortcut);
}

void QuickSearchRowPainter::paintContent(QPainter& painter, const QRect& content, const QuickSearchRowData& data,
                                         const QPalette& palette)
{
    painter.save();
    const QColor primary = QuickSearchStyle::primary(palette);
    const QColor secondary = QuickSearchStyle::secondary(palette);
    const QFont nameFont = QuickSearchStyle::font(15, QFont::Medium);
    const QFont secondaryFont = QuickSearchStyle::font(14);
    const QFontMetrics nameMetrics(nameFont);
    const QFontMetrics secondaryMetrics(secondaryFont);
    constexpr int gap = 12;

    // Trailing end first: the kind label, then the keycaps before it.
    int right = content.right() + 1;
    if (!data.kindLabel.isEmpty()) {
        const int width = secondaryMetrics.horizontalAdvance(data.kindLabel);
        right -= width;
        painter.setFont(secondaryFont);
        painter.setPen(secondary);
        painter.drawText(QRect(right, content.top(), width + 1, content.height()), Qt::AlignVCenter | Qt::AlignLeft,
                         data.kindLabel);
        right -= gap;
    }
    const QStringList caps = keycaps(data);
    if (!caps.isEmpty()) {
        const QFont capFont = QuickSearchStyle::font(12, QFont::Medium);
        const QFontMetrics capMetrics(capFont);
        for (auto cap = caps.crbegin(); cap != caps.crend(); ++cap) {
            const int width = std::max(22, capMetrics.horizontalAdvance(*cap) + 10);
            right -= width;
            const QRectF plate(right, content.center().y() - 10.5, width, 22);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QuickSearchStyle::keycapFill(palette));
            painter.drawPath(QuickSearchStyle::roundedRect(plate, 5));
            QuickSearchStyle::strokeInside(painter, plate, 5, QuickSearchStyle::outline(palette));
            painter.setFont(capFont);
            painter.setPen(secondary);
            painter.drawText(plate, Qt::AlignCenter, *cap);
            right -= 3;
        }
        right -= gap - 3;
    }
    // The spacer keeps at least 12 between the leading texts and the trailing ones.
    const int leadingRight = right - 12 + gap;
    int x = content.left();
    const auto leadingText = [&](const QString& text, const QFont& font, const QColor& colour, int minimum) {
        if (text.isEmpty() || x >= leadingRight)
            return;
        const QFontMetrics metrics(font);
        const int available = std::max(minimum, leadingRight - x);
        const QString shown = metrics.elidedText(text, Qt::ElideRight, available);
        const int width = metrics.horizontalAdvance(shown);
        painter.setFont(font);
        painter.setPen(colour);
        painter.drawText(QRect(x, content.top(), width + 1, content.height()), Qt::AlignVCenter | Qt::AlignLeft,
                         shown);
        x += width + gap;
    };
    leadingText(data.title, nameFont, primary, 40);
    leadingText(data.detail, secondaryFont, secondary, 0);
    leadingText(data.note, secondaryFont, secondary, 0);
    if (!data.chip.isEmpty() && x < leadingRight) {
        const QFont chipFont = QuickSearchStyle::font(12, QFont::Medium);
        const int width = QFontMetrics(chipFont).horizontalAdvance(data.chip) + 12;
        const QRectF plate(x, content.center().y() - 10, width, 20);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QuickSearchStyle::keycapFill(palette));
        painter.drawPath(QuickSearchStyle::roundedRect(plate, 5));
        QuickSearchStyle::strokeInside(painter, plate, 5, QuickSearchStyle::outline(palette));
        painter.setFont(chipFont);
        painter.setPen(secondary);
        painter.drawText(plate, Qt::AlignCenter, data.chip);
    }
    painter.restore();
}

void QuickSearchRowPainter::paint(QPainter& painter, const QRect& row, const QuickSearchRowData& data,
                                  const QPalette& palette)
{
    paintWell(painter, wellRect(row), data.well, palette);
    paintContent(painter, contentRect(row), data, palette);
}

QuickSearchRow::QuickSearchRow(QuickSearchRowData data, QWidget* parent)
    : QWidget(parent)
    , m_data(std::move(data))
{
    setObjectName(m_data.accessibleIdentifier.isEmpty() ? QStringLiteral("row") : m_data.accessibleIdentifier);
    setAccessibleName(m_data.spokenName());
    setAccessibleDescription(m_data.accessibleHint);
    setToolTip(m_data.toolTip);
    setFixedHeight(QuickSearchRowPainter::rowHeight);
}

void QuickSearchRow::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

void QuickSearchRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QuickSearchRowPainter::paintBackground(painter, rect(), palette(), m_selected, false);
    QuickSearchRowPainter::paint(painter, rect(), m_data, palette());
}

} // namespace vl::quicksearch
