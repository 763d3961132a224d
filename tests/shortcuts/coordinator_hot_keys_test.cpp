#include "shortcuts/coordinator_hot_keys.h"

#include "foundation/global_shortcut_coordinator.h"
#include "shortcuts/shortcuts_test_support.h"

#include <gtest/gtest.h>

#include <set>

namespace vl::shortcuts {
namespace {

class FakeBackend final : public foundation::GlobalHotKeyRegistering {
public:
    explicit FakeBackend(std::set<quint32>* active)
        : m_active(active)
    {
    }
    foundation::GlobalHotKeyRegistrationScope registrationScope() const override
    {
        return foundation::GlobalHotKeyRegistrationScope::systemWide;
    }
    void setHandler(Handler) override {}
    bool registerHotKey(quint32 identifier, const core::ShortcutBinding&) override
    {
        m_active->insert(identifier);
        return true;
    }
    void unregisterHotKey(quint32 identifier) override { m_active->erase(identifier); }

private:
    std::set<quint32>* m_active;
};

TEST(CoordinatorHotKeysTest, SuspendsResumesAndRegistersThroughTheCoordinator)
{
    std::set<quint32> active;
    foundation::GlobalShortcutCoordinator coordinator(std::make_unique<FakeBackend>(&active));
    CoordinatorHotKeys hotKeys(coordinator);

    EXPECT_TRUE(hotKeys.registerShortcut(QStringLiteral("quickSearch"), test::binding(49, 0x100, "⌘ Space"), [] {}));
    EXPECT_EQ(active.size(), 1u);

    hotKeys.suspendForRecording();
    EXPECT_TRUE(hotKeys.isSuspendedForRecording());
    EXPECT_TRUE(active.empty());

    hotKeys.resumeAfterRecording();
    EXPECT_FALSE(coordinator.isSuspendedForRecording());
    EXPECT_EQ(active.size(), 1u);
}

} // namespace
} // namespace vl::shortcuts
