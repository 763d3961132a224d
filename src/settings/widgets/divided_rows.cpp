#include "settings/widgets/divided_rows.h"

#include "settings/widgets/settings_palette.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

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
    if (!m_rows.empty())
        m_layout->addWidget(new SettingsDivider(this));
    // The holder gives the row its padding and its minimum height of 44 plus padding; a taller row
    // grows, a shorter one is centred.
    auto* holder = new QWidget(this);
    auto* padding = new QHBoxLayout(holder);
    padding->setContentsMargins(11, 4, 11, 4);
    padding->setSpacing(0);
    holder->setMinimumHeight(44 + 8);
    padding->addWidget(row, 1, Qt::AlignVCenter);
    m_layout->addWidget(holder);
    m_rows.push_back(holder);
}

void DividedRows::clear()
{
    while (QLayoutItem* item = m_layout->takeAt(0)) {
        delete item->widget();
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
