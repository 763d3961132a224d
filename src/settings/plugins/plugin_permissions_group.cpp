#include "settings/plugins/plugin_permissions_group.h"

#include "core/capability_catalog.h"
#include "settings/widgets/permission_row.h"
#include "settings/settings_app_model.h"
#include "settings/widgets/settings_group.h"

#include <QVBoxLayout>

#include <chrono>

namespace vl::settings {

using core::MacPermission;

PluginPermissionsGroup::PluginPermissionsGroup(SettingsAppModel& model, core::Capability capability, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    const auto descriptor = core::CapabilityCatalog::descriptor(capability);
    if (descriptor.requiredPermissions.empty() && descriptor.optionalPermissions.empty()) {
        // Hidden widgets get no show event, so no refresh ever starts.
        setVisible(false);
        return;
    }
    m_group = new SettingsGroup(QStringLiteral("Permissions"), std::nullopt, nullptr, this);
    for (MacPermission permission : allCasesOf(MacPermission{})) {
        if (descriptor.requiredPermissions.count(permission))
            m_group->addRow(new PermissionRow(model.permissions(), permission));
    }
    for (const auto& optional : descriptor.optionalPermissions)
        m_group->addRow(new PermissionRow(model.permissions(), optional.permission, optional.reason));
    column->addWidget(m_group);
}

PluginPermissionsGroup::~PluginPermissionsGroup()
{
    stop();
}

void PluginPermissionsGroup::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_group || m_refreshing)
        return;
    m_refreshing = true;
    tick();
}

void PluginPermissionsGroup::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    stop();
}

void PluginPermissionsGroup::tick()
{
    if (!m_refreshing)
        return;
    m_model.refreshForActivation();
    m_next = m_model.scheduler().schedule(std::chrono::seconds(1), [this] { tick(); });
}

void PluginPermissionsGroup::stop()
{
    m_refreshing = false;
    m_next.cancel();
}

} // namespace vl::settings
