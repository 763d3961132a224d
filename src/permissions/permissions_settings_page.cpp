#include "permissions/permissions_settings_page.h"

#include "settings/widgets/permission_row.h"
#include "settings/settings_app_model.h"
#include "settings/widgets/settings_group.h"

#include <chrono>

namespace vl::permissions {

using core::MacPermission;

PermissionsView::PermissionsView(settings::SettingsAppModel& model, QWidget* parent)
    : SettingsPage(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("settings.detail.permissions"));
    setNavigationTitle(QStringLiteral("Permissions"));
    auto* group = new settings::SettingsGroup;
    for (MacPermission permission : allCasesOf(MacPermission{})) {
        auto* row = new settings::PermissionRow(model.permissions(), permission);
        row->setProperty("permission", toString(permission)); // each row is identified by its permission
        m_rows.push_back(row);
        group->addRow(row);
    }
    addContent(group);
}

PermissionsView::~PermissionsView()
{
    stop();
}

void PermissionsView::showEvent(QShowEvent* event)
{
    SettingsPage::showEvent(event);
    if (m_refreshing)
        return;
    m_refreshing = true;
    tick();
}

void PermissionsView::hideEvent(QHideEvent* event)
{
    SettingsPage::hideEvent(event);
    stop();
}

void PermissionsView::tick()
{
    if (!m_refreshing)
        return;
    m_model.refreshForActivation();
    m_next = m_model.scheduler().schedule(std::chrono::seconds(1), [this] { tick(); });
}

void PermissionsView::stop()
{
    m_refreshing = false;
    m_next.cancel();
}

} // namespace vl::permissions
