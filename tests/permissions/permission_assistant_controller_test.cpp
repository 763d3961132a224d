// The floating assistant panel: which card each presentation gets, reuse of its one panel,
// closing, the check on every refresh, its place on the screen, and the written instructions when
// this desktop cannot open a settings page.
#include "permissions/permission_assistant_panel.h"
#include "permissions/permission_assistant_scene.h"
#include "permissions/permission_card_capability_setup.h"
#include "permissions/permission_card_close_button.h"
#include "permissions/permission_card_follow_up.h"
#include "permissions/permission_card_instructions.h"
#include "permissions/permission_card_switch.h"
#include "platform/overlay/desktop_compositing.h"
#include "settings/widgets/settings_palette.h"
#include "common/test_support.h"

#include <QAbstractButton>
#include <QDir>
#include <QImage>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using vl::core::MacPermission;
using vl::permissions::CapabilitySetupAssistantView;
using vl::permissions::CapabilitySetupOffer;
using vl::permissions::PermissionDragAssistantController;
using vl::permissions::PermissionFollowUpAssistantView;
using vl::permissions::PermissionInstructionsAssistantView;
using vl::permissions::PermissionSwitchAssistantView;
using vl::platform::PrivacyAccess;
using vl::platform::SettingsOpening;
using Presentation = vl::permissions::PermissionSetupFlowAssistant::Presentation;

