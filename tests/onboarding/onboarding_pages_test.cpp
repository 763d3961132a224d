// The onboarding's pages against the simulated permissions and the manual scheduler: the Quick
// Search step's takeover notes and conflict row, the set-up step's rows, try row blocking, result,
// conflict row and refresh loop, the ready page's changes, and the first-launch guide's pieces.
#include "onboarding/onboarding_quick_search.h"
#include "common/test_support.h"
#include "onboarding/onboarding_ready.h"
#include "onboarding/onboarding_reference_app_row.h"
#include "onboarding/onboarding_scene.h"
#include "onboarding/onboarding_set_up.h"
#include "onboarding/onboarding_try_row.h"
#include "settings/widgets/divided_rows.h"
#include "settings/widgets/permission_row.h"
#include "settings/widgets/settings_button.h"
#include "settings/widgets/settings_group.h"
#include "settings/widgets/settings_group_header.h"
#include "settings/widgets/settings_hero.h"
#include "settings/widgets/settings_label.h"
#include "settings/widgets/settings_labeled_content.h"
#include "settings/widgets/settings_note.h"
#include "settings/widgets/settings_palette.h"
#include "settings/widgets/settings_row_label.h"

#include <QDir>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using vl::core::Capability;
using vl::core::CapabilityShortcut;
using vl::core::MacPermission;
using vl::onboarding::FirstLaunchGuide;
using vl::onboarding::OnboardingQuickSearch;
using vl::onboarding::OnboardingReady;
using vl::onboarding::OnboardingSetUp;
using vl::onboarding::OnboardingTryRow;
using vl::permissions::ReferenceApp;
using vl::platform::PrivacyAccess;
using vl::shortcuts::SpotlightShortcutConflictStatus;

namespace {

class OnboardingPagesTest : public ::testing::Test {
protected:
    vl::test::OnboardingScene scene;
    vl::onboarding::SimulatedOnboardingAppModel& model = *scene.model;

    static std::vector<QString> rowTitles(vl::settings::SettingsGroup* group)
    {
        std::vector<QString> titles;
        for (int i = 0; i < group->rows()->rowCount(); ++i) {
            QWidget* row = group->rows()->row(i);
            auto* label = qobject_cast<vl::settings::SettingsRowLabel*>(row);
            if (!label)
                label = row->findChild<vl::settings::SettingsRowLabel*>();
            titles.push_back(label ? label->titleLabel()->text() : QString());
        }
        return titles;
    }
    static vl::settings::SettingsGroup* group(QWidget& page) { return page.findChild<vl::settings::SettingsGroup*>(); }
};

TEST_F(OnboardingPagesTest, QuickSearchTakesOverOnAppearingAndShowsHowToGiveItBack)
{
    model.setTakeOverOutcome(SpotlightShortcutConflictStatus::noConflict(), true);
    OnboardingQuickSearch page(model);
    EXPECT_EQ(model.takeOverCount(), 0);
    page.show();
    EXPECT_EQ(model.takeOverCount(), 1);
    EXPECT_TRUE(scene.shell->setupProgress().tookCommandSpace);
    EXPECT_EQ(page.tryRow()->label()->titleLabel()->text(), QStringLiteral("Press Super+Space and type “term”."));
    EXPECT_FALSE(page.tryRow()->blocked().has_value());
    EXPECT_EQ(page.noteText(), OnboardingQuickSearch::takeoverNote(QStringLiteral("Super+Space")));
    EXPECT_TRUE(page.noteText().startsWith(QStringLiteral("Takes over desktop search’s Super+Space. To give it back, turn on desktop search’s shortcut in Settings")));
    auto* open = page.findChild<QAbstractButton*>(QStringLiteral("onboarding.openKeyboardShortcuts"));
    ASSERT_NE(open, nullptr);
    QTest::mouseClick(open, Qt::LeftButton);
    ASSERT_EQ(model.openedPages().size(), 1u);
    EXPECT_EQ(model.openedPages().front(), vl::core::SystemSettingsPage::keyboardShortcuts());
    QTest::mouseClick(page.tryRow()->tryButton(), Qt::LeftButton);
    EXPECT_EQ(model.quickSearchOpenings(), 1);
}

TEST_F(OnboardingPagesTest, TheQuickSearchStepShowsLinuxKeysAndWords)
{
    model.setTakeOverOutcome(SpotlightShortcutConflictStatus::noConflict(), true);
    OnboardingQuickSearch page(model);
    page.resize(620, 560);
    page.show();
    QApplication::processEvents();
    const QStringList texts = vl::test::userTexts(page);
    EXPECT_TRUE(texts.contains(QStringLiteral("Press Super+Space and type “term”.")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Takes over desktop search’s Super+Space. To give it back, turn on desktop "
                                              "search’s shortcut in Settings › Keyboard › Keyboard Shortcuts.")));
    for (const QString& text : texts)
        EXPECT_EQ(vl::test::macWordsIn(text), QStringList()) << text.toStdString();
    const QString path = vl::test::screenshotPath(QStringLiteral("onboarding_quick_search"));
    ASSERT_TRUE(page.grab().save(path));
    EXPECT_FALSE(QImage(path).isNull());
}

