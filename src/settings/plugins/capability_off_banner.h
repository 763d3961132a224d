#pragma once

// The banner at the top of a plugin's page while the plugin is off: "<title> is turned off", why
// it matters, and a "Turn On" button (or, when the system is too old, the requirement). Empty and
// hidden while the plugin is on.
#include "core/capability.h"

#include <QWidget>

namespace vl::settings {

class SettingsAppModel;

class CapabilityOffBanner : public QWidget {
    Q_OBJECT

public:
    CapabilityOffBanner(SettingsAppModel& model, core::Capability capability, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();

    SettingsAppModel& m_model;
    core::Capability m_capability;
};

} // namespace vl::settings
