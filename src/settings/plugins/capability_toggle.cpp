#include "settings/plugins/capability_toggle.h"

#include "core/capability_catalog.h"
#include "settings/settings_app_model.h"

#include <QSignalBlocker>

namespace vl::settings {

using core::CapabilityCatalog;

CapabilityToggle::CapabilityToggle(SettingsAppModel& model, core::Capability capability, QWidget* parent)
    : SettingsSwitch(parent)
    , m_model(model)
    , m_capability(capability)
{
    setObjectName(QStringLiteral("capability.toggle.") + toString(capability));
    setAccessibleName(QStringLiteral("Enable ") + CapabilityCatalog::title(capability));
    connect(this, &QAbstractButton::toggled, this, [this](bool on) {
        m_model.setCapability(m_capability, on);
        refresh(); // an always-on plugin refuses to go off
    });
    connect(&model, &SettingsAppModel::changed, this, &CapabilityToggle::refresh);
    refresh();
}

QString CapabilityToggle::helpText(core::Capability capability, int macOSMajorVersion)
{
    if (auto requirement = CapabilityCatalog::requirementText(capability, macOSMajorVersion))
        return *requirement;
    const auto descriptor = CapabilityCatalog::descriptor(capability);
    if (descriptor.settingsPage) {
        const auto& page = *descriptor.settingsPage;
        if (macOSMajorVersion <= 14 && page.disableExplanationWithoutRecording)
            return *page.disableExplanationWithoutRecording;
        if (page.disableExplanation)
            return *page.disableExplanation;
    }
    return QStringLiteral("Turn ") + descriptor.title + QStringLiteral(" on or off.");
}

void CapabilityToggle::refresh()
{
    const int version = m_model.compatibility().macOSMajorVersion;
    const QSignalBlocker blocker(this);
    setChecked(m_model.isEnabled(m_capability));
    setEnabled(!CapabilityCatalog::requirementText(m_capability, version).has_value());
    setToolTip(helpText(m_capability, version));
    update();
}

} // namespace vl::settings
