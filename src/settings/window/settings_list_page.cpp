#include "settings/window/settings_list_page.h"

#include "settings/window/settings_page.h"
#include "settings/widgets/settings_palette.h"

#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vl::settings {

SettingsListPage::SettingsListPage(QWidget* parent)
    : QWidget(parent)
    , m_scroll(new QScrollArea(this))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scroll);
    applySettingsPageChrome(this, m_scroll);

    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    m_rows = new QVBoxLayout(content);
    m_rows->setSpacing(0);
    m_rows->setContentsMargins(0, 2, 0, 24);
    m_rows->addStretch(1);
    m_scroll->setWidget(content);
}

void SettingsListPage::addRow(QWidget* row)
{
    m_rows->insertWidget(m_rows->count() - 1, row);
}

void SettingsListPage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), SettingsPalette::pageBackground(palette()));
}

} // namespace vl::settings
