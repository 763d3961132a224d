#pragma once

// One page of the first-run onboarding: welcome, Quick Search, choose plugins, the set-up page of
// one plugin, and ready. Each step has an identifier text that the saved set-up progress keeps:
// "welcome", "quickSearch", "choosePlugins", "setUp." + the capability's identifier, "ready".
#include "core/capability.h"
#include "permissions/conflicting_app.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace vl::onboarding {

struct OnboardingStep {
    enum class Kind { welcome, quickSearch, choosePlugins, setUp, ready };

    Kind kind = Kind::welcome;
    // The plugin of a set-up step; none for every other step.
    std::optional<core::Capability> capability;

    static OnboardingStep welcome() { return {Kind::welcome, std::nullopt}; }
    static OnboardingStep quickSearch() { return {Kind::quickSearch, std::nullopt}; }
    static OnboardingStep choosePlugins() { return {Kind::choosePlugins, std::nullopt}; }
    static OnboardingStep setUp(core::Capability capability) { return {Kind::setUp, capability}; }
    static OnboardingStep ready() { return {Kind::ready, std::nullopt}; }

    bool isSetUp() const { return kind == Kind::setUp; }

    QString identifier() const;
    // Exactly the identifiers above; anything else (an unknown capability after "setUp." too)
    // gives none.
    static std::optional<OnboardingStep> fromIdentifier(QStringView identifier);

    friend bool operator==(const OnboardingStep&, const OnboardingStep&) = default;
};

size_t qHash(const OnboardingStep& step, size_t seed = 0);

// The outside application whose job overlaps with the step: the launcher with Quick Search, the
// window manager with the Window Manager's set-up, the dictation tool with Dictation's; none for
// every other step.
std::optional<permissions::ReferenceApp> clashingApp(const OnboardingStep& step);

} // namespace vl::onboarding
