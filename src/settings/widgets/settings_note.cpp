#include "settings/widgets/settings_note.h"

#include "settings/widgets/settings_palette.h"

namespace vl::settings {

SettingsNote::SettingsNote(const QString& text, std::optional<ColorRule> tint, QWidget* parent)
    : SettingsLabel(text, parent)
{
    setFont(systemFont(11));
    setWordWrap(true);
    setAccessibleName(text);
    setColorRule(tint ? *tint : ColorRule(&SettingsPalette::secondary));
}

} // namespace vl::settings
