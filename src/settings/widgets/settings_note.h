#pragma once

// A note under or between groups: 11 points, in the tint when given, else the secondary colour,
// wrapping to show every line.
#include "settings/widgets/settings_label.h"

#include <optional>

namespace vl::settings {

class SettingsNote : public SettingsLabel {
    Q_OBJECT

public:
    // The tint, when given, is worked out from the palette like every settings colour.
    SettingsNote(const QString& text, std::optional<ColorRule> tint = std::nullopt, QWidget* parent = nullptr);
};

} // namespace vl::settings
