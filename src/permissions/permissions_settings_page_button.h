#pragma once

// "Open Permissions…": a plain button that asks the main window to open (or come forward) on the
// Permissions page. Settings pages of plugins that need permissions show it.
#include <QPushButton>

#include <functional>

namespace vl::core {
class SettingsSection;
}

namespace vl::permissions {

class OpenPermissionsButton final : public QPushButton {
    Q_OBJECT

public:
    // `openSection` is the main-window router's open: it brings the main window up on a section.
    explicit OpenPermissionsButton(std::function<void(const core::SettingsSection&)> openSection,
                                   QWidget* parent = nullptr);
};

} // namespace vl::permissions
