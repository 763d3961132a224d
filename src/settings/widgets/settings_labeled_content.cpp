#include "settings/widgets/settings_labeled_content.h"

#include "settings/widgets/settings_label.h"
#include "settings/widgets/settings_palette.h"

#include <QHBoxLayout>

namespace vl::settings {

SettingsLabeledContent::SettingsLabeledContent(QWidget* label, QWidget* content, QWidget* parent)
    : QWidget(parent)
    , m_label(label)
    , m_content(content)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // The label takes the row's free width: a wrapped description runs across it, not down a
    // narrow column beside empty space.
    row->addWidget(label, 1, Qt::AlignVCenter);
    row->addWidget(content, 0, Qt::AlignVCenter);
    if (auto* text = qobject_cast<SettingsLabel*>(content))
        text->setColorRule(&SettingsPalette::secondary);
}

} // namespace vl::settings
