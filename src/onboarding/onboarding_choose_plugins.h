#pragma once

// The choose-plugins page of the onboarding: a header ("Choose your plugins", "Change them
// anytime in Settings › Plugins.", the Plugins symbol on grey) and a group with one switch per
// offered plugin, in offer order ("onboarding.plugin." + identifier), each labelled with the
// plugin's tile, title and summary. A switch only changes the window's flow (its chosen set); the
// choice takes effect when the window continues.
#include "core/capability.h"

#include <QWidget>

#include <functional>
#include <set>
#include <vector>

class QAbstractButton;

namespace vl::onboarding {

class OnboardingChoosePlugins final : public QWidget {
    Q_OBJECT

public:
    // `choices` in offer order; `setChosen` receives a plugin and its new state.
    OnboardingChoosePlugins(const std::vector<core::Capability>& choices, const std::set<core::Capability>& chosen,
                            std::function<void(core::Capability, bool)> setChosen, QWidget* parent = nullptr);

    // The plugin's switch; null for a plugin not offered.
    QAbstractButton* toggle(core::Capability capability) const;
};

} // namespace vl::onboarding
