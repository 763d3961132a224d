#include "platform/accessibility/accessibility_names.h"
#include "platform/accessibility/simulated_accessibility.h"

#include <gtest/gtest.h>

#include <QThread>

using vl::platform::AccessibilityElement;
using vl::platform::AccessibilityElementList;
using vl::platform::AccessibilityError;
using vl::platform::AccessibilityValue;
using vl::platform::SimulatedAccessibility;
namespace axAttribute = vl::platform::axAttribute;
namespace axRole = vl::platform::axRole;
namespace axSubrole = vl::platform::axSubrole;

namespace {

class SimulatedAccessibilityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app = sim.addApplication(300, QStringLiteral("Mail"));
        window = sim.addElement(app, axRole::window);
        sim.setFrame(window, QRectF(0, 0, 500, 400));
        back = sim.addElement(window, axRole::group);
        sim.setFrame(back, QRectF(0, 0, 200, 200));
        front = sim.addElement(window, axRole::button);
        sim.setFrame(front, QRectF(100, 100, 50, 50));
    }

    SimulatedAccessibility sim;
    AccessibilityElement app, window, back, front;
};

TEST_F(SimulatedAccessibilityTest, TheTreeGivesParentsChildrenWindowsAndFrames)
{
    EXPECT_EQ(sim.copyAttributeValue(front, axAttribute::parent).value, AccessibilityValue(window));
    EXPECT_EQ(sim.copyAttributeValue(window, axAttribute::children).value,
              AccessibilityValue(AccessibilityElementList{back, front}));
    EXPECT_EQ(sim.copyAttributeValue(app, axAttribute::windows).value, AccessibilityValue(AccessibilityElementList{window}));
    EXPECT_EQ(sim.copyAttributeValue(front, axAttribute::frame).value, AccessibilityValue(QRectF(100, 100, 50, 50)));
    EXPECT_EQ(sim.copyAttributeValue(app, axAttribute::parent).error, AccessibilityError::noValue);
    EXPECT_EQ(sim.copyAttributeValue(front, QStringLiteral("AXNothing")).error, AccessibilityError::attributeUnsupported);
    EXPECT_EQ(sim.applicationElement(300), app);
    EXPECT_EQ(sim.processId(front), 300);
}

TEST_F(SimulatedAccessibilityTest, TheElementAtAPointIsTheDeepestTopmostOne)
{
    struct Case {
        QPointF point;
        AccessibilityElement expected;
    };
    for (const Case& c : {Case{{120, 120}, front}, Case{{10, 10}, back}, Case{{400, 300}, window}, Case{{900, 900}, {}}}) {
        SCOPED_TRACE(c.point.x());
        const auto hit = sim.copyElementAtPosition(app, c.point);
        EXPECT_TRUE(hit.ok());
        EXPECT_EQ(hit.value.value_or(AccessibilityElement()), c.expected);
    }
}

TEST_F(SimulatedAccessibilityTest, APasswordFieldNeverGivesItsValue)
{
    const auto field = sim.addElement(window, axRole::textField,
                                      {{axAttribute::subrole, axSubrole::secureTextField},
                                       {axAttribute::value, QStringLiteral("secret")}});
    EXPECT_EQ(sim.copyAttributeValue(field, axAttribute::value).error, AccessibilityError::noValue);
    EXPECT_EQ(sim.copyAttributeValue(field, axAttribute::subrole).value, AccessibilityValue(axSubrole::secureTextField));
}