TEST_F(OnboardingPagesTest, WithoutABindingTheHintAsksToClickAndNoTakeoverNoteShows)
{
    model.setBinding(CapabilityShortcut::quickSearch, std::nullopt);
    model.setTakeOverOutcome(SpotlightShortcutConflictStatus::noConflict(), true);
    OnboardingQuickSearch page(model);
    page.show();
    EXPECT_EQ(page.tryRow()->label()->titleLabel()->text(), QStringLiteral("Click Try It and type “term”."));
    EXPECT_FALSE(scene.shell->setupProgress().tookCommandSpace);
    EXPECT_EQ(page.noteText(), QString());
}

TEST_F(OnboardingPagesTest, ATakeoverProblemShowsInOrangeUntilCheckAgainSucceeds)
{
    const QString recovery = QStringLiteral("Open Settings → Keyboard → Keyboard Shortcuts, turn off the desktop search’s "
                                            "shortcut, then return to Vellumet.");
    model.setTakeOverOutcome(SpotlightShortcutConflictStatus::unavailable(recovery), false);
    OnboardingQuickSearch page(model);
    page.show();
    EXPECT_EQ(page.noteText(), recovery);
    auto* note = page.findChild<vl::settings::SettingsNote*>();
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->textColor(), vl::settings::SettingsPalette::system(vl::platform::SystemColor::orange, note->palette()));
    auto* checkAgain = page.findChild<QAbstractButton*>(QStringLiteral("onboarding.checkAgain"));
    ASSERT_NE(checkAgain, nullptr);
    model.setTakeOverOutcome(SpotlightShortcutConflictStatus::noConflict(), false);
    QTest::mouseClick(checkAgain, Qt::LeftButton);
    EXPECT_EQ(model.takeOverCount(), 2);
    EXPECT_EQ(page.noteText(), QString());
}

TEST_F(OnboardingPagesTest, TheRunningLauncherShowsItsRowUntilQuittingIt)
{
    scene.run(ReferenceApp::alfred, 812);
    OnboardingQuickSearch page(model);
    page.show();
    auto* row = page.findChild<vl::onboarding::OnboardingReferenceAppRow*>();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->findChild<vl::settings::SettingsRowLabel*>()->titleLabel()->text(),
              QStringLiteral("Alfred is running and uses the same shortcuts."));
    EXPECT_EQ(row->quitButton()->text(), QStringLiteral("Quit Alfred"));
    QTest::mouseClick(row->quitButton(), Qt::LeftButton);
    EXPECT_EQ(scene.closeRequests, QList<vl::platform::ProcessId>{812});
    scene.running.clear(); // it quits
    scene.scheduler.advance(400ms);
    vl::test::PermissionScene::settle();
    EXPECT_EQ(page.findChild<vl::onboarding::OnboardingReferenceAppRow*>(), nullptr);
}

