#pragma once

// The header line above a list: the section title, a flexible space and an optional trailing
// accessory (as a rule a compact pill button). The line is 30 high with 10 above and 6 below, and
// 10 in from the sides inside a list, 18 outside one.
#include "quicksearch/views/quick_search_layout_probe.h"

#include <QUuid>
#include <QWidget>

namespace vl::quicksearch {

class QuickSearchSectionHeader;

class QuickSearchListHeader final : public QWidget {
    Q_OBJECT
public:
    QuickSearchListHeader(const QString& title, bool isInList, QWidget* accessory = nullptr,
                          QWidget* parent = nullptr);

    QuickSearchSectionHeader* titleLabel() const { return m_title; }
    QWidget* accessory() const { return m_accessory; }
    // The 30-high header line inside the padding.
    QWidget* line() const { return m_line; }
    ~QuickSearchListHeader() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QUuid m_probeId = QUuid::createUuid();
    QuickSearchLayoutProbe* m_probe = nullptr;
    QuickSearchSectionHeader* m_title;
    QWidget* m_accessory;
    QWidget* m_line;
};

} // namespace vl::quicksearch