TEST_F(SimulatedAccessibilityTest, SlowAndUnresponsiveApplicationsAndCountedRequests)
{
    sim.setAnswerDelay(300, 1.0);
    sim.setMessagingTimeout(front, 0.5f);
    EXPECT_EQ(sim.copyAttributeValue(front, axAttribute::role).error, AccessibilityError::cannotComplete);
    sim.setMessagingTimeout(front, 2.0f);
    EXPECT_TRUE(sim.copyAttributeValue(front, axAttribute::role).ok());
    // Without its own timeout an element waits as long as the default allows.
    sim.setDefaultTimeout(0.8);
    EXPECT_EQ(sim.copyAttributeValue(back, axAttribute::role).error, AccessibilityError::cannotComplete);
    sim.setAnswerDelay(300, 0);

    sim.setUnresponsive(300, true);
    EXPECT_EQ(sim.copyActionNames(front).error, AccessibilityError::cannotComplete);
    EXPECT_EQ(sim.performAction(front, QStringLiteral("AXPress")), AccessibilityError::cannotComplete);
    sim.setUnresponsive(300, false);

    ASSERT_EQ(sim.requestCount(), 5);
    EXPECT_EQ(sim.requestCount(300), 5);
    EXPECT_EQ(sim.requestCount(999), 0);
    EXPECT_EQ(sim.requests().first().messagingTimeout, 0.5f);
    EXPECT_EQ(sim.requests().first().thread, QThread::currentThread());
    EXPECT_EQ(sim.requests().at(3).kind, SimulatedAccessibility::RequestKind::actionNames);
    sim.resetRequests();
    EXPECT_EQ(sim.requestCount(), 0);
}

TEST_F(SimulatedAccessibilityTest, ActionsChangesAndVanishedElements)
{
    sim.setActions(front, {QStringLiteral("AXPress")});
    EXPECT_EQ(sim.performAction(front, QStringLiteral("AXPress")), AccessibilityError::success);
    EXPECT_EQ(sim.performAction(front, QStringLiteral("AXRaise")), AccessibilityError::actionUnsupported);
    EXPECT_EQ(sim.performedActions(front), QStringList{QStringLiteral("AXPress")});

    sim.setAttribute(front, axAttribute::title, QStringLiteral("Send"));
    EXPECT_EQ(sim.setAttributeValue(front, axAttribute::title, QStringLiteral("Sent")), AccessibilityError::success);
    EXPECT_EQ(sim.copyAttributeValue(front, axAttribute::title).value, AccessibilityValue(QStringLiteral("Sent")));
    EXPECT_EQ(sim.setAttributeValue(front, axAttribute::parent, app), AccessibilityError::attributeUnsupported);

    sim.remove(window);
    EXPECT_EQ(sim.copyAttributeValue(front, axAttribute::role).error, AccessibilityError::invalidElement);
    EXPECT_EQ(sim.processId(front), std::nullopt);
    EXPECT_EQ(sim.copyAttributeValue(app, axAttribute::children).value, AccessibilityValue(AccessibilityElementList{}));

    sim.setAvailable(false);
    EXPECT_EQ(sim.copyAttributeValue(app, axAttribute::role).error, AccessibilityError::apiDisabled);
}

TEST(AccessibilityValue, ShapesAndNumbers)
{
    EXPECT_EQ(AccessibilityValue(1).numberText(), QStringLiteral("1"));
    EXPECT_EQ(AccessibilityValue(2.0).numberText(), QStringLiteral("2"));
    EXPECT_EQ(AccessibilityValue(0.1).numberText(), QStringLiteral("0.1"));
    EXPECT_EQ(AccessibilityValue(true).numberText(), std::nullopt);
    EXPECT_EQ(AccessibilityValue(3.5).integer(), std::nullopt);
    EXPECT_EQ(AccessibilityValue(3.0).integer(), 3);
    EXPECT_FALSE(AccessibilityValue(true).isNumber());
    EXPECT_EQ(AccessibilityValue(QPointF(1, 2)).size(), std::nullopt);
    EXPECT_EQ(AccessibilityValue(QSizeF(1, 2)).size(), QSizeF(1, 2));
    EXPECT_EQ(AccessibilityValue("text").string(), QStringLiteral("text"));
}

TEST(AccessibilityElement, TokensAreLowerCaseHexWithoutLeadingZeros)
{
    SimulatedAccessibility sim;
    const auto app = sim.addApplication(1);
    const QString token = app.token();
    EXPECT_FALSE(token.isEmpty());
    EXPECT_NE(token.front(), u'0');
    EXPECT_EQ(token, token.toLower());
    EXPECT_EQ(token, QString::number(app.identityHash(), 16));
    EXPECT_EQ(sim.applicationElement(1).token(), token);
    EXPECT_NE(sim.addElement(app, axRole::window).token(), token);
}

} // namespace