TEST_F(OnboardingPagesTest, SetUpShowsAPermissionRowPerRequiredPermissionWithThePluginsSentence)
{
    OnboardingSetUp page(model, Capability::dictation);
    auto* rows = group(page)->rows();
    std::vector<MacPermission> shown;
    for (int i = 0; i < rows->rowCount(); ++i) {
        if (auto* row = qobject_cast<vl::settings::PermissionRow*>(rows->row(i))) {
            shown.push_back(row->permission());
            EXPECT_FALSE(row->isOptional());
        }
    }
    EXPECT_EQ(shown, (std::vector{MacPermission::accessibility, MacPermission::microphone, MacPermission::speechRecognition}));
    auto* first = qobject_cast<vl::settings::PermissionRow*>(rows->row(0));
    EXPECT_EQ(first->findChild<vl::settings::SettingsRowLabel*>()->subtitleLabel()->text(),
              QStringLiteral("Lets Dictation type into the front app."));
    // "Allow…" starts the step-by-step set-up for the plugin instead of recovering one permission.
    auto* allow = page.findChild<QAbstractButton*>(QStringLiteral("permission.button.microphone"));
    QTest::mouseClick(allow, Qt::LeftButton);
    EXPECT_TRUE(scene.flow->isRunning());
    EXPECT_EQ(scene.flow->capability(), Capability::dictation);
    scene.flow->stop();
}

TEST_F(OnboardingPagesTest, ShortcutRowsNeedAtLeastTwoShortcuts)
{
    // Dictation's cancel shortcut has a detail line, so only one derived shortcut remains.
    EXPECT_EQ(OnboardingSetUp::shortcutList(model, Capability::dictation, nullptr),
              (std::vector<FirstLaunchGuide::Shortcut>{{QStringLiteral("Start & Stop Dictation"), QStringLiteral("Alt+Space")}}));
    {
        OnboardingSetUp page(model, Capability::dictation);
        EXPECT_EQ(page.findChildren<vl::settings::SettingsLabeledContent*>().size(), 0);
    }
    // An unbound shortcut is left out.
    model.setBinding(CapabilityShortcut::dictation, std::nullopt);
    EXPECT_TRUE(OnboardingSetUp::shortcutList(model, Capability::dictation, nullptr).empty());

    auto guide = std::make_shared<FirstLaunchGuide>();
    guide->tryHint = QStringLiteral("Hold ⌥ Space and speak.");
    guide->shortcuts = std::vector<FirstLaunchGuide::Shortcut>{{QStringLiteral("Dictate"), QStringLiteral("⌥ Space")},
                                                               {QStringLiteral("Cancel"), QStringLiteral("Escape")}};
    model.setSetupCard(Capability::dictation, guide);
    OnboardingSetUp page(model, Capability::dictation);
    const auto rows = page.findChildren<vl::settings::SettingsLabeledContent*>();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(static_cast<QLabel*>(rows[0]->content())->text(), QStringLiteral("⌥ Space"));
    EXPECT_EQ(static_cast<QLabel*>(rows[1]->content())->text(), QStringLiteral("Escape"));
}

