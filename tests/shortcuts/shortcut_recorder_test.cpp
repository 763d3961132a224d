#include "shortcuts/moved_shortcut_note.h"
#include "shortcuts/shortcut_bindings.h"
#include "shortcuts/shortcut_recorder_state.h"
#include "shortcuts/shortcut_replacement_prompt.h"
#include "shortcuts/shortcut_settings.h"
#include "shortcuts/shortcuts_test_support.h"

#include "core/capability_fixture.h"
#include "foundation/preference_migrations.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace vl::shortcuts {
namespace {

using core::CapabilityShortcut;
using E = RecorderKeyEvent;

const ShortcutOwner kRecorderQuickSearch = ShortcutOwner::capability(CapabilityShortcut::quickSearch);
const ShortcutOwner kRecorderSnippets = ShortcutOwner::capability(CapabilityShortcut::snippets);
const ShortcutOwner kRecorderTimer = ShortcutOwner::capability(CapabilityShortcut::timer);
const ShortcutOwner kUpperLeft = ShortcutOwner::window(WindowAction::upperLeft);
const ShortcutOwner kLowerLeft = ShortcutOwner::window(WindowAction::lowerLeft);

constexpr quint32 kControl = E::controlFlag;
constexpr quint32 kOption = E::optionFlag;
constexpr quint32 kShift = E::shiftFlag;
constexpr quint32 kRecorderCommand = E::commandFlag;

class ShortcutRecorderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::registerFixtureCatalog();
        foundation::PreferencesMigrations::recordKnownCapabilityShortcuts(*defaults);
        bindings = std::make_unique<ShortcutBindings>(*defaults, core::PluginCompatibility{15}, reporter);
        settings = std::make_unique<ShortcutSettings>(*bindings, hotKeys, [this] { ++applied; });
        model = ShortcutRecorderModel{settings.get(), [this](const QString& text) { announcements.append(text); }};
        recorder = std::make_unique<ShortcutRecorderState>(monitor);
    }

    void startRecording(const ShortcutOwner& owner) { recorder->start(model, owner.rawValue(), owner); }

    test::TemporaryDefaults defaults;
    test::RecordingReporter reporter;
    test::FakeHotKeys hotKeys;
    test::FakeKeyMonitor monitor;
    std::unique_ptr<ShortcutBindings> bindings;
    std::unique_ptr<ShortcutSettings> settings;
    ShortcutRecorderModel model;
    std::unique_ptr<ShortcutRecorderState> recorder;
    int applied = 0;
    QStringList announcements;
};

TEST_F(ShortcutRecorderTest, StartSuspendsHotKeysAndListens)
{
    startRecording(kRecorderQuickSearch);
    EXPECT_EQ(recorder->identifier(), QStringLiteral("quickSearch"));
    EXPECT_TRUE(hotKeys.suspended);
    EXPECT_EQ(monitor.handlers.size(), 1u);
    EXPECT_EQ(ShortcutRecorderState::recordingRecorders(), QList<ShortcutRecorderState*>{recorder.get()});
}

