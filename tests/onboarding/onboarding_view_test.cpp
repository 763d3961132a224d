// The onboarding window clicked through on the offscreen platform by its controls' identifiers:
// footer per step, continue titles, choices applied, skipping, saving and resuming, finishing the
// first run and ending a rerun; one walk writes a screenshot of every step.
#include "onboarding/onboarding_scene.h"
#include "common/test_support.h"
#include "onboarding/onboarding_set_up.h"
#include "onboarding/onboarding_try_row.h"
#include "onboarding/onboarding_view.h"
#include "onboarding/setup_settings_view.h"
#include "settings/widgets/settings_button.h"
#include "settings/widgets/settings_palette.h"

#include <QApplication>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using vl::core::Capability;
using vl::core::MacPermission;
using vl::onboarding::FirstLaunchGuide;
using vl::onboarding::OnboardingStep;
using vl::onboarding::OnboardingView;
using vl::platform::PrivacyAccess;
using vl::shortcuts::SpotlightShortcutConflictStatus;

namespace {

class OnboardingViewTest : public ::testing::Test {
protected:
    vl::test::OnboardingScene scene;
    vl::onboarding::SimulatedOnboardingAppModel& model = *scene.model;
    int mainWindowDismissals = 0;

    std::unique_ptr<OnboardingView> makeView()
    {
        auto view = std::make_unique<OnboardingView>(model, [this] { ++mainWindowDismissals; });
        view->setPalette(vl::settings::SettingsPalette::standardPalette(false));
        view->show();
        // Return and Escape are shortcuts of the active window.
        QApplication::setActiveWindow(view.get());
        return view;
    }