TEST_F(OnboardingPagesTest, TryItIsBlockedWhilePermissionsAreOutstandingAndUnlocksWithinASecond)
{
    int tries = 0;
    auto guide = std::make_shared<FirstLaunchGuide>();
    guide->tryHint = QStringLiteral("Press ⌥ Space and say hello.");
    guide->tryIt = [&] { ++tries; };
    guide->later = QStringLiteral("Asks for Accessibility the first time you paste.");
    guide->notes = {QStringLiteral("Works offline.")};
    model.setSetupCard(Capability::dictation, guide);
    // Microphone granted; speech recognition and accessibility missing.
    scene.setAccess(MacPermission::microphone, PrivacyAccess::granted);
    OnboardingSetUp page(model, Capability::dictation);
    page.show();
    ASSERT_NE(page.tryRow(), nullptr);
    EXPECT_EQ(page.tryRow()->blocked(), QStringLiteral("Allow the permissions above first."));
    EXPECT_FALSE(page.tryRow()->tryButton()->isEnabled());
    EXPECT_EQ(page.tryRow()->tryButton()->toolTip(), QStringLiteral("Allow the permissions above first."));

    scene.system.setAccess(vl::test::platformOf(MacPermission::accessibility), PrivacyAccess::granted);
    scene.scheduler.advance(1s);
    EXPECT_EQ(page.tryRow()->blocked(), QStringLiteral("Allow the permission above first."));

    scene.system.setAccess(vl::test::platformOf(MacPermission::speechRecognition), PrivacyAccess::granted);
    scene.scheduler.advance(1s);
    EXPECT_FALSE(page.tryRow()->blocked().has_value());
    EXPECT_TRUE(page.tryRow()->tryButton()->isEnabled());
    QTest::mouseClick(page.tryRow()->tryButton(), Qt::LeftButton);
    EXPECT_EQ(tries, 1);

    const auto notes = page.findChildren<vl::settings::SettingsNote*>();
    ASSERT_EQ(notes.size(), 2);
    EXPECT_EQ(notes[0]->text(), QStringLiteral("Asks for Accessibility the first time you paste."));
    EXPECT_EQ(notes[1]->text(), QStringLiteral("Works offline."));
}

TEST_F(OnboardingPagesTest, APermissionWaitingForARelaunchBlocksTryIt)
{
    auto guide = std::make_shared<FirstLaunchGuide>();
    guide->tryHint = QStringLiteral("Copy two things.");
    guide->tryIt = [] {};
    model.setSetupCard(Capability::clipboardHistory, guide);
    OnboardingSetUp page(model, Capability::clipboardHistory);
    page.show();
    // Accessibility was opened from a settings page and still reads as missing after coming back.
    scene.relaunch->advisor().noteSettingsOpened(MacPermission::accessibility);
    scene.relaunch->returnedFromSettings(*scene.coordinator);
    scene.scheduler.advance(1s);
    EXPECT_EQ(page.tryRow()->blocked(), QStringLiteral("Allow the permission above first."));
}

TEST_F(OnboardingPagesTest, TheResultRowFollowsWhatTheTryProduced)
{
    std::optional<QString> produced;
    auto guide = std::make_shared<FirstLaunchGuide>();
    guide->tryHint = QStringLiteral("Copy two things.");
    guide->result = [&] { return produced; };
    model.setSetupCard(Capability::clipboardHistory, guide);
    OnboardingSetUp page(model, Capability::clipboardHistory);
    page.show();
    EXPECT_EQ(page.resultRow(), nullptr);
    EXPECT_EQ(page.tryRow()->tryButton(), nullptr); // no action, no button
    produced = QStringLiteral("2 items copied");
    scene.scheduler.advance(1s);
    vl::test::PermissionScene::settle();
    ASSERT_NE(page.resultRow(), nullptr);
    EXPECT_EQ(page.resultRow()->objectName(), QStringLiteral("onboarding.result"));
    EXPECT_EQ(page.resultRow()->titleLabel()->text(), QStringLiteral("2 items copied"));
    produced = QStringLiteral("3 items copied");
    scene.scheduler.advance(1s);
    EXPECT_EQ(page.resultRow()->titleLabel()->text(), QStringLiteral("3 items copied"));
}

TEST_F(OnboardingPagesTest, SetUpRefreshesOnceASecondWhileShownAndShowsTheClashingApplication)
{
    scene.run(ReferenceApp::superwhisper);
    OnboardingSetUp page(model, Capability::dictation);
    EXPECT_EQ(model.refreshCount(), 0);
    page.show();
    vl::test::PermissionScene::settle();
    EXPECT_EQ(model.refreshCount(), 1);
    ASSERT_NE(page.findChild<vl::onboarding::OnboardingReferenceAppRow*>(), nullptr);
    EXPECT_EQ(page.findChild<vl::onboarding::OnboardingReferenceAppRow*>()->app(), ReferenceApp::superwhisper);
    scene.scheduler.advance(3s);
    EXPECT_EQ(model.refreshCount(), 4);
    page.hide();
    scene.scheduler.advance(3s);
    EXPECT_EQ(model.refreshCount(), 4);

    // Window Manager clashes with the window manager, not with the dictation tool.
    OnboardingSetUp windows(model, Capability::windowManagement);
    windows.show();
    EXPECT_EQ(windows.findChild<vl::onboarding::OnboardingReferenceAppRow*>(), nullptr);
}

