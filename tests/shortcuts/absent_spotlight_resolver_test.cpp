// Without Spotlight, a conflict is a refused grab: the resolver reports the Quick Search
// binding in conflict exactly while the coordinator's registration of it was refused, and never
// changes anything of the desktop.
#include "shortcuts/absent_spotlight_resolver.h"

#include "foundation/global_shortcut_coordinator.h"

#include <gtest/gtest.h>

#include <set>

namespace vl::shortcuts {
namespace {

using Status = SpotlightShortcutConflictStatus;
using Release = SpotlightShortcutRelease;

constexpr quint32 kSpace = 49;
constexpr quint32 kCommand = core::ShortcutBinding::commandMask;

// A desktop on which another program holds the combinations in `taken`.
class DesktopBackend final : public foundation::GlobalHotKeyRegistering {
public:
    explicit DesktopBackend(std::set<std::pair<quint32, quint32>>* taken)
        : m_taken(taken)
    {
    }
    foundation::GlobalHotKeyRegistrationScope registrationScope() const override
    {
        return foundation::GlobalHotKeyRegistrationScope::systemWide;
    }
    void setHandler(Handler) override {}
    bool registerHotKey(quint32, const core::ShortcutBinding& binding) override
    {
        return !m_taken->count({binding.keyCode, binding.modifiers});
    }
    void unregisterHotKey(quint32) override {}

private:
    std::set<std::pair<quint32, quint32>>* m_taken;
};

TEST(AbsentSpotlightResolverTest, AConflictIsARefusedGrab)
{
    std::set<std::pair<quint32, quint32>> taken{{kSpace, kCommand}};
    foundation::GlobalShortcutCoordinator coordinator(std::make_unique<DesktopBackend>(&taken));
    AbsentSpotlightResolver resolver;

    // Without a coordinator nothing can be told: no conflict.
    EXPECT_EQ(resolver.status({}, kSpace, kCommand), Status::noConflict());
    resolver.setCoordinator(&coordinator);
    // Not registered yet: no conflict.
    EXPECT_EQ(resolver.status({}, kSpace, kCommand), Status::noConflict());

    EXPECT_FALSE(coordinator.registerShortcut(QStringLiteral("quickSearch"), {kSpace, kCommand, QStringLiteral("⌘ Space")}, [] {}));
    EXPECT_EQ(resolver.status({}, kSpace, kCommand), Status::conflict());
    EXPECT_EQ(resolver.status({}, kSpace, kCommand | core::ShortcutBinding::shiftMask), Status::noConflict());
    EXPECT_EQ(resolver.turnOffSpotlightShortcut(kSpace, kCommand),
              Release::failed(SpotlightShortcutConflictResolver::conflictGuidance));
    EXPECT_TRUE(resolver.readHotKeys().isEmpty());

    // The user records another binding, which the desktop grants: no conflict any more.
    EXPECT_TRUE(coordinator.registerShortcut(QStringLiteral("quickSearch"),
                                             {kSpace, kCommand | core::ShortcutBinding::optionMask, QStringLiteral("⌥⌘ Space")}, [] {}));
    EXPECT_EQ(resolver.status({}, kSpace, kCommand), Status::noConflict());
    EXPECT_EQ(resolver.status({}, kSpace, kCommand | core::ShortcutBinding::optionMask), Status::noConflict());
    EXPECT_EQ(resolver.turnOffSpotlightShortcut(kSpace, kCommand | core::ShortcutBinding::optionMask), Release::unchanged());

    // The other program lets go and the binding is registered again: no conflict.
    taken.clear();
    EXPECT_TRUE(coordinator.registerShortcut(QStringLiteral("quickSearch"), {kSpace, kCommand, QStringLiteral("⌘ Space")}, [] {}));
    EXPECT_EQ(resolver.status({}, kSpace, kCommand), Status::noConflict());
}

} // namespace
} // namespace vl::shortcuts
