#include "framework/menu_bar_attention.h"
#include "framework/menu_bar_status.h"

#include "app/composition/capability_table.h"
#include "core/capability_catalog.h"

#include <gtest/gtest.h>

using namespace vl::core;
using vl::app::CapabilityMenuBarAttention;
using vl::app::CapabilityMenuBarStatus;
using vl::app::MenuBarAttention;
using vl::app::MenuBarAttentionReason;
using vl::app::MenuBarItem;
using vl::app::MenuBarStatus;

namespace {

class MenuBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CapabilityCatalog::resetForTesting();
        CapabilityCatalog::registerDescriptors(vl::app::builtInCapabilityDescriptors());
        status.onChange = [this] { ++statusChanges; };
        attention.onChange = [this] { ++attentionChanges; };
    }
    void TearDown() override { CapabilityCatalog::resetForTesting(); }

    static MenuBarItem item(const QString& id, std::function<void()> action = {})
    {
        return MenuBarItem{id, QStringLiteral("Title ") + id, QStringLiteral("timer"), false, std::move(action)};
    }

    MenuBarStatus status;
    MenuBarAttention attention;
    int statusChanges = 0;
    int attentionChanges = 0;
};

TEST_F(MenuBarTest, newItemActionsAloneReplaceTheOldOnesWithoutARedraw)
{
    int chosen = 0;
    CapabilityMenuBarStatus timers{&status, Capability::timer};
    timers.update(QStringLiteral("4:59"), QStringLiteral("Timer, 4:59"), {item(QStringLiteral("timer.stop"), [&] { chosen = 1; })},
                  false);
    ASSERT_EQ(statusChanges, 1);

    timers.update(QStringLiteral("4:59"), QStringLiteral("Timer, 4:59"), {item(QStringLiteral("timer.stop"), [&] { chosen = 2; })},
                  false);
    EXPECT_EQ(statusChanges, 1);
    status.itemGroups().at(0).at(0).action();
    EXPECT_EQ(chosen, 2);
}

TEST_F(MenuBarTest, anEmptyPartForACapabilityWithoutPartIsNoChange)
{
    status.update(std::nullopt, std::nullopt, {}, false, Capability::keystrokes);
    EXPECT_EQ(statusChanges, 0);
    status.update(std::nullopt, std::nullopt, {}, true, Capability::keystrokes);
    EXPECT_EQ(statusChanges, 1);
}

TEST_F(MenuBarTest, everyVisibleFieldCountsAsAChange)
{
    const auto base = [&] { return std::vector<MenuBarItem>{item(QStringLiteral("a"))}; };
    status.update(QStringLiteral("t"), QStringLiteral("s"), base(), false, Capability::timer);
    int expected = 1;

    auto checked = base();
    checked[0].isChecked = true;
    status.update(QStringLiteral("t"), QStringLiteral("s"), checked, false, Capability::timer);
    EXPECT_EQ(statusChanges, ++expected);

    auto retitled = checked;
    retitled[0].title = QStringLiteral("Other");
    status.update(QStringLiteral("t"), QStringLiteral("s"), retitled, false, Capability::timer);
    EXPECT_EQ(statusChanges, ++expected);

    auto noImage = retitled;
    noImage[0].systemImage.reset();
    status.update(QStringLiteral("t"), QStringLiteral("s"), noImage, false, Capability::timer);
    EXPECT_EQ(statusChanges, ++expected);

    status.update(QStringLiteral("t"), std::nullopt, noImage, false, Capability::timer);
    EXPECT_EQ(statusChanges, ++expected);
    status.update(std::nullopt, std::nullopt, noImage, false, Capability::timer);
    EXPECT_EQ(statusChanges, ++expected);
    status.update(std::nullopt, std::nullopt, {}, false, Capability::timer);
    EXPECT_EQ(statusChanges, ++expected);
}

TEST_F(MenuBarTest, theTitleComesFromTheFirstTitledPartInDisplayOrder)
{
    // Keystrokes comes after Timers in the catalogue; both titled, no precedence.
    status.update(QStringLiteral("keys"), QStringLiteral("Keys shown"), {}, false, Capability::keystrokes);
    status.update(QStringLiteral("1:00"), std::nullopt, {}, false, Capability::timer);
    EXPECT_EQ(status.title(), QStringLiteral("1:00"));
    EXPECT_EQ(status.spokenTitle(), std::nullopt); // may be absent while the title is present

    // A part taking precedence without a title does not provide it.
    status.update(std::nullopt, std::nullopt, {item(QStringLiteral("rec"))}, true, Capability::screenshotTools);
    EXPECT_EQ(status.title(), QStringLiteral("1:00"));

    status.update(QStringLiteral("0:03"), QStringLiteral("Recording, 0:03"), {}, true, Capability::translation);
    EXPECT_EQ(status.title(), QStringLiteral("0:03"));
    EXPECT_EQ(status.spokenTitle(), QStringLiteral("Recording, 0:03"));

    const auto ordered = status.orderedParts();
    ASSERT_EQ(ordered.size(), 4u);
    EXPECT_EQ(ordered[0].items.size(), 1u); // screenshotTools: precedence, earlier in the catalogue
    EXPECT_EQ(ordered[1].title, QStringLiteral("0:03"));
    EXPECT_EQ(ordered[2].title, QStringLiteral("1:00"));
    EXPECT_EQ(ordered[3].title, QStringLiteral("keys"));
    EXPECT_EQ(status.itemGroups().size(), 1u); // empty item lists are left out
}

TEST_F(MenuBarTest, removingAPartNotifiesOnlyWhenOneWasStored)
{
    status.removePart(Capability::timer);
    EXPECT_EQ(statusChanges, 0);
    status.update(std::nullopt, std::nullopt, {}, false, Capability::timer); // stored, no change
    status.removePart(Capability::timer);
    EXPECT_EQ(statusChanges, 1);
    EXPECT_TRUE(status.parts().empty());
}

TEST_F(MenuBarTest, attentionNotifiesOnlyOnRealChanges)
{
    CapabilityMenuBarAttention timers{&attention, Capability::timer};
    timers.set(QStringLiteral("timer done"));
    timers.set(QStringLiteral("timer done"));
    EXPECT_EQ(attentionChanges, 1);
    timers.set(QStringLiteral("2 timers done"));
    EXPECT_EQ(attentionChanges, 2);
    attention.clear(MenuBarAttentionReason::update());
    EXPECT_EQ(attentionChanges, 2);
    timers.clear();
    EXPECT_EQ(attentionChanges, 3);
    EXPECT_TRUE(attention.phrases().empty());
}

TEST_F(MenuBarTest, attentionTextPutsTheUpdateFirstThenCatalogueOrder)
{
    EXPECT_EQ(attention.text(QStringLiteral("Vellumet")), QStringLiteral("Vellumet"));

    attention.set(MenuBarAttentionReason::forCapability(Capability::keystrokes), QStringLiteral("keys"));
    attention.set(MenuBarAttentionReason::forCapability(Capability::timer), QStringLiteral("timer done"));
    attention.set(MenuBarAttentionReason::forCapability(Capability::screenshotTools), QStringLiteral("recording"));
    attention.set(MenuBarAttentionReason::update(), QStringLiteral("update ready"));

    EXPECT_EQ(attention.text(QStringLiteral("Vellumet")),
              QStringLiteral("Vellumet, update ready, recording, timer done, keys"));
}

} // namespace
