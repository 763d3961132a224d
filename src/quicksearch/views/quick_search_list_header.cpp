#include "quicksearch/views/quick_search_list_header.h"

#include "quicksearch/views/quick_search_palette_environment.h"
#include "quicksearch/views/quick_search_section_header.h"

#include <QEvent>

#include <QHBoxLayout>

namespace vl::quicksearch {

QuickSearchListHeader::QuickSearchListHeader(const QString& title, bool isInList, QWidget* accessory,
                                             QWidget* parent)
    : QWidget(parent)
    , m_accessory(accessory)
    , m_line(new QWidget(this))
{
    setObjectName(QStringLiteral("listHeader"));
    auto* outer = new QHBoxLayout(this);
    const int side = isInList ? 10 : 18;
    outer->setContentsMargins(side, 10, side, 6);
    outer->setSpacing(0);
    outer->addWidget(m_line);
    m_line->setFixedHeight(30);
    auto* row = new QHBoxLayout(m_line);
    row->setContentsMargins(0, 0, 0, 0);
    m_title = new QuickSearchSectionHeader(title, m_line);
    row->addWidget(m_title, 0, Qt::AlignVCenter);
    row->addStretch(1);
    if (m_accessory)
        row->addWidget(m_accessory, 0, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_line->installEventFilter(this);
}

QuickSearchListHeader::~QuickSearchListHeader()
{
    if (m_probe)
        m_probe->remove(m_probeId);
}

bool QuickSearchListHeader::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_line) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
            if (auto* probe = QuickSearchPaletteEnvironment::layoutProbe(this); probe && m_line->isVisible()) {
                m_probe = probe;
                probe->record(m_probeId, QuickSearchLayoutProbe::Part::header,
                              QRect(m_line->mapToGlobal(QPoint(0, 0)), m_line->size()));
            }
            break;
        case QEvent::Hide:
            if (m_probe)
                m_probe->remove(m_probeId);
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace vl::quicksearch
