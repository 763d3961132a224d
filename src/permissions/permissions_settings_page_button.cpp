#include "permissions/permissions_settings_page_button.h"

#include "core/settings_section.h"

namespace vl::permissions {

OpenPermissionsButton::OpenPermissionsButton(std::function<void(const core::SettingsSection&)> openSection,
                                             QWidget* parent)
    : QPushButton(QStringLiteral("Open Permissions…"), parent)
{
    setObjectName(QStringLiteral("permission.openPermissions"));
    setFlat(true);
    connect(this, &QPushButton::clicked, this, [open = std::move(openSection)] {
        if (open)
            open(core::SettingsSection::permissions());
    });
}

} // namespace vl::permissions
