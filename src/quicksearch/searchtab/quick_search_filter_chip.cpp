#include "quicksearch/searchtab/quick_search_filter_chip.h"

#include "platform/ui/system_symbol.h"
#include "quicksearch/views/quick_search_style.h"

#include <QFontMetrics>
#include <QPainter>
#include <QToolButton>

namespace vl::quicksearch {

namespace {
constexpr int spacing = 6;
constexpr int symbolSize = 16;
constexpr int removeSize = 14;
} // namespace

QuickSearchFilterChip::QuickSearchFilterChip(QuickSearchFilter filter, std::function<void()> remove, QWidget* parent)
    : QWidget(parent)
    , m_filter(filter)
    , m_removeAction(std::move(remove))
    , m_remove(new QToolButton(this))
{
    setObjectName(QStringLiteral("palette.filterChip"));
    setAccessibleName(title(filter));
    setFont(QuickSearchStyle::font(15, QFont::Medium));
    m_remove->setObjectName(QStringLiteral("palette.filterChip.remove"));
    m_remove->setAccessibleName(QStringLiteral("Remove filter ") + title(filter));
    m_remove->setAutoRaise(true);
    m_remove->setFocusPolicy(Qt::NoFocus);
    m_remove->setFixedSize(removeSize, removeSize);
    m_remove->setIconSize(QSize(10, 10));
    m_remove->setIcon(platform::SystemSymbol::icon(QStringLiteral("xmark"), QuickSearchStyle::secondary(palette())));
    m_remove->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    connect(m_remove, &QToolButton::clicked, this, [this] {
        if (m_removeAction)
            m_removeAction();
    });
    setFixedSize(sizeHint());
}

QSize QuickSearchFilterChip::sizeHint() const
{
    const int text = QFontMetrics(font()).horizontalAdvance(title(m_filter));
    const int height = std::max(QFontMetrics(font()).height(), symbolSize) + 2 * 5;
    return {10 + symbolSize + spacing + text + spacing + removeSize + 10, height};
}

void QuickSearchFilterChip::resizeEvent(QResizeEvent*)
{
    m_remove->move(width() - 10 - removeSize, (height() - removeSize) / 2);
}

void QuickSearchFilterChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule = QRectF(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(QuickSearchStyle::keycapFill(palette()));
    painter.drawPath(QuickSearchStyle::capsule(capsule));
    QuickSearchStyle::strokeInside(painter, capsule, capsule.height() / 2, QuickSearchStyle::outline(palette()));
    const QColor colour = QuickSearchStyle::primary(palette());
    platform::SystemSymbol::paint(painter, QRectF(10, (height() - symbolSize) / 2.0, symbolSize, symbolSize),
                                  systemImage(m_filter), colour);
    painter.setFont(font());
    painter.setPen(colour);
    const int x = 10 + symbolSize + spacing;
    painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, title(m_filter));
}

} // namespace vl::quicksearch
