#include "quicksearch/views/quick_search_list_detail.h"

#include "quicksearch/views/quick_search_information.h"
#include "quicksearch/views/quick_search_style.h"

#include <QHBoxLayout>
#include <QPainter>

namespace vl::quicksearch {

namespace {

class VerticalHairline final : public QWidget {
public:
    explicit VerticalHairline(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("hairline"));
        setFixedWidth(1);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QuickSearchStyle::hairline(palette()));
    }
};

} // namespace

QuickSearchListDetail::QuickSearchListDetail(int listWidth, QWidget* list, QWidget* placeholder, QWidget* parent)
    : QWidget(parent)
    , m_listWidth(listWidth)
    , m_list(list)
    , m_placeholder(placeholder)
    , m_layout(new QHBoxLayout(this))
{
    setObjectName(QStringLiteral("listDetail"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_list->setParent(this);
    m_list->setFixedWidth(listWidth);
    m_layout->addWidget(m_list);
    m_layout->addWidget(new VerticalHairline(this));
    m_placeholder->setParent(this);
    m_layout->addWidget(m_placeholder, 1);
}

void QuickSearchListDetail::setListWidth(int width)
{
    m_listWidth = width;
    m_list->setFixedWidth(width);
}

void QuickSearchListDetail::setDetail(QWidget* detail)
{
    if (m_detail == detail)
        return;
    delete m_detail;
    m_detail = detail;
    if (m_detail) {
        m_detail->setParent(this);
        m_layout->addWidget(m_detail, 1);
        m_placeholder->hide();
        m_detail->show();
    } else {
        m_placeholder->show();
    }
}

QWidget* QuickSearchListDetail::shownPane() const
{
    return m_detail ? m_detail.data() : m_placeholder;
}

} // namespace vl::quicksearch
