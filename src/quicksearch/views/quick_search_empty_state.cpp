#include "quicksearch/views/quick_search_empty_state.h"

#include "platform/ui/system_symbol.h"
#include "quicksearch/views/quick_search_style.h"

#include <QPainter>

#include <algorithm>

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
    // A long title wraps rather than running off both sides.
    const QRect titleBox(16, 0, std::max(1, width() - 32), height());
    const int titleHeight =
        QFontMetrics(titleFont).boundingRect(titleBox, Qt::AlignHCenter | Qt::TextWordWrap, m_title).height();
    const int top = (height() - symbolSize - gap - titleHeight) / 2;
    const QRectF symbol((width() - symbolSize) / 2.0, top, symbolSize, symbolSize);
    platform::SystemSymbol::paint(painter, symbol, m_systemImage, QuickSearchStyle::secondary(palette()));
    painter.setFont(titleFont);
    painter.setPen(QuickSearchStyle::primary(palette()));
    painter.drawText(QRect(16, top + symbolSize + gap, titleBox.width(), titleHeight),
                     Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, m_title);
}

} // namespace vl::quicksearch
