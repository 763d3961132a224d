// The key display names presses by the program's global shortcuts in force, and steps aside for
// its own screenshot shortcuts.
#include "capabilities/keystrokes/engine/key_display_shortcuts.h"

#include "foundation/global_shortcut_coordinator.h"
#include "platform/input/mac_key_code.h"

#include <gtest/gtest.h>

using vl::core::ShortcutBinding;
using vl::foundation::GlobalShortcutCoordinator;
using vl::keystrokes::KeyDisplayShortcuts;
namespace K = vl::platform::MacKeyCode;

namespace {

class RefusingSomeHotKeys final : public vl::foundation::GlobalHotKeyRegistering {
public:
    vl::foundation::GlobalHotKeyRegistrationScope registrationScope() const override
    {
        return vl::foundation::GlobalHotKeyRegistrationScope::systemWide;
    }
    void setHandler(Handler) override {}
    bool registerHotKey(quint32, const ShortcutBinding& binding) override { return binding.keyCode != K::q; }
    void unregisterHotKey(quint32) override {}
};

const ShortcutBinding superShiftK{K::k, ShortcutBinding::commandMask | ShortcutBinding::shiftMask, QStringLiteral("⇧⌘K")};
const ShortcutBinding superShiftQ{K::q, ShortcutBinding::commandMask | ShortcutBinding::shiftMask, QStringLiteral("⇧⌘Q")};
const ShortcutBinding superShift5{K::digit5, ShortcutBinding::commandMask | ShortcutBinding::shiftMask,
                                  QStringLiteral("⇧⌘5")};

} // namespace

TEST(KeyDisplayShortcuts, OnlyRegistrationsInForceCount)
{
    GlobalShortcutCoordinator coordinator(std::make_unique<RefusingSomeHotKeys>());
    coordinator.registerShortcut(QStringLiteral("keystrokes"), superShiftK, [] {});
    coordinator.registerShortcut(QStringLiteral("timer"), superShiftQ, [] {});
    coordinator.registerShortcut(QStringLiteral("screenshotArea"), superShift5, [] {});
    const auto active = KeyDisplayShortcuts::activeBindings(coordinator);
    EXPECT_EQ(active.size(), 2);
    EXPECT_EQ(active.value(QStringLiteral("keystrokes")), superShiftK);
    EXPECT_FALSE(active.contains(QStringLiteral("timer")));
    EXPECT_EQ(KeyDisplayShortcuts::screenshotBindings(coordinator), std::vector<ShortcutBinding>{superShift5});
}
