#include "quicksearch/views/quick_search_tab_bar.h"

#include "platform/ui/system_symbol.h"
#include "quicksearch/views/quick_search_keycaps.h"
#include "quicksearch/views/quick_search_style.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>

namespace vl::quicksearch {

namespace {

constexpr int buttonHeight = 22 + 2 * 4;
constexpr int buttonPadding = 10;
constexpr int labelSpacing = 6;
constexpr int tabSymbolSize = 18;
constexpr int mascotWidth = 28;

// The mascot: a small vellum sheet with a folded corner, drawn in the secondary colour.
class Mascot final : public QWidget {
public:
    explicit Mascot(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("palette.mascot"));
        setFixedSize(mascotWidth, 18);
        setAccessibleName(QString());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(QuickSearchStyle::secondary(palette()), 1.6);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        QPainterPath sheet;
        sheet.moveTo(8, 2);
        sheet.lineTo(17, 2);
        sheet.lineTo(21, 6);
        sheet.lineTo(21, 16);
        sheet.lineTo(8, 16);
        sheet.closeSubpath();
        painter.drawPath(sheet);
        painter.drawLine(QPointF(17, 2), QPointF(17, 6));
        painter.drawLine(QPointF(17, 6), QPointF(21, 6));
        painter.drawLine(QPointF(11, 9), QPointF(14.5, 13));
        painter.drawLine(QPointF(14.5, 13), QPointF(18, 9));
    }
};

} // namespace

// ---- one tab --------------------------------------------------------------------------------------------

QuickSearchTabButton::QuickSearchTabButton(const core::QuickSearchTab& tab, bool isCurrent,
                                           std::optional<QString> shortcutLabel, bool showsShortcut,
                                           bool showsTitle, QWidget* parent)
    : QAbstractButton(parent)
    , m_tab(tab)
    , m_name(tab.name())
    , m_symbol(tab.systemImage())
    , m_current(isCurrent)
    , m_shortcut(std::move(shortcutLabel))
    , m_showsShortcut(showsShortcut)
    , m_showsTitle(showsTitle && isCurrent)
{
    setObjectName(QStringLiteral("palette.tab.") + tab.rawValue);
    setAccessibleName(m_name);
    setAccessibleDescription(m_shortcut ? QuickSearchKeycaps::spokenLabel(*m_shortcut) : QString());
    setToolTip(m_shortcut ? m_name + QStringLiteral(" (") + *m_shortcut + QLatin1Char(')') : m_name);
    setCheckable(true);
    setChecked(isCurrent); // read as the selected tab
    setFocusPolicy(Qt::NoFocus);
    setFont(QuickSearchStyle::font(14));
    setFixedSize(sizeHint());
}

QSize QuickSearchTabButton::sizeHint() const
{
    int width = 2 * buttonPadding + tabSymbolSize;
    if (showsShortcut())
        width += keycapWidth(*m_shortcut) + labelSpacing;
    if (m_showsTitle)
        width += labelSpacing + QFontMetrics(font()).horizontalAdvance(m_name);
    return {width, buttonHeight};
}

void QuickSearchTabButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_current) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QuickSearchStyle::selectionFill(palette()));
        painter.drawPath(QuickSearchStyle::roundedRect(QRectF(rect()), 6));
    }
    const QColor colour = m_current ? QuickSearchStyle::primary(palette()) : QuickSearchStyle::secondary(palette());
    int x = buttonPadding;
    const qreal middle = height() / 2.0;
    if (showsShortcut()) {
        const int width = keycapWidth(*m_shortcut);
        const QRectF plate(x, middle - 11, width, 22);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QuickSearchStyle::keycapFill(palette()));
        painter.drawPath(QuickSearchStyle::roundedRect(plate, 5));
        QuickSearchStyle::strokeInside(painter, plate, 5, QuickSearchStyle::outline(palette()));
        painter.setFont(QuickSearchStyle::font(12, QFont::Medium));
        painter.setPen(QuickSearchStyle::secondary(palette()));
        painter.drawText(plate, Qt::AlignCenter, *m_shortcut);
        x += width + labelSpacing;
    }
    platform::SystemSymbol::paint(painter, QRectF(x, middle - tabSymbolSize / 2.0, tabSymbolSize, tabSymbolSize), m_symbol,
                                  colour);
    x += tabSymbolSize;
    if (m_showsTitle) {
        x += labelSpacing;
        painter.setFont(font());
        painter.setPen(colour);
        painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, m_name);
    }
}

