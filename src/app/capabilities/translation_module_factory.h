#pragma once

// Hands the Translation capability what only the application reaches: its preferences, the Quick
// Search panel, the scheduler and the desktop's audio player.
#include <memory>

namespace vl::app {

struct AppComposition;
class AppPreferences;
class CapabilityModule;

std::shared_ptr<CapabilityModule> makeTranslationModule(const AppComposition& record, AppPreferences& preferences);

} // namespace vl::app
