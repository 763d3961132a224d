#include "settings/widgets/settings_group_header.h"

#include "settings/widgets/settings_label.h"
#include "settings/widgets/settings_palette.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vl::settings {

SettingsGroupHeader::SettingsGroupHeader(std::optional<QString> title, std::optional<QString> subtitle,
                                         QWidget* accessory, QWidget* parent)
    : QWidget(parent)
    , m_accessory(accessory)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(11, 8, 0, 0);
    row->setSpacing(12);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    texts->setContentsMargins(0, 0, 0, 0);
    if (title) {
        m_title = new SettingsLabel(*title, this);
        m_title->setFont(systemFont(13, QFont::Medium));
        m_title->setColorRule([](const QPalette& p) { return SettingsPalette::primary(p, 0.85); });
        m_title->setObjectName(QStringLiteral("settings.group.") + *title);
        m_title->setAccessibleName(*title);
        texts->addWidget(m_title);
    }
    if (subtitle) {
        m_subtitle = new SettingsLabel(*subtitle, this);
        m_subtitle->setFont(systemFont(11));
        m_subtitle->setWordWrap(true);
        m_subtitle->setColorRule(&SettingsPalette::secondary);
        texts->addWidget(m_subtitle);
    }
    // The texts take the free width: a subtitle runs across the header, not down a narrow column.
    row->addLayout(texts, 1);
    if (accessory) {
        accessory->setParent(this);
        auto* trailing = new QHBoxLayout;
        trailing->setContentsMargins(0, 0, 11, 0);
        trailing->addWidget(accessory);
        row->addLayout(trailing);
        row->setAlignment(trailing, Qt::AlignBottom);
    }
    row->setAlignment(texts, Qt::AlignBottom);
}

} // namespace vl::settings