// What one key press does to the Quick Search row while recording.
TEST_F(ShortcutRecorderTest, KeyRules)
{
    const auto commandSpace = test::binding(49, 0x100, "⌘ Space");
    struct Row {
        const char* name;
        RecorderKeyEvent event;
        bool swallowed;
        bool stillRecording;
        std::optional<core::ShortcutBinding> bindingAfter;
        std::optional<QString> error;
        QString liveModifiers;
    };
    const Row rows[] = {
        {"Delete alone clears", E::keyDown(51, 0), true, false, std::nullopt, std::nullopt, {}},
        {"Shift-Delete is a shortcut", E::keyDown(51, kShift), true, false, test::binding(51, 0x200, "⇧⌫"),
         std::nullopt, {}},
        {"Delete with Caps Lock is refused", E::keyDown(51, E::capsLockFlag), true, true, commandSpace,
         ShortcutRecorderState::modifierRequiredText, {}},
        {"Escape cancels", E::keyDown(53, 0), true, false, commandSpace, std::nullopt, {}},
        {"Escape with Command cancels too", E::keyDown(53, kRecorderCommand), true, false, commandSpace, std::nullopt, {}},
        {"a letter alone is refused", E::keyDown(0, 0, QStringLiteral("a")), true, true, commandSpace,
         ShortcutRecorderState::modifierRequiredText, {}},
        {"Shift-F5 is recorded by the key's name", E::keyDown(96, kShift), true, false,
         test::binding(96, 0x200, "⇧F5"), std::nullopt, {}},
        {"a letter with modifiers is recorded", E::keyDown(17, kControl | kOption | kShift, QStringLiteral("t")),
         true, false, test::binding(17, 0x1A00, "⌃⌥⇧T"), std::nullopt, {}},
        {"a modifier alone passes through", E::modifiersChanged(kRecorderCommand | kControl | E::capsLockFlag), false, true,
         commandSpace, std::nullopt, QStringLiteral("⌃⌘")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        bindings->setBinding(commandSpace, kRecorderQuickSearch);
        hotKeys = test::FakeHotKeys{};
        startRecording(kRecorderQuickSearch);

        EXPECT_EQ(monitor.send(row.event), row.swallowed);
        EXPECT_EQ(recorder->isRecording(), row.stillRecording);
        EXPECT_EQ(bindings->binding(kRecorderQuickSearch), row.bindingAfter);
        EXPECT_EQ(recorder->error(), row.error);
        EXPECT_EQ(recorder->liveModifiers(), row.liveModifiers);
        // The hot keys are back exactly when recording ended.
        EXPECT_EQ(hotKeys.suspended, row.stillRecording);
        EXPECT_EQ(monitor.handlers.empty(), !row.stillRecording);
        recorder->cancel();
    }
}

TEST_F(ShortcutRecorderTest, ACaptureSavesAppliesAndTellsListeners)
{
    QSignalSpy recorded(recorder.get(), &ShortcutRecorderState::recorded);
    QSignalSpy cleared(recorder.get(), &ShortcutRecorderState::cleared);
    startRecording(kRecorderSnippets);
    monitor.send(E::keyDown(1, kControl | kOption, QStringLiteral("s")));
    EXPECT_EQ(bindings->binding(kRecorderSnippets), test::binding(1, 0x1800, "⌃⌥S"));
    EXPECT_EQ(applied, 1);
    ASSERT_EQ(recorded.count(), 1);
    EXPECT_EQ(recorded[0][0].value<core::ShortcutBinding>(), test::binding(1, 0x1800, "⌃⌥S"));

    startRecording(kRecorderSnippets);
    monitor.send(E::keyDown(51, 0));
    EXPECT_FALSE(bindings->binding(kRecorderSnippets));
    EXPECT_EQ(cleared.count(), 1);
    EXPECT_EQ(applied, 2);
}

TEST_F(ShortcutRecorderTest, TheOwnCombinationIsNoConflict)
{
    startRecording(kUpperLeft);
    monitor.send(E::keyDown(32, kControl | kOption, QStringLiteral("u")));
    EXPECT_FALSE(recorder->pendingReplacement());
    EXPECT_EQ(bindings->binding(kUpperLeft), test::binding(32, 0x1800, "⌃⌥U"));
}

TEST_F(ShortcutRecorderTest, AConflictAsksAndReplaceSaves)
{
    startRecording(kRecorderSnippets);
    monitor.send(E::keyDown(32, kControl | kOption, QStringLiteral("u")));

    const PendingShortcutReplacement expected{QStringLiteral("snippets"), test::binding(32, 0x1800, "⌃⌥U"), kUpperLeft};
    EXPECT_EQ(recorder->pendingReplacement(), expected);
    EXPECT_TRUE(recorder->hasQuestion());
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_FALSE(hotKeys.suspended);
    EXPECT_FALSE(bindings->binding(kRecorderSnippets));
    EXPECT_TRUE(ShortcutRecorderState::hasPendingReplacement());
    EXPECT_EQ(announcements, QStringList{QStringLiteral("Ctrl Alt U is used by Top Left in Window Manager. "
                                                        "Replace or Cancel.")});

    recorder->recheckPendingReplacement();
    EXPECT_EQ(bindings->binding(kRecorderSnippets), test::binding(32, 0x1800, "⌃⌥U"));
    EXPECT_FALSE(bindings->binding(kUpperLeft));
    EXPECT_EQ(bindings->movedShortcut(kUpperLeft), (ShortcutMove{test::binding(32, 0x1800, "⌃⌥U"), kRecorderSnippets}));
    EXPECT_FALSE(recorder->pendingReplacement());
    EXPECT_FALSE(ShortcutRecorderState::hasPendingReplacement());
}

TEST_F(ShortcutRecorderTest, ReplaceAsksAgainWhenAThirdOwnerTookTheKeys)
{
    const auto controlOptionU = test::binding(32, 0x1800, "⌃⌥U");
    startRecording(kRecorderSnippets);
    monitor.send(E::keyDown(32, kControl | kOption, QStringLiteral("u")));
    ASSERT_EQ(recorder->pendingReplacement()->owner, kUpperLeft);

    // Meanwhile another row gives the keys to a third owner.
    bindings->assign(controlOptionU, kLowerLeft);
    recorder->recheckPendingReplacement();
    EXPECT_EQ(recorder->pendingReplacement(),
              (PendingShortcutReplacement{QStringLiteral("snippets"), controlOptionU, kLowerLeft}));
    EXPECT_FALSE(bindings->binding(kRecorderSnippets));
    ASSERT_EQ(announcements.size(), 2);
    EXPECT_EQ(announcements[1],
              QStringLiteral("Ctrl Alt U is used by Bottom Left in Window Manager. Replace or Cancel."));

    recorder->recheckPendingReplacement();
    EXPECT_EQ(bindings->binding(kRecorderSnippets), controlOptionU);
    EXPECT_FALSE(bindings->binding(kLowerLeft));
    EXPECT_EQ(announcements.size(), 2);
}

TEST_F(ShortcutRecorderTest, ReplaceSavesAtOnceWhenTheOtherOwnerLostTheKeys)
{
    startRecording(kRecorderSnippets);
    monitor.send(E::keyDown(32, kControl | kOption, QStringLiteral("u")));
    bindings->setBinding(std::nullopt, kUpperLeft);
    recorder->recheckPendingReplacement();
    EXPECT_EQ(bindings->binding(kRecorderSnippets), test::binding(32, 0x1800, "⌃⌥U"));
    EXPECT_FALSE(bindings->movedShortcuts().contains(kUpperLeft));
}

TEST_F(ShortcutRecorderTest, ThePromptNamesTheFirstOwnerCapabilitiesBeforeWindows)
{
    bindings->setBinding(test::binding(32, 0x1800, "⌃⌥U"), kRecorderTimer);
    startRecording(kRecorderSnippets);
    monitor.send(E::keyDown(32, kControl | kOption, QStringLiteral("u")));
    EXPECT_EQ(recorder->pendingReplacement()->owner, kRecorderTimer);
}

TEST_F(ShortcutRecorderTest, ASecondRecorderTakesOverTheSuspension)
{
    ShortcutRecorderState second(monitor);
    startRecording(kRecorderSnippets);
    second.start(model, QStringLiteral("timer"), kRecorderTimer);
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_TRUE(second.isRecording());
    EXPECT_TRUE(hotKeys.suspended);
    EXPECT_EQ(hotKeys.resumeCount, 0);
    EXPECT_EQ(monitor.handlers.size(), 1u);

    second.cancel();
    EXPECT_FALSE(hotKeys.suspended);
    EXPECT_TRUE(ShortcutRecorderState::recordingRecorders().isEmpty());
}

TEST_F(ShortcutRecorderTest, ResigningActiveCancelsTheRecording)
{
    startRecording(kRecorderSnippets);
    ShortcutRecorderState::cancelRecordings();
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_FALSE(hotKeys.suspended);
    EXPECT_TRUE(monitor.handlers.empty());
    // On return a press reaches the application (and its hot keys), not a stale recording.
    EXPECT_FALSE(monitor.send(E::keyDown(1, kControl | kOption, QStringLiteral("s"))));
    EXPECT_FALSE(bindings->binding(kRecorderSnippets));
}

TEST_F(ShortcutRecorderTest, ARecorderThatGoesAwayGivesTheHotKeysBack)
{
    startRecording(kRecorderSnippets);
    recorder.reset();
    EXPECT_FALSE(hotKeys.suspended);
    EXPECT_TRUE(monitor.handlers.empty());
    EXPECT_TRUE(ShortcutRecorderState::recordingRecorders().isEmpty());
}

TEST_F(ShortcutRecorderTest, WithoutAMonitorTokenItStillRecordsUntilCancelled)
{
    monitor.refuses = true;
    startRecording(kRecorderSnippets);
    EXPECT_TRUE(recorder->isRecording());
    EXPECT_FALSE(recorder->hasMonitor());
    recorder->cancel();
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_FALSE(hotKeys.suspended);
}

TEST_F(ShortcutRecorderTest, DismissingClearsEveryPendingReplacement)
{
    startRecording(kRecorderSnippets);
    monitor.send(E::keyDown(32, kControl | kOption, QStringLiteral("u")));
    ASSERT_TRUE(ShortcutRecorderState::hasPendingReplacement());
    ShortcutRecorderState::dismissPendingReplacements();
    EXPECT_FALSE(recorder->pendingReplacement());
    EXPECT_FALSE(recorder->hasQuestion());
    EXPECT_FALSE(ShortcutRecorderState::hasPendingReplacement());
    // Replace without a question does nothing.
    recorder->recheckPendingReplacement();
    EXPECT_FALSE(bindings->binding(kRecorderSnippets));
}

TEST_F(ShortcutRecorderTest, ClearingAShortcutForgetsItsNote)
{
    bindings->assign(test::binding(32, 0x1800, "⌃⌥U"), kRecorderSnippets);
    ASSERT_TRUE(bindings->movedShortcuts().contains(kUpperLeft));
    recorder->clearShortcut(model, kUpperLeft);
    EXPECT_FALSE(bindings->movedShortcuts().contains(kUpperLeft));
    EXPECT_FALSE(bindings->binding(kUpperLeft));
    EXPECT_EQ(applied, 1);
}

TEST_F(ShortcutRecorderTest, ThePromptAndTheNoteShowTheirTexts)
{
    const PendingShortcutReplacement pending{QStringLiteral("snippets"), test::binding(32, 0x1800, "⌃⌥U"), kUpperLeft};
    int replaced = 0;
    int kept = 0;
    ShortcutReplacementPrompt prompt(pending, [&] { ++replaced; }, [&] { ++kept; });
    EXPECT_EQ(prompt.objectName(), QStringLiteral("shortcut.replacementPrompt"));
    EXPECT_EQ(prompt.messageLabel()->text(), QStringLiteral("Ctrl+Alt+U is used by Window Manager › Top Left."));
    EXPECT_EQ(ShortcutRecorderState::modifierRequiredText,
              QStringLiteral("Use at least one modifier key such as Ctrl, Alt, Shift, or Super."));
    EXPECT_EQ(prompt.replaceButton()->toolTip(),
              QStringLiteral("Use Ctrl+Alt+U here. Window Manager › Top Left will have no shortcut."));
    EXPECT_EQ(prompt.replaceButton()->objectName(), QStringLiteral("shortcut.replace"));
    EXPECT_EQ(prompt.cancelButton()->objectName(), QStringLiteral("shortcut.keep"));
    prompt.replaceButton()->click();
    prompt.cancelButton()->click();
    EXPECT_EQ(replaced, 1);
    EXPECT_EQ(kept, 1);

    MovedShortcutNote note(kUpperLeft, ShortcutMove{test::binding(32, 0x1800, "⌃⌥U"), kRecorderSnippets});
    EXPECT_EQ(note.text(), QStringLiteral("Ctrl+Alt+U moved to Snippets › Open Snippets."));
    EXPECT_EQ(note.objectName(), QStringLiteral("shortcut.moved.window.upperLeft"));
}

} // namespace
} // namespace vl::shortcuts

namespace vl::shortcuts {
namespace {

TEST(ShortcutRecorderDeathTest, StartingWithoutShortcutSettingsStops)
{
    test::FakeKeyMonitor monitor;
    ShortcutRecorderState recorder(monitor);
    EXPECT_DEATH(recorder.start(ShortcutRecorderModel{}, QStringLiteral("snippets"),
                                ShortcutOwner::capability(core::CapabilityShortcut::snippets)),
                 "shortcut settings");
}

} // namespace
} // namespace vl::shortcuts
