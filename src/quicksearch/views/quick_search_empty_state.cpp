#include "quicksearch/views/quick_search_empty_state.h"

#include "platform/ui/system_symbol.h"
#include "quicksearch/views/quick_search_style.h"

#include <QPainter>

namespace vl::quicksearch {

QuickSearchEmptyState::QuickSearchEmptyState(QString title, QString systemImage, QWidget* parent)
    : QWidget(parent)
    , m_title(std::move(title))
    , m_systemImage(std::move(systemImage))
{
    setObjectName(QStringLiteral("emptyState"));
    setAccessibleName(m_title);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void QuickSearchEmptyState::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont titleFont = QuickSearchStyle::font(22, QFont::Bold);
    const int symbolSize = 44;
    const int gap = 14;
    const int titleHeight = QFontMetrics(titleFont).height();
    const int top = (height() - symbolSize - gap - titleHeight) / 2;
    const QRectF symbol((width() - symbolSize) / 2.0, top, symbolSize, symbolSize);
    platform::SystemSymbol::paint(painter, symbol, m_systemImage, QuickSearchStyle::secondary(palette()));
    painter.setFont(titleFont);
    painter.setPen(QuickSearchStyle::primary(palette()));
    painter.drawText(QRect(16, top + symbolSize + gap, width() - 32, titleHeight), Qt::AlignCenter, m_title);
}

} // namespace vl::quicksearch
