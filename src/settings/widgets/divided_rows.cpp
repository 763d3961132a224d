#include "settings/widgets/divided_rows.h"

#include "settings/widgets/settings_palette.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace vl::settings {

SettingsDivider::SettingsDivider(QWidget* parent)
    : QWidget(parent)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SettingsDivider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect().adjusted(11, 0, -11, 0), SettingsPalette::divider(palette()));
}

DividedRows::DividedRows(QWidget* parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
}

void DividedRows::addRow(QWidget* row)
{
    insertRow(rowCount(), row);
}

QWidget* DividedRows::holderFor(QWidget* row)
{
    // The holder gives the row its padding and its minimum height of 44 plus padding; a taller row
    // grows, a shorter one is centred.
    auto* holder = new QWidget(this);
    auto* padding = new QHBoxLayout(holder);
    padding->setContentsMargins(11, 4, 11, 4);
    padding->setSpacing(0);
    holder->setMinimumHeight(44 + 8);
    padding->addWidget(row, 1, Qt::AlignVCenter);
    return holder;
}

void DividedRows::insertRow(int index, QWidget* row)
{
    index = std::clamp(index, 0, rowCount());
    QWidget* holder = holderFor(row);
    // The layout holds row, divider, row, …: the row at `index` is item 2 × index.
    if (m_rows.empty()) {
        m_layout->addWidget(holder);
    } else if (index < rowCount()) {
        m_layout->insertWidget(2 * index, holder);
        m_layout->insertWidget(2 * index + 1, new SettingsDivider(this));
    } else {
        m_layout->addWidget(new SettingsDivider(this));
        m_layout->addWidget(holder);
    }
    m_rows.insert(m_rows.begin() + index, holder);
}

void DividedRows::removeRow(int index)
{
    if (index < 0 || index >= rowCount())
        return;
    QWidget* holder = m_rows.at(size_t(index));
    // The divider after the row, or before it when it is the last.
    QWidget* divider = nullptr;
    if (rowCount() > 1)
        divider = m_layout->itemAt(index + 1 < rowCount() ? 2 * index + 1 : 2 * index - 1)->widget();
    m_rows.erase(m_rows.begin() + index);
    for (QWidget* widget : {holder, divider}) {
        if (!widget)
            continue;
        m_layout->removeWidget(widget);
        widget->hide();
        widget->setParent(nullptr);
        widget->deleteLater();
    }
}

void DividedRows::clear()
{
    // Deleted on a later turn, as removeRow does: a group rebuilt from a row's own button or
    // switch must not delete that control inside its signal.
    while (QLayoutItem* item = m_layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
    m_rows.clear();
}

void DividedRows::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 10, 10);
    painter.fillPath(shape, SettingsPalette::groupBackground(palette()));
}

} // namespace vl::settings