// ---- the bar ----------------------------------------------------------------------------------------------

QuickSearchTabBar::QuickSearchTabBar(QWidget* parent)
    : QWidget(parent)
    , m_row(new QWidget(this))
    , m_rowLayout(new QHBoxLayout(m_row))
{
    setObjectName(QStringLiteral("palette.tabs"));
    setAccessibleName(QStringLiteral("Tabs"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(12, 0, 12, 6);
    outer->setSpacing(2);
    m_rowLayout->setContentsMargins(0, 0, 0, 0);
    m_rowLayout->setSpacing(2);
    outer->addWidget(m_row, 0, Qt::AlignVCenter);
    outer->addStretch(1);
    outer->addSpacing(8 - 2);
    outer->addWidget(new Mascot(this), 0, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(buttonHeight + 6);
}

QSize QuickSearchTabBar::sizeHint() const
{
    return {rowWidth(true) + 24 + 8 + mascotWidth, buttonHeight + 6};
}

void QuickSearchTabBar::setTabs(std::vector<core::QuickSearchTab> tabs, std::vector<core::QuickSearchTab> shown,
                                core::QuickSearchTab selected, bool showsShortcuts)
{
    if (tabs == m_tabs && shown == m_shown && selected == m_selected && showsShortcuts == m_showsShortcuts &&
        !m_rowLayout->isEmpty())
        return;
    m_tabs = std::move(tabs);
    m_shown = std::move(shown);
    m_selected = std::move(selected);
    m_showsShortcuts = showsShortcuts;
    rebuild();
}

int QuickSearchTabBar::rowWidth(bool withTitles) const
{
    int width = 0;
    for (const auto& tab : m_tabs) {
        QuickSearchTabButton probe(tab, tab == m_selected, tab.shortcutLabel(m_shown), m_showsShortcuts, withTitles);
        width += probe.sizeHint().width();
    }
    if (!m_tabs.empty())
        width += 2 * int(m_tabs.size() - 1);
    return width;
}

void QuickSearchTabBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const bool fits = rowWidth(true) + 24 + 8 + mascotWidth + 2 <= width();
    if (fits != m_showsTitles)
        rebuild();
}

void QuickSearchTabBar::rebuild()
{
    // Titles when the row with the current tab's title fits beside the mascot; otherwise none.
    m_showsTitles = width() <= 0 || rowWidth(true) + 24 + 8 + mascotWidth + 2 <= width();
    while (QLayoutItem* item = m_rowLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const auto& tab : m_tabs) {
        auto* button = new QuickSearchTabButton(tab, tab == m_selected, tab.shortcutLabel(m_shown), m_showsShortcuts,
                                                m_showsTitles, m_row);
        connect(button, &QAbstractButton::clicked, this, [this, tab](bool) {
            if (select)
                select(tab);
        });
        m_rowLayout->addWidget(button);
        button->show();
    }
}

std::vector<QuickSearchTabButton*> QuickSearchTabBar::buttons() const
{
    std::vector<QuickSearchTabButton*> found;
    for (int i = 0; i < m_rowLayout->count(); ++i) {
        if (auto* button = qobject_cast<QuickSearchTabButton*>(m_rowLayout->itemAt(i)->widget()))
            found.push_back(button);
    }
    return found;
}

} // namespace vl::quicksearch
