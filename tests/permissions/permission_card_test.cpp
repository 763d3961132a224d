// The permission assistant's cards: their texts per permission, their buttons and callbacks, the
// close button's hit area, the wrapping rule, and the instructions card that stands in for the
// drag card on this desktop.
#include "core/mac_permission.h"
#include "core/permission_model.h"
#include "permissions/permission_card_capability_setup.h"
#include "permissions/permission_card_close_button.h"
#include "permissions/permission_card_follow_up.h"
#include "permissions/permission_card_instructions.h"
#include "permissions/permission_card_switch.h"
#include "settings/widgets/settings_label.h"

#include <QAbstractButton>
#include <QTest>

#include <gtest/gtest.h>

using vl::core::MacPermission;
using vl::permissions::CapabilitySetupAssistantView;
using vl::permissions::CapabilitySetupOffer;
using vl::permissions::PermissionAssistantCard;
using vl::permissions::PermissionAssistantCloseButton;
using vl::permissions::PermissionFollowUpAssistantView;
using vl::permissions::PermissionInstructionsAssistantView;
using vl::permissions::PermissionSwitchAssistantView;
using vl::platform::SettingsOpening;

namespace {

const CapabilitySetupOffer dictationOffer{QStringLiteral("Dictation"),
                                          QStringLiteral("Microphone and Speech Recognition"),
                                          QStringLiteral("Set up Microphone and Speech Recognition to use Dictation."),
                                          QStringLiteral("Set Up Dictation…")};

// Lays a card out in the panel's area, as the panel does.
template <class Card>
void layOut(Card& card)
{
    card.setFixedSize(PermissionAssistantCard::cardSize);
    card.show();
    QCoreApplication::sendPostedEvents();
}

TEST(PermissionCardTest, EveryPermissionNamesItsOwnTitleInTheSwitchAndFollowUpTexts)
{
    struct Case {
        MacPermission permission;
        const char* title;
    };
    for (const Case& c : {Case{MacPermission::accessibility, "Accessibility"},
                          Case{MacPermission::inputMonitoring, "Key and Pointer Reading"},
                          Case{MacPermission::microphone, "Microphone"},
                          Case{MacPermission::speechRecognition, "Speech Recognition"},
                          Case{MacPermission::screenRecording, "Screen Recording"}}) {
        SCOPED_TRACE(c.title);
        const QString title = QString::fromUtf8(c.title);
        PermissionSwitchAssistantView toggle(c.permission, {});
        EXPECT_EQ(toggle.message(), QStringLiteral("Turn on the ") + title + QStringLiteral(" switch in the list above."));
        EXPECT_EQ(toggle.accessibleName(), QStringLiteral("Enable ") + title + QStringLiteral(" for Vellumet in Settings"));
        EXPECT_EQ(toggle.closeButton()->accessibleName(), QStringLiteral("Close permission helper"));
        EXPECT_FALSE(toggle.wrapsMessage());

        PermissionFollowUpAssistantView followUp(c.permission, {}, {}, {});
        const QString question = QStringLiteral("Turned on ") + title + QStringLiteral(" for Vellumet? Restart to finish.");
        EXPECT_EQ(followUp.message(), question);
        EXPECT_EQ(followUp.accessibleName(), question);
        EXPECT_EQ(followUp.closeButton()->accessibleName(), QStringLiteral("Close permission follow-up"));
        EXPECT_TRUE(followUp.wrapsMessage());
    }
}

TEST(PermissionCardTest, TheCardFrameShowsTheProductTitleAndIcon)
{
    PermissionSwitchAssistantView card(MacPermission::screenRecording, {});
    layOut(card);
    EXPECT_EQ(card.titleLabel()->text(), QStringLiteral("Vellumet"));
    EXPECT_EQ(card.titleLabel()->font().pixelSize(), 15);
    EXPECT_EQ(card.messageLabel()->font().pixelSize(), 11);
    EXPECT_EQ(card.iconLabel()->size(), QSize(42, 42));
    EXPECT_FALSE(card.iconLabel()->pixmap().isNull());
    // The card style: 78% of the control background.
    EXPECT_NEAR(PermissionAssistantCard::cardFill(card.palette()).alphaF(), 0.78, 0.01);
    // Padded 6 on every side.
    EXPECT_EQ(card.body()->geometry(), QRect(6, 6, 548, 80));
}

TEST(PermissionCardTest, TheCloseButtonReactsTenPointsAroundItsCircleAndLiesOnTheTopTrailingCorner)
{
    int dismissals = 0;
    PermissionSwitchAssistantView card(MacPermission::microphone, [&] { ++dismissals; });
    layOut(card);
    PermissionAssistantCloseButton* close = card.closeButton();
    EXPECT_EQ(close->size(), QSize(40, 40));
    EXPECT_EQ(close->circleRect(), QRect(10, 10, 20, 20));
    const QRect body = card.body()->geometry();
    EXPECT_EQ(close->geometry().topRight(), body.topRight());
    // A click in the padding, outside the drawn circle, still closes.
    QTest::mouseClick(close, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(dismissals, 1);
}

TEST(PermissionCardTest, ALongFollowUpQuestionWrapsOntoASecondLineInsideTheCard)
{
    PermissionFollowUpAssistantView card(MacPermission::speechRecognition, {}, {}, {});
    layOut(card);
    const QFontMetrics metrics(card.messageLabel()->font());
    EXPECT_TRUE(card.messageLabel()->wordWrap());
    EXPECT_GE(card.messageLabel()->height(), 2 * metrics.lineSpacing() - 1);
    EXPECT_LE(card.messageLabel()->geometry().bottom(), card.body()->height());
}

TEST(PermissionCardTest, FollowUpButtonsRunTheirOwnCallbacks)
{
    QStringList log;
    PermissionFollowUpAssistantView card(
        MacPermission::accessibility, [&] { log << QStringLiteral("open"); }, [&] { log << QStringLiteral("restart"); },
        [&] { log << QStringLiteral("dismiss"); });
    layOut(card);
    EXPECT_EQ(card.openSettingsButton()->text(), QStringLiteral("Open Settings…"));
    EXPECT_EQ(card.restartButton()->text(), QStringLiteral("Restart Vellumet"));
    QTest::mouseClick(card.openSettingsButton(), Qt::LeftButton);
    QTest::mouseClick(card.restartButton(), Qt::LeftButton);
    QTest::mouseClick(card.closeButton(), Qt::LeftButton);
    EXPECT_EQ(log, (QStringList{QStringLiteral("open"), QStringLiteral("restart"), QStringLiteral("dismiss")}));
    // Clear of the close button.
    EXPECT_LE(card.restartButton()->mapTo(&card, QPoint(card.restartButton()->width(), 0)).x(),
              card.closeButton()->geometry().left() + 12);
}

TEST(PermissionCardTest, TheCapabilityOfferUsesItsTextsVerbatim)
{
    int continued = 0;
    int dismissed = 0;
    CapabilitySetupAssistantView card(dictationOffer, [&] { ++continued; }, [&] { ++dismissed; });
    layOut(card);
    EXPECT_EQ(card.message(), dictationOffer.instruction);
    EXPECT_EQ(card.continueButton()->text(), QStringLiteral("Set Up Dictation…"));
    EXPECT_EQ(card.closeButton()->accessibleName(), QStringLiteral("Close Dictation setup"));
    EXPECT_EQ(card.accessibleName(), QStringLiteral("Dictation needs Microphone and Speech Recognition"));
    EXPECT_FALSE(card.wrapsMessage());
    QTest::mouseClick(card.continueButton(), Qt::LeftButton);
    EXPECT_EQ(continued, 1);
    EXPECT_EQ(dismissed, 0);
}

TEST(PermissionCardTest, TheInstructionsCardOpensSettingsAndFallsBackToWrittenInstructions)
{
    std::vector<SettingsOpening> answers{SettingsOpening::opened, SettingsOpening::showInstructions};
    int opened = 0;
    PermissionInstructionsAssistantView card(
        MacPermission::inputMonitoring, QStringLiteral("The X server does not let programs listen."),
        [&] { return answers.at(size_t(opened++)); }, {}, false);
    layOut(card);
    EXPECT_EQ(card.message(),
              QStringLiteral("Allow Key and Pointer Reading for Vellumet in the settings that opened, then come back."));
    EXPECT_EQ(card.accessibleName(), QStringLiteral("Allow Key and Pointer Reading for Vellumet"));

    // The desktop's settings opened: the card stays as it is.
    QTest::mouseClick(card.openSettingsButton(), Qt::LeftButton);
    EXPECT_FALSE(card.showsInstructions());
    EXPECT_TRUE(card.openSettingsButton()->isVisible());

    // No settings application: the instructions replace the message, with the desktop's reason.
    QTest::mouseClick(card.openSettingsButton(), Qt::LeftButton);
    EXPECT_EQ(opened, 2);
    EXPECT_TRUE(card.showsInstructions());
    EXPECT_TRUE(card.message().startsWith(QStringLiteral("The X server does not let programs listen. ")));
    EXPECT_EQ(card.message(), PermissionInstructionsAssistantView::instructions(
                                  MacPermission::inputMonitoring, QStringLiteral("The X server does not let programs listen.")));
    EXPECT_FALSE(card.openSettingsButton()->isVisible());
}

TEST(PermissionCardTest, InstructionsWithoutAReasonAreTheWrittenStepsAlone)
{
    for (MacPermission permission : allCasesOf(MacPermission{})) {
        const QString text = PermissionInstructionsAssistantView::instructions(permission, QStringLiteral("  "));
        EXPECT_FALSE(text.isEmpty());
        EXPECT_FALSE(text.startsWith(QLatin1Char(' '))) << text.toStdString();
    }
}

} // namespace