TEST_F(OnboardingPagesTest, ThePluginWithoutAGuideShowsNoTryRowAndNoNotes)
{
    OnboardingSetUp page(model, Capability::timer);
    EXPECT_EQ(page.tryRow(), nullptr);
    EXPECT_EQ(page.findChildren<vl::settings::SettingsNote*>().size(), 0);
    // Timers requires nothing: an empty group.
    EXPECT_EQ(group(page)->rows()->rowCount(), 0);
}

TEST_F(OnboardingPagesTest, ReadyNamesWhatChangedOrNothingAtAll)
{
    {
        OnboardingReady page(model, {}, false);
        EXPECT_EQ(page.hero()->titleLabel()->text(), QStringLiteral("Vellumet is ready"));
        EXPECT_EQ(page.hero()->summaryLabel()->text(), QStringLiteral("It’s in the tray."));
        EXPECT_EQ(page.changesGroup(), nullptr);
    }
    auto progress = scene.shell->setupProgress();
    progress.tookCommandSpace = true;
    progress.missingPermissions = {QStringLiteral("accessibility"), QStringLiteral("microphone")};
    scene.shell->setSetupProgress(progress);
    scene.setAccess(MacPermission::accessibility, PrivacyAccess::granted);
    scene.setAccess(MacPermission::microphone, PrivacyAccess::granted);
    auto guide = std::make_shared<FirstLaunchGuide>();
    guide->change = FirstLaunchGuide::Change{QStringLiteral("⇧⌘5 opens ScreenGrabs"),
                                             QStringLiteral("Instead of macOS’s screenshot tool. Undo in Settings › ScreenGrabs."),
                                             false};
    model.setSetupCard(Capability::screenshotTools, guide);

    OnboardingReady page(model, {Capability::screenshotTools, Capability::dictation}, true);
    EXPECT_EQ(page.hero()->summaryLabel()->text(), QStringLiteral("It’s in the tray, where you can turn on more plugins."));
    ASSERT_NE(page.changesGroup(), nullptr);
    EXPECT_EQ(page.changesGroup()->title(), QStringLiteral("What changed"));
    EXPECT_EQ(rowTitles(page.changesGroup()),
              (std::vector<QString>{QStringLiteral("Super+Space opens Quick Search"), QStringLiteral("⇧⌘5 opens ScreenGrabs"),
                                    QStringLiteral("You allowed Accessibility and Microphone")}));
    // Only the Command-Space change offers the keyboard-shortcut settings.
    EXPECT_EQ(page.findChildren<QAbstractButton*>(QStringLiteral("onboarding.openKeyboardShortcuts")).size(), 1);

    scene.shell->setDidCompleteOnboarding(true);
    model.runSetupAgain();
    progress.step.reset();
    scene.shell->setSetupProgress(progress);
    OnboardingReady rerun(model, {Capability::dictation}, false);
    ASSERT_NE(rerun.changesGroup(), nullptr);
    EXPECT_EQ(rerun.changesGroup()->title(), QStringLiteral("What Vellumet changes"));
}

TEST_F(OnboardingPagesTest, TheTryRowsBlockingTextCountsPermissions)
{
    EXPECT_EQ(OnboardingTryRow::blockingText(0), std::nullopt);
    EXPECT_EQ(OnboardingTryRow::blockingText(1), QStringLiteral("Allow the permission above first."));
    EXPECT_EQ(OnboardingTryRow::blockingText(3), QStringLiteral("Allow the permissions above first."));
    OnboardingTryRow row(QStringLiteral("Try"), {});
    EXPECT_EQ(row.tryButton(), nullptr);
}

} // namespace