    // The control with this identifier, when it is on screen.
    static QAbstractButton* control(QWidget& view, const QString& name)
    {
        auto* button = view.findChild<QAbstractButton*>(name);
        return button && button->isVisible() ? button : nullptr;
    }
    static void click(QWidget& view, const QString& name)
    {
        QAbstractButton* button = control(view, name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        ASSERT_TRUE(button->isEnabled()) << name.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        vl::test::PermissionScene::settle();
    }
    // Switches a plugin on or off on the choose-plugins page.
    static void choose(QWidget& view, Capability capability, bool on)
    {
        QAbstractButton* toggle = control(view, QStringLiteral("onboarding.plugin.") + toString(capability));
        ASSERT_NE(toggle, nullptr);
        if (toggle->isChecked() != on)
            QTest::mouseClick(toggle, Qt::LeftButton);
    }
    static QString caption(QWidget& view)
    {
        auto* label = view.findChild<QLabel*>(QStringLiteral("onboarding.caption"));
        return label && label->isVisible() ? label->text() : QString();
    }
    static QString continueText(OnboardingView& view) { return view.continueButton()->text(); }
};

TEST_F(OnboardingViewTest, AFirstRunClickedThroughFromWelcomeToDoneWithAScreenshotOfEveryStep)
{
    model.setTakeOverOutcome(SpotlightShortcutConflictStatus::noConflict(), true);
    scene.run(vl::permissions::ReferenceApp::alfred);
    auto guide = std::make_shared<FirstLaunchGuide>();
    guide->tryHint = QStringLiteral("Copy two things, then press Super+Shift+Space.");
    int tries = 0;
    guide->tryIt = [&] { ++tries; };
    guide->later = QStringLiteral("Asks for Accessibility the first time you paste.");
    model.setSetupCard(Capability::clipboardHistory, guide);

    auto view = makeView();
    QStringList shots;
    const auto shoot = [&](const QString& step) {
        QCoreApplication::processEvents(); // pending layouts
        shots << vl::test::OnboardingScene::screenshot(*view, QStringLiteral("onboarding_") + step);
    };

    // Welcome: only Continue.
    EXPECT_EQ(view->flow().step, OnboardingStep::welcome());
    EXPECT_EQ(control(*view, QStringLiteral("onboarding.back")), nullptr);
    EXPECT_EQ(control(*view, QStringLiteral("onboarding.skip")), nullptr);
    EXPECT_EQ(control(*view, QStringLiteral("onboarding.close")), nullptr);
    EXPECT_EQ(continueText(*view), QStringLiteral("Continue"));
    EXPECT_TRUE(vl::test::userTexts(*view).contains(
        QStringLiteral("Plugins for your computer: Quick Search, Clipboard History, Snippets, and more.")));
    shoot(QStringLiteral("welcome"));
    click(*view, QStringLiteral("onboarding.continue"));

    // Quick Search: the takeover ran on entering, the launcher's row shows.
    EXPECT_EQ(view->flow().step, OnboardingStep::quickSearch());
    EXPECT_EQ(model.takeOverCount(), 1);
    EXPECT_NE(view->findChild<QWidget*>(QStringLiteral("onboarding.referenceApp")), nullptr);
    EXPECT_NE(control(*view, QStringLiteral("onboarding.back")), nullptr);
    // Linux key names and words only.
    EXPECT_TRUE(vl::test::userTexts(*view).contains(QStringLiteral("Press Super+Space and type “term”.")));
    for (const QString& text : vl::test::userTexts(*view))
        EXPECT_EQ(vl::test::macWordsIn(text), QStringList()) << text.toStdString();
    shoot(QStringLiteral("quickSearch"));
    click(*view, QStringLiteral("onboarding.continue"));

    // Choose: start from the enabled plugins, then keep two.
    EXPECT_EQ(view->flow().step, OnboardingStep::choosePlugins());
    for (Capability capability : view->flow().choices)
        choose(*view, capability, capability == Capability::clipboardHistory || capability == Capability::dictation);
    EXPECT_EQ(continueText(*view), QStringLiteral("Set Up 2 Plugins"));
    EXPECT_EQ(scene.shell->storedEnabledCapabilities().count(Capability::snippets), 1u); // not applied yet
    shoot(QStringLiteral("choosePlugins"));
    click(*view, QStringLiteral("onboarding.continue"));
    EXPECT_EQ(scene.shell->storedEnabledCapabilities(),
              (std::set{Capability::quickSearch, Capability::clipboardHistory, Capability::dictation}));

    // First set-up: Clipboard History, 1 of 2, Try It blocked until Accessibility is allowed.
    EXPECT_EQ(view->flow().step, OnboardingStep::setUp(Capability::clipboardHistory));
    EXPECT_EQ(caption(*view), QStringLiteral("1 of 2"));
    EXPECT_EQ(control(*view, QStringLiteral("onboarding.skip"))->toolTip(),
              QStringLiteral("Turns Clipboard History off and moves on."));
    QAbstractButton* tryIt = control(*view, QStringLiteral("onboarding.try"));
    ASSERT_NE(tryIt, nullptr);
    EXPECT_FALSE(tryIt->isEnabled());
    shoot(QStringLiteral("setUp.clipboardHistory"));
    scene.system.setAccess(vl::test::platformOf(MacPermission::accessibility), PrivacyAccess::granted);
    scene.scheduler.advance(1s);
    EXPECT_TRUE(tryIt->isEnabled());
    QTest::mouseClick(tryIt, Qt::LeftButton);
    EXPECT_EQ(tries, 1);
    click(*view, QStringLiteral("onboarding.continue"));

    // Second set-up: Dictation, 2 of 2; its Allow starts the permission set-up, Skip stops it.
    EXPECT_EQ(view->flow().step, OnboardingStep::setUp(Capability::dictation));
    EXPECT_EQ(caption(*view), QStringLiteral("2 of 2"));
    shoot(QStringLiteral("setUp.dictation"));
    click(*view, QStringLiteral("permission.button.microphone"));
    EXPECT_TRUE(scene.flow->isRunning());
    click(*view, QStringLiteral("onboarding.skip"));
    EXPECT_FALSE(scene.flow->isRunning());
    EXPECT_EQ(scene.shell->storedEnabledCapabilities().count(Capability::dictation), 0u);
    if (scene.system.pendingRequest())
        scene.system.answer(false);

    // Ready: what changed, Done.
    EXPECT_EQ(view->flow().step, OnboardingStep::ready());
    EXPECT_EQ(view->flow().plugins, std::vector{Capability::clipboardHistory});
    EXPECT_EQ(caption(*view), QString());
    EXPECT_EQ(control(*view, QStringLiteral("onboarding.back")), nullptr);
    EXPECT_EQ(continueText(*view), QStringLiteral("Done"));
    EXPECT_NE(view->findChild<QWidget*>(QStringLiteral("settings.group.What changed")), nullptr);
    shoot(QStringLiteral("ready"));
    click(*view, QStringLiteral("onboarding.done"));
    EXPECT_TRUE(scene.shell->didCompleteOnboarding());
    EXPECT_TRUE(scene.shell->setupProgress().isEmpty());
    EXPECT_EQ(mainWindowDismissals, 1);

    ASSERT_EQ(shots.size(), 6);
    for (const QString& shot : shots) {
        const QImage image(shot);
        EXPECT_EQ(image.size(), OnboardingView::viewSize) << shot.toStdString();
    }
}

TEST_F(OnboardingViewTest, QuickSearchKeepsContinueDisabledWhileTheTakeoverReportsAProblem)
{
    model.setTakeOverOutcome(SpotlightShortcutConflictStatus::unavailable(QStringLiteral("Remove the shortcut.")), false);
    auto view = makeView();
    click(*view, QStringLiteral("onboarding.continue"));
    ASSERT_EQ(view->flow().step, OnboardingStep::quickSearch());
    EXPECT_FALSE(view->continueButton()->isEnabled());
    // Return does nothing either.
    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_EQ(view->flow().step, OnboardingStep::quickSearch());
    model.setTakeOverOutcome(SpotlightShortcutConflictStatus::noConflict(), false);
    click(*view, QStringLiteral("onboarding.checkAgain"));
    EXPECT_TRUE(view->continueButton()->isEnabled());
    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_EQ(view->flow().step, OnboardingStep::choosePlugins());
}

TEST_F(OnboardingViewTest, NothingChosenGoesStraightToReadyAndTurnsEveryOfferedPluginOff)
{
    auto view = makeView();
    click(*view, QStringLiteral("onboarding.continue"));
    click(*view, QStringLiteral("onboarding.continue"));
    for (Capability capability : view->flow().choices)
        choose(*view, capability, false);
    EXPECT_EQ(continueText(*view), QStringLiteral("Continue"));
    choose(*view, Capability::timer, true);
    EXPECT_EQ(continueText(*view), QStringLiteral("Set Up 1 Plugin"));
    choose(*view, Capability::timer, false);
    click(*view, QStringLiteral("onboarding.continue"));
    EXPECT_EQ(view->flow().step, OnboardingStep::ready());
    EXPECT_EQ(scene.shell->storedEnabledCapabilities(), std::set{Capability::quickSearch});
    EXPECT_GE(model.reapplyCount(), 1);
}

TEST_F(OnboardingViewTest, BackFromTheFirstSetUpKeepsTheChoicesAndContinuingAgainRebuildsThePlugins)
{
    auto view = makeView();
    click(*view, QStringLiteral("onboarding.continue"));
    click(*view, QStringLiteral("onboarding.continue"));
    for (Capability capability : view->flow().choices)
        choose(*view, capability, capability == Capability::timer || capability == Capability::snippets);
    click(*view, QStringLiteral("onboarding.continue"));
    ASSERT_EQ(view->flow().step, OnboardingStep::setUp(Capability::snippets));
    click(*view, QStringLiteral("onboarding.back"));
    EXPECT_EQ(view->flow().step, OnboardingStep::choosePlugins());
    EXPECT_TRUE(control(*view, QStringLiteral("onboarding.plugin.timer"))->isChecked());
    EXPECT_TRUE(control(*view, QStringLiteral("onboarding.plugin.snippets"))->isChecked());
    choose(*view, Capability::snippets, false);
    click(*view, QStringLiteral("onboarding.continue"));
    EXPECT_EQ(view->flow().plugins, std::vector{Capability::timer});
    EXPECT_EQ(view->flow().step, OnboardingStep::setUp(Capability::timer));
    EXPECT_EQ(scene.shell->storedEnabledCapabilities().count(Capability::snippets), 0u);
}

TEST_F(OnboardingViewTest, QuittingAtASetUpStepResumesThereWithTheSameCaption)
{
    {
        auto view = makeView();
        click(*view, QStringLiteral("onboarding.continue"));
        click(*view, QStringLiteral("onboarding.continue"));
        for (Capability capability : view->flow().choices)
            choose(*view, capability,
                   capability == Capability::timer || capability == Capability::snippets ||
                       capability == Capability::emojiPicker);
        click(*view, QStringLiteral("onboarding.continue"));
        click(*view, QStringLiteral("onboarding.continue"));
        ASSERT_EQ(view->flow().step, OnboardingStep::setUp(Capability::snippets));
        EXPECT_EQ(caption(*view), QStringLiteral("2 of 3"));
    }
    EXPECT_EQ(scene.shell->setupProgress().step, QStringLiteral("setUp.snippets"));
    const int takeOvers = model.takeOverCount();
    const int reapplies = model.reapplyCount();
    auto resumed = makeView();
    EXPECT_EQ(resumed->flow().step, OnboardingStep::setUp(Capability::snippets));
    EXPECT_EQ(caption(*resumed), QStringLiteral("2 of 3"));
    // What the pages already passed did is redone.
    EXPECT_EQ(model.takeOverCount(), takeOvers + 1);
    EXPECT_EQ(model.reapplyCount(), reapplies + 1);
    // Showing the view again does not reload the flow.
    click(*resumed, QStringLiteral("onboarding.skip"));
    resumed->hide();
    resumed->show();
    EXPECT_EQ(resumed->flow().step, OnboardingStep::setUp(Capability::timer));
    EXPECT_EQ(caption(*resumed), QStringLiteral("2 of 2"));
}

TEST_F(OnboardingViewTest, ARerunFromTheSetupPageShowsCloseAndEndsWithoutClosingTheMainWindow)
{
    scene.shell->setDidCompleteOnboarding(true);
    vl::onboarding::SetupSettingsView setup(model);
    setup.show();
    QTest::mouseClick(setup.runAgainButton(), Qt::LeftButton);
    ASSERT_TRUE(model.isRunningSetupAgain());

    auto view = makeView();
    EXPECT_EQ(view->flow().step, OnboardingStep::welcome());
    QAbstractButton* close = control(*view, QStringLiteral("onboarding.close"));
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->toolTip(), QStringLiteral("Closes setup. What you changed so far stays as it is."));
    // The takeover does nothing after onboarding completed, so Continue never blocks.
    model.setTakeOverOutcome(SpotlightShortcutConflictStatus::unavailable(QStringLiteral("x")), false);
    click(*view, QStringLiteral("onboarding.continue"));
    EXPECT_TRUE(view->continueButton()->isEnabled());
    click(*view, QStringLiteral("onboarding.continue"));
    // Toggling and closing changes no plugin.
    const auto before = scene.shell->storedEnabledCapabilities();
    choose(*view, Capability::snippets, false);
    QTest::keyClick(view.get(), Qt::Key_Escape);
    EXPECT_FALSE(model.isRunningSetupAgain());
    EXPECT_EQ(scene.shell->storedEnabledCapabilities(), before);
    EXPECT_TRUE(scene.shell->setupProgress().isEmpty());
    EXPECT_EQ(mainWindowDismissals, 0);
}

TEST_F(OnboardingViewTest, DoneInARerunEndsItAndSkippedPluginsStayOff)
{
    scene.shell->setDidCompleteOnboarding(true);
    model.runSetupAgain();
    auto view = makeView();
    click(*view, QStringLiteral("onboarding.continue"));
    click(*view, QStringLiteral("onboarding.continue"));
    for (Capability capability : view->flow().choices)
        choose(*view, capability, capability == Capability::snippets);
    click(*view, QStringLiteral("onboarding.continue"));
    click(*view, QStringLiteral("onboarding.skip"));
    EXPECT_EQ(view->flow().step, OnboardingStep::ready());
    EXPECT_EQ(view->findChild<QWidget*>(QStringLiteral("settings.group.What Vellumet changes")), nullptr); // nothing changed
    click(*view, QStringLiteral("onboarding.done"));
    EXPECT_FALSE(model.isRunningSetupAgain());
    EXPECT_EQ(model.finishCount(), 0);
    EXPECT_EQ(mainWindowDismissals, 0);
    EXPECT_EQ(scene.shell->storedEnabledCapabilities().count(Capability::snippets), 0u);
}

TEST_F(OnboardingViewTest, ANewRunRecordsThePermissionsMissingAtItsStart)
{
    scene.setAccess(MacPermission::microphone, PrivacyAccess::granted);
    auto view = makeView();
    EXPECT_EQ(scene.shell->setupProgress().missingPermissions,
              (QStringList{QStringLiteral("accessibility"), QStringLiteral("inputMonitoring"),
                           QStringLiteral("speechRecognition"), QStringLiteral("screenRecording")}));
    EXPECT_EQ(scene.shell->setupProgress().step, QStringLiteral("welcome"));
}

TEST_F(OnboardingViewTest, TheSetupPageDoesNothingBeforeTheFirstRunCompleted)
{
    vl::onboarding::SetupSettingsView setup(model);
    EXPECT_EQ(setup.runAgainButton()->objectName(), QStringLiteral("settings.setup.runAgain"));
    EXPECT_EQ(setup.runAgainButton()->text(), QStringLiteral("Run Setup Again…"));
    auto progress = scene.shell->setupProgress();
    progress.step = QStringLiteral("choosePlugins");
    scene.shell->setSetupProgress(progress);
    QTest::mouseClick(setup.runAgainButton(), Qt::LeftButton);
    EXPECT_FALSE(model.isRunningSetupAgain());
    EXPECT_EQ(scene.shell->setupProgress().step, QStringLiteral("choosePlugins"));

    // After completion, even a rerun closed half-way starts again at welcome.
    scene.shell->setDidCompleteOnboarding(true);
    QTest::mouseClick(setup.runAgainButton(), Qt::LeftButton);
    EXPECT_TRUE(model.isRunningSetupAgain());
    EXPECT_TRUE(scene.shell->setupProgress().isEmpty());
    auto view = makeView();
    EXPECT_EQ(view->flow().step, OnboardingStep::welcome());
}

} // namespace