namespace {

const CapabilitySetupOffer pasteOffer{QStringLiteral("Clipboard History"), QStringLiteral("Accessibility"),
                                      QStringLiteral("Set up Accessibility so Ctrl+V pastes into the app you’re using."),
                                      QStringLiteral("Set Up Paste…")};

class PermissionAssistantControllerTest : public ::testing::Test {
protected:
    vl::test::PermissionScene scene;
    PermissionDragAssistantController& assistant = *scene.assistant;
};

TEST_F(PermissionAssistantControllerTest, AccessibilityAndInputMonitoringHaveNoSwitchCard)
{
    assistant.presentEnableSwitch(MacPermission::accessibility);
    assistant.presentEnableSwitch(MacPermission::inputMonitoring);
    EXPECT_EQ(assistant.presentation(), std::nullopt);
    EXPECT_EQ(assistant.panel(), nullptr);
}

TEST_F(PermissionAssistantControllerTest, EachPresentationGetsItsCard)
{
    assistant.presentEnableSwitch(MacPermission::screenRecording);
    EXPECT_EQ(assistant.presentation(), Presentation::enableSwitch(MacPermission::screenRecording));
    EXPECT_NE(qobject_cast<PermissionSwitchAssistantView*>(assistant.card()), nullptr);

    assistant.presentFollowUp(MacPermission::inputMonitoring, {}, {});
    EXPECT_EQ(assistant.presentation(), Presentation::systemSettingsFollowUp(MacPermission::inputMonitoring));
    EXPECT_NE(qobject_cast<PermissionFollowUpAssistantView*>(assistant.card()), nullptr);

    assistant.present(pasteOffer, Presentation::pasteSetup(), {});
    EXPECT_EQ(assistant.presentation(), Presentation::pasteSetup());
    EXPECT_NE(qobject_cast<CapabilitySetupAssistantView*>(assistant.card()), nullptr);

    // The drag card's stand-in on this desktop.
    assistant.presentApplicationDrag(MacPermission::accessibility);
    EXPECT_EQ(assistant.presentation(), Presentation::applicationDrag(MacPermission::accessibility));
    auto* instructions = qobject_cast<PermissionInstructionsAssistantView*>(assistant.card());
    ASSERT_NE(instructions, nullptr);
    EXPECT_FALSE(instructions->showsInstructions());
}

TEST_F(PermissionAssistantControllerTest, ASecondCardReusesThePanelAndReplacesTheFirst)
{
    assistant.presentEnableSwitch(MacPermission::microphone);
    QWidget* panel = assistant.panel();
    QPointer<QWidget> first = assistant.card();
    ASSERT_NE(panel, nullptr);
    assistant.presentApplicationDrag(MacPermission::inputMonitoring);
    EXPECT_EQ(assistant.panel(), panel);
    EXPECT_NE(assistant.card(), first.data());
    vl::test::PermissionScene::settle();
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->size(), QSize(560, 92));
    EXPECT_TRUE(panel->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(panel->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(panel->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(panel->testAttribute(Qt::WA_ShowWithoutActivating));

    assistant.close();
    EXPECT_EQ(assistant.presentation(), std::nullopt);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(assistant.panel(), panel); // kept for reuse
}

TEST_F(PermissionAssistantControllerTest, OfferButtonClosesTheCardBeforeItsActionRuns)
{
    std::optional<std::optional<Presentation>> seenByAction;
    assistant.present(pasteOffer, Presentation::pasteSetup(), [&] { seenByAction = assistant.presentation(); });
    auto* card = qobject_cast<CapabilitySetupAssistantView*>(assistant.card());
    ASSERT_NE(card, nullptr);
    QTest::mouseClick(card->continueButton(), Qt::LeftButton);
    ASSERT_TRUE(seenByAction.has_value());
    EXPECT_EQ(*seenByAction, std::nullopt);
    EXPECT_EQ(assistant.presentation(), std::nullopt);
}

TEST_F(PermissionAssistantControllerTest, FollowUpRestartLeavesTheCardAndOpenSettingsClosesIt)
{
    int restarts = 0;
    int opens = 0;
    assistant.presentFollowUp(MacPermission::accessibility, [&] { ++opens; }, [&] { ++restarts; });
    auto* card = qobject_cast<PermissionFollowUpAssistantView*>(assistant.card());
    ASSERT_NE(card, nullptr);
    QTest::mouseClick(card->restartButton(), Qt::LeftButton);
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(assistant.presentation(), Presentation::systemSettingsFollowUp(MacPermission::accessibility));
    QTest::mouseClick(card->openSettingsButton(), Qt::LeftButton);
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(assistant.presentation(), std::nullopt);
}

TEST_F(PermissionAssistantControllerTest, TheCloseButtonOfEveryCardHidesThePanel)
{
    assistant.presentEnableSwitch(MacPermission::speechRecognition);
    auto* card = qobject_cast<vl::permissions::PermissionAssistantCard*>(assistant.card());
    ASSERT_NE(card, nullptr);
    QTest::mouseClick(card->closeButton(), Qt::LeftButton);
    EXPECT_EQ(assistant.presentation(), std::nullopt);
    EXPECT_FALSE(assistant.panel()->isVisible());
}

TEST_F(PermissionAssistantControllerTest, ARefreshClosesTheCardOnceItsPermissionIsGranted)
{
    // The paste offer is about accessibility.
    assistant.present(pasteOffer, Presentation::pasteSetup(), {});
    assistant.refreshState(*scene.coordinator);
    EXPECT_EQ(assistant.presentation(), Presentation::pasteSetup());
    scene.setAccess(MacPermission::accessibility, PrivacyAccess::granted);
    assistant.refreshState(*scene.coordinator);
    EXPECT_EQ(assistant.presentation(), std::nullopt);

    // The Dictation offer is never closed by a refresh, whatever is granted.
    for (MacPermission permission : allCasesOf(MacPermission{}))
        scene.setAccess(permission, PrivacyAccess::granted);
    assistant.present({}, Presentation::dictationSetup({MacPermission::microphone}), {});
    assistant.refreshState(*scene.coordinator);
    EXPECT_EQ(assistant.presentation(), Presentation::dictationSetup({MacPermission::microphone}));

    // Without a card nothing happens.
    assistant.close();
    QSignalSpy changes(&assistant, &PermissionDragAssistantController::presentationChanged);
    assistant.refreshState(*scene.coordinator);
    EXPECT_EQ(changes.count(), 0);
}

TEST_F(PermissionAssistantControllerTest, ThePanelSitsCentredAboveTheBottomOfTheScreenUnderThePointer)
{
    EXPECT_EQ(PermissionDragAssistantController::panelOrigin(QRect(0, 25, 1440, 850), QSize(560, 92)),
              QPoint(440, 25 + 850 - 34 - 92));
    EXPECT_EQ(PermissionDragAssistantController::panelOrigin(QRect(1920, 0, 1280, 1000), QSize(560, 92)),
              QPoint(1920 + 360, 1000 - 34 - 92));

    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect available = screen->availableGeometry();
    // A pointer on no screen falls back to the primary screen.
    assistant.setPointerSource([] { return QPoint(-50000, -50000); });
    assistant.presentEnableSwitch(MacPermission::microphone);
    EXPECT_EQ(assistant.panel()->pos(), PermissionDragAssistantController::panelOrigin(available, QSize(560, 92)));
    EXPECT_EQ(PermissionDragAssistantController::screenUnderPointer(available.center()), screen);
}

TEST_F(PermissionAssistantControllerTest, ASettingsPageThisDesktopCannotOpenTurnsTheCardIntoInstructions)
{
    scene.system.setSettingsOpening(SettingsOpening::showInstructions);
    scene.system.setStatus(vl::test::platformOf(MacPermission::microphone),
                           {PrivacyAccess::denied, QStringLiteral("No microphone is connected.")});
    scene.coordinator->refresh();

    // The switch card shows first; opening the page fails, so the instructions take its place
    // while the presentation stays the one the set-up asked for.
    assistant.presentEnableSwitch(MacPermission::microphone);
    scene.coordinator->openSettings(MacPermission::microphone);
    EXPECT_EQ(assistant.presentation(), Presentation::enableSwitch(MacPermission::microphone));
    auto* instructions = qobject_cast<PermissionInstructionsAssistantView*>(assistant.card());
    ASSERT_NE(instructions, nullptr);
    EXPECT_TRUE(instructions->showsInstructions());
    EXPECT_TRUE(instructions->message().startsWith(QStringLiteral("No microphone is connected. ")));

    // A failure about another permission leaves the card alone.
    assistant.presentEnableSwitch(MacPermission::screenRecording);
    scene.coordinator->openSettings(MacPermission::microphone);
    EXPECT_NE(qobject_cast<PermissionSwitchAssistantView*>(assistant.card()), nullptr);

    // A later card about a permission whose page failed starts with the instructions.
    scene.coordinator->openSettings(MacPermission::accessibility);
    assistant.presentApplicationDrag(MacPermission::accessibility);
    instructions = qobject_cast<PermissionInstructionsAssistantView*>(assistant.card());
    ASSERT_NE(instructions, nullptr);
    EXPECT_TRUE(instructions->showsInstructions());
    EXPECT_FALSE(instructions->openSettingsButton()->isVisible());
}

TEST_F(PermissionAssistantControllerTest, TheInstructionsCardOpensThePermissionsSettingsPane)
{
    assistant.presentApplicationDrag(MacPermission::inputMonitoring);
    auto* card = qobject_cast<PermissionInstructionsAssistantView*>(assistant.card());
    ASSERT_NE(card, nullptr);
    QTest::mouseClick(card->openSettingsButton(), Qt::LeftButton);
    EXPECT_EQ(scene.system.openedPanes(), QList<vl::platform::SettingsPane>{vl::platform::SettingsPane::inputMonitoring});
    EXPECT_FALSE(card->showsInstructions());
}

TEST_F(PermissionAssistantControllerTest, EveryCardFitsThePanel)
{
    // Writes each card to the build's screenshots folder as permission_card_<kind>.png.
    const auto shoot = [&](const QString& name) {
        QCoreApplication::processEvents();
        auto* card = qobject_cast<vl::permissions::PermissionAssistantCard*>(assistant.card());
        ASSERT_NE(card, nullptr);
        card->setPalette(vl::settings::SettingsPalette::standardPalette(false));
        QImage image(card->size(), QImage::Format_ARGB32);
        image.fill(QColor(0x70, 0x80, 0x90)); // a desktop behind the translucent panel
        card->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        EXPECT_TRUE(image.save(vl::test::screenshotPath(QStringLiteral("permission_card_") + name)));
        // Everything of the card lies inside it.
        for (QWidget* child : card->findChildren<QWidget*>()) {
            if (child->isVisible()) {
                EXPECT_TRUE(card->rect().contains(QRect(child->mapTo(card, QPoint()), child->size())))
                    << name.toStdString() << " " << child->metaObject()->className();
            }
        }
    };
    assistant.presentEnableSwitch(MacPermission::screenRecording);
    shoot(QStringLiteral("switch"));
    assistant.presentFollowUp(MacPermission::inputMonitoring, {}, {});
    shoot(QStringLiteral("followUp"));
    assistant.present(pasteOffer, Presentation::pasteSetup(), {});
    shoot(QStringLiteral("paste"));
    assistant.presentApplicationDrag(MacPermission::accessibility);
    shoot(QStringLiteral("instructions"));
    scene.system.setSettingsOpening(SettingsOpening::showInstructions);
    scene.coordinator->openSettings(MacPermission::accessibility);
    shoot(QStringLiteral("instructionsShown"));
}

// The microphone's notice on a desktop without a compositor: when its text grows into the
// instructions, the panel grows and is cut again with it, so it shows whole and its close button
// takes the click; it also closes by itself after its time.
TEST_F(PermissionAssistantControllerTest, ANoticeShowsWholeClosesByItsButtonAndByItsOwnTime)
{
    vl::platform::setDesktopCompositingProbe([] { return false; });
    scene.system.setSettingsOpening(SettingsOpening::showInstructions);
    scene.system.setStatus(vl::test::platformOf(MacPermission::microphone),
                           {PrivacyAccess::missing, QStringLiteral("No audio input device was found. Connect a microphone.")});
    scene.coordinator->refresh();
    assistant.presentEnableSwitch(MacPermission::microphone);
    scene.coordinator->openSettings(MacPermission::microphone);
    auto* card = qobject_cast<PermissionInstructionsAssistantView*>(assistant.card());
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(card->showsInstructions());
    auto* panel = assistant.panel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->height() >= card->heightForWidth(panel->width()); }, 5000))
        << "the panel did not grow with its text";
    QCoreApplication::processEvents();
    auto* close = card->findChild<QWidget*>(QStringLiteral("permission.assistant.close"));
    ASSERT_NE(close, nullptr);
    // The round button's middle: its corners are not drawn.
    const QRect closeInPanel(close->mapTo(panel, QPoint()), close->size());
    const QRect closeMiddle = closeInPanel.adjusted(closeInPanel.width() / 4, closeInPanel.height() / 4,
                                                    -closeInPanel.width() / 4, -closeInPanel.height() / 4);
    EXPECT_TRUE(QRegion(closeMiddle).subtracted(panel->mask()).isEmpty()) << "the close button is cut off";
    auto* body = card->findChild<QWidget*>(QStringLiteral("permission.assistant.card"));
    ASSERT_NE(body, nullptr);
    const QRect bodyInPanel(body->mapTo(panel, QPoint()), body->size());
    EXPECT_TRUE(panel->rect().contains(bodyInPanel));
    for (QWidget* child : card->findChildren<QWidget*>()) {
        if (child->isVisible()) {
            EXPECT_TRUE(card->rect().contains(QRect(child->mapTo(card, QPoint()), child->size())))
                << child->metaObject()->className();
        }
    }
    panel->grab().save(vl::test::screenshotPath(QStringLiteral("permission_notice_microphone")));
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_FALSE(assistant.presentation());
    EXPECT_FALSE(panel->isVisible());

    assistant.setNoticeDuration(std::chrono::milliseconds(50));
    assistant.presentEnableSwitch(MacPermission::microphone);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !assistant.presentation(); }, 5000)) << "the notice never closed";
    EXPECT_FALSE(panel->isVisible());
    // A setup offer waits for its answer.
    assistant.present(pasteOffer, Presentation::pasteSetup(), {});
    EXPECT_FALSE(QTest::qWaitFor([&] { return !assistant.presentation(); }, 300)) << "a setup offer closed by itself";
    vl::platform::setDesktopCompositingProbe({});
}

} // namespace
