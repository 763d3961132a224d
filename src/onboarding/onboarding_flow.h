#pragma once

// Where the first-run onboarding stands: the plugins offered on the choose-plugins page, those
// switched on, those that get a set-up page, and the page shown. A plain value owned by the
// onboarding window, restored from the saved set-up progress when the window first shows and
// written back after every change, so an interrupted onboarding resumes where it stopped.
//
// Steps: welcome, quickSearch, choosePlugins, the set-up page of each plugin in `plugins` order,
// ready.
#include "core/capability.h"
#include "core/plugin_vocabulary.h"
#include "onboarding/onboarding_step.h"

#include <QString>

#include <optional>
#include <set>
#include <vector>

namespace vl::foundation {
struct SetupProgress;
}

namespace vl::onboarding {

struct OnboardingFlow {
    // Offered on the choose-plugins page, in display order.
    std::vector<core::Capability> choices;
    // Switched on; always among `choices`.
    std::set<core::Capability> chosen;
    // Get a set-up page, in `choices` order: set when the user continues from choosing, shortened
    // by skipping.
    std::vector<core::Capability> plugins;
    OnboardingStep step = OnboardingStep::welcome();

    friend bool operator==(const OnboardingFlow&, const OnboardingFlow&) = default;

    // The registered plugins that are not always on and run on this system, sorted by title as the
    // file manager sorts names (case-insensitive, numbers by value). The catalogue must be
    // registered.
    static std::vector<core::Capability> availableChoices(core::PluginCompatibility compatibility);
    // The file manager's order of two titles: letters without regard to case, runs of digits by
    // their value ("Plugin 9" before "plugin 10"). Negative, zero or positive.
    static int compareTitles(QStringView a, QStringView b);
    // welcome, quickSearch, choosePlugins, setUp of each plugin in order, ready.
    static std::vector<OnboardingStep> steps(const std::vector<core::Capability>& plugins);

    // Restores a flow over `choices` from the saved step, chosen and plugin identifiers.
    // Identifiers that name no capability, and capabilities no longer offered, are skipped; a
    // saved step that names no step, or no step of the restored list, gives welcome. With no
    // (recognised) saved step the run starts afresh: the enabled capabilities that are offered
    // are chosen, no plugins, welcome.
    static OnboardingFlow restore(std::vector<core::Capability> choices,
                                  const std::set<core::Capability>& enabledCapabilities,
                                  const std::optional<QString>& savedStep, const QStringList& savedChosen,
                                  const QStringList& savedPlugins);
    // The same from a saved progress.
    static OnboardingFlow restore(std::vector<core::Capability> choices,
                                  const std::set<core::Capability>& enabledCapabilities,
                                  const foundation::SetupProgress& progress);

    // Writes the step identifier, the chosen identifiers (in `choices` order) and the plugin
    // identifiers into `progress`; leaves its Command-Space flag and missing permissions alone.
    void record(foundation::SetupProgress& progress) const;

    // Continue: commits the choices on choosePlugins; otherwise moves to the next step (stays on
    // the last step, or when the step is not in the list).
    void advance();
    // `plugins` becomes the chosen ones in offer order; the step the first one's set-up, or ready.
    void commitChoices();
    // To the previous step; nothing on welcome and ready.
    void back();
    // On a set-up step: drops its plugin from `plugins` and `chosen`; the step becomes the set-up
    // of the plugin now in its place, or ready when it was the last. Nothing on any other step.
    void skipPlugin();
    // On a set-up step of a listed plugin: its one-based position, " of ", and the count.
    std::optional<QString> positionText() const;

    std::vector<OnboardingStep> steps() const { return steps(plugins); }
    // Whether the current step comes after `earlier` in the step list (false when either is not
    // in it). A resumed run redoes what the pages it passed did.
    bool isPast(const OnboardingStep& earlier) const;
};

} // namespace vl::onboarding
