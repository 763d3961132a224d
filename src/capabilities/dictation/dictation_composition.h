#pragma once

// Builds the Dictation capability over the dictation engine: the indicator with its overlay
// window, the tab with its player, the settings page, and the engine's phase and level wired to
// the module. The application hands in what only it can reach.
#include "capabilities/dictation/dictation_module.h"
#include "capabilities/dictation/tab/dictation_tab_content.h"
#include "speech/dictation_stack.h"

#include <functional>
#include <memory>

namespace vl::platform {
class OverlayWindowSystem;
}

namespace vl::dictation {

struct DictationSetup {
    speech::DictationStack* stack = nullptr;
    support::Scheduler* scheduler = nullptr;
    app::NotchClaiming* notch = nullptr;
    // The overlay window system of the indicator; none: Qt's flags alone.
    std::unique_ptr<platform::OverlayWindowSystem> windows;
    std::function<void(const QString&)> announce;
    app::CapabilityUpdateSafety updateSafety;
    core::PermissionSetupHosting* setup = nullptr;
    std::function<std::optional<DictationTabFilter>()> filter;
    std::function<void(const QString& text, bool pastes, const app::QuickSearchContentActions& actions)> sendText;
    std::function<void(const QString& folder)> reveal;
    speech::DictationAudioPlayer::PlayerFactory makePlayer;
    std::function<QWidget*()> settingsPage;
    // The Translate panel of a result: the translator, its pairs, the user's pair, speech and
    // copying; `translationServices` keeps what they point at alive as long as the module.
    DictationTranslation translation;
    std::shared_ptr<void> translationServices;
};

std::shared_ptr<DictationModule> makeDictationModule(DictationSetup setup);

} // namespace vl::dictation
