#include "platform/system_shortcuts/simulated_system_settings_activator.h"

#include <gtest/gtest.h>

namespace vl::platform {
namespace {

TEST(SimulatedSystemSettingsActivatorTest, CountsRequestsAndFailsOnlyWhenAsked)
{
    SimulatedSystemSettingsActivator activator;
    activator.activateSettings();
    EXPECT_EQ(activator.activationCount(), 1);

    activator.setFailure(SystemSettingsActivationError::Kind::terminatedBySignal);
    try {
        activator.activateSettings();
        ADD_FAILURE() << "expected a failure";
    } catch (const SystemSettingsActivationError& error) {
        EXPECT_EQ(error.kind(), SystemSettingsActivationError::Kind::terminatedBySignal);
        EXPECT_STREQ(error.what(), "settings activation failed: terminatedBySignal");
    }
    EXPECT_EQ(activator.activationCount(), 2);

    activator.setFailure(std::nullopt);
    EXPECT_NO_THROW(activator.activateSettings());
}

} // namespace
} // namespace vl::platform
