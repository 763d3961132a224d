#include "settings/window/settings_page.h"

#include "settings/widgets/settings_palette.h"

#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vl::settings {

void applySettingsPageChrome(QWidget* page, QScrollArea* scroll)
{
    page->setFont(systemFont(13));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The page paints its own background; the scroll area shows it through.
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
}

SettingsPage::SettingsPage(QWidget* parent)
    : QWidget(parent)
    , m_scroll(new QScrollArea(this))
    , m_content(new QWidget)
    , m_column(new QVBoxLayout(m_content))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scroll);
    applySettingsPageChrome(this, m_scroll);

    m_content->setAutoFillBackground(false);
    m_column->setSpacing(16);
    m_column->setContentsMargins(18, 10, 18, 24);
    m_column->addStretch(1);
    m_scroll->setWidget(m_content);
}

void SettingsPage::addContent(QWidget* content)
{
    // Before the trailing stretch, which keeps the column at the top of a tall window.
    m_column->insertWidget(m_column->count() - 1, content);
}

void SettingsPage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), SettingsPalette::pageBackground(palette()));
}

} // namespace vl::settings
