#include "quicksearch/views/quick_search_information.h"

#include "quicksearch/views/quick_search_section_header.h"
#include "quicksearch/views/quick_search_style.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace vl::quicksearch {

QuickSearchDivider::QuickSearchDivider(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("divider"));
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void QuickSearchDivider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QuickSearchStyle::hairline(palette()));
}

QuickSearchInformationRow::QuickSearchInformationRow(const QString& title, const QString& value, QWidget* parent)
    : QWidget(parent)
    , m_divider(new QuickSearchDivider(this))
    , m_title(new QLabel(title, this))
    , m_value(new QLabel(value, this))
{
    setObjectName(QStringLiteral("informationRow"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_divider);
    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 8, 0, 8);
    line->addWidget(m_title);
    line->addStretch(1);
    line->addWidget(m_value);
    column->addLayout(line);
    for (QLabel* label : {m_title, m_value}) {
        label->setTextFormat(Qt::PlainText);
        label->setFont(QuickSearchStyle::font(13));
    }
    m_value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    recolor();
}

void QuickSearchInformationRow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        recolor();
}

void QuickSearchInformationRow::recolor()
{
    QPalette title = m_title->palette();
    title.setColor(QPalette::WindowText, QuickSearchStyle::secondary(palette()));
    m_title->setPalette(title);
    QPalette value = m_value->palette();
    value.setColor(QPalette::WindowText, QuickSearchStyle::primary(palette()));
    m_value->setPalette(value);
}

QuickSearchInformation::QuickSearchInformation(QWidget* parent)
    : QWidget(parent)
    , m_rows(new QVBoxLayout)
{
    setObjectName(QStringLiteral("information"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QuickSearchSectionHeader(QStringLiteral("Information"), this);
    header->setContentsMargins(0, 0, 0, 6);
    column->addWidget(header, 0, Qt::AlignLeft);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    column->addLayout(m_rows);
}

void QuickSearchInformation::addRow(QWidget* row)
{
    row->setParent(this);
    m_rows->addWidget(row);
}

} // namespace vl::quicksearch
