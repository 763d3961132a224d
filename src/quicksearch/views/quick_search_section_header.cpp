#include "quicksearch/views/quick_search_section_header.h"

#include "quicksearch/views/quick_search_style.h"

#include <QEvent>

namespace vl::quicksearch {

QuickSearchSectionHeader::QuickSearchSectionHeader(const QString& title, QWidget* parent)
    : QLabel(title, parent)
{
    setObjectName(QStringLiteral("sectionHeader"));
    setAccessibleName(title);
    setTextFormat(Qt::PlainText);
    setFont(QuickSearchStyle::font(13));
    recolor();
}

void QuickSearchSectionHeader::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        recolor();
}

void QuickSearchSectionHeader::recolor()
{
    QPalette colours = palette();
    const QColor secondary = QuickSearchStyle::secondary(colours);
    if (colours.color(QPalette::WindowText) == secondary)
        return;
    colours.setColor(QPalette::WindowText, secondary);
    setPalette(colours);
}

} // namespace vl::quicksearch
