#include "settings/widgets/settings_hero.h"

#include "settings/widgets/settings_icon_tile.h"
#include "settings/widgets/settings_palette.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

namespace vl::settings {

SettingsHero::SettingsHero(Icon icon, const QString& title, const QString& summary, std::optional<QString> byline,
                           QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 28, 0, 22);
    column->setSpacing(6);

    if (const auto* tile = std::get_if<Icon::Tile>(&icon.kind)) {
        m_icon = new SettingsIconTile(tile->systemImage, tile->tint, 52, this);
    } else {
        auto* image = new QLabel(this);
        image->setFixedSize(64, 64);
        image->setScaledContents(true);
        image->setPixmap(QApplication::windowIcon().pixmap(QSize(64, 64)));
        m_icon = image;
    }
    m_icon->setAccessibleName(QString());
    auto* iconHolder = new QVBoxLayout;
    iconHolder->setContentsMargins(0, 0, 0, 6);
    iconHolder->addWidget(m_icon, 0, Qt::AlignHCenter);
    column->addLayout(iconHolder);

    m_title = new SettingsLabel(title, this);
    m_title->setFont(systemFont(22, QFont::Bold));
    m_title->setAlignment(Qt::AlignHCenter);
    m_title->setAccessibleName(title);
    column->addWidget(m_title);

    m_summary = new SettingsLabel(summary, this);
    m_summary->setFont(systemFont(13));
    m_summary->setAlignment(Qt::AlignHCenter);
    m_summary->setWordWrap(true);
    m_summary->setColorRule(&SettingsPalette::secondary);
    m_summary->setAccessibleName(summary);
    column->addWidget(m_summary);

    if (byline) {
        m_byline = new SettingsLabel(*byline, this);
        m_byline->setFont(systemFont(11));
        m_byline->setAlignment(Qt::AlignHCenter);
        m_byline->setColorRule(&SettingsPalette::tertiary);
        m_byline->setObjectName(QStringLiteral("settings.hero.byline"));
        m_byline->setAccessibleName(*byline);
        column->addWidget(m_byline);
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
}

} // namespace vl::settings
