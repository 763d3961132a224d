#include "app/capabilities/capability_shortcut_editor.h"

#include "core/capability_shortcut_declarations.h"
#include "core/plugin_vocabulary.h"
#include "settings/widgets/settings_hotkey_field.h"
#include "settings/widgets/settings_row_label.h"
#include "settings/widgets/settings_label.h"
#include "settings/widgets/settings_note.h"
#include "settings/widgets/settings_palette.h"
#include "platform/ui/system_color.h"
#include "app/fixtures/shell_pages_fixture.h"
#include "shortcuts/moved_shortcut_note.h"
#include "shortcuts/recorder_key_event.h"
#include "shortcuts/shortcut_recorder_state.h"
#include "shortcuts/shortcut_replacement_prompt.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using vl::app::CapabilityShortcutEditor;
using vl::app::ShortcutRowControl;
using vl::core::CapabilityShortcut;
using vl::core::ShortcutBinding;
using vl::shortcuts::ShortcutOwner;
using vl::shortcuts::WindowAction;

namespace {

constexpr quint32 space = 49;
const ShortcutBinding commandSpace{space, ShortcutBinding::commandMask, QStringLiteral("⌘ Space")};

class CapabilityShortcutEditorTest : public vl::test::ShellPagesTest {
protected:
    // The editors of the shortcuts in one column, shown.
    QWidget* page(std::initializer_list<CapabilityShortcut> shortcuts)
    {
        m_page = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(m_page.get());
        for (CapabilityShortcut shortcut : shortcuts)
            column->addWidget(new CapabilityShortcutEditor(services, shortcut));
        m_page->resize(640, 400);
        m_page->show();
        return m_page.get();
    }
    CapabilityShortcutEditor* editor(CapabilityShortcut shortcut) const
    {
        return m_page->findChild<CapabilityShortcutEditor*>(QStringLiteral("shortcut.editor.") + toString(shortcut));
    }
    void click(QWidget* widget)
    {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        QApplication::processEvents();
    }
    template <class T>
    T* named(const QString& name) const
    {
        return m_page->findChild<T*>(name);
    }

    void TearDown() override { m_page.reset(); }

    std::unique_ptr<QWidget> m_page;
};

TEST_F(CapabilityShortcutEditorTest, RestoreButtonShowsOnlyWhenAKnownDefaultIsNotBound)
{
    struct Row {
        const char* name;
        CapabilityShortcut shortcut;
        std::optional<ShortcutBinding> binding;
        bool shows;
    };
    const Row rows[] = {
        {"bound to its default", CapabilityShortcut::quickSearch, commandSpace, false},
        {"same keys, another display name", CapabilityShortcut::quickSearch,
         ShortcutBinding{space, ShortcutBinding::commandMask, QStringLiteral("⌘Space")}, false},
        {"unbound with a default", CapabilityShortcut::quickSearch, std::nullopt, true},
        {"other keys", CapabilityShortcut::quickSearch,
         ShortcutBinding{space, ShortcutBinding::optionMask, QStringLiteral("⌥ Space")}, true},
        {"no declared default, unbound", CapabilityShortcut::timer, std::nullopt, false},
        {"no declared default, bound", CapabilityShortcut::timer, commandSpace, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        bindings->setBinding(row.binding, ShortcutOwner::capability(row.shortcut));
        page({row.shortcut});
        auto* restore = named<QAbstractButton>(QStringLiteral("shortcut.restoreDefault.") + toString(row.shortcut));
        ASSERT_NE(restore, nullptr);
        EXPECT_EQ(restore->isVisible(), row.shows);
        EXPECT_EQ(editor(row.shortcut)->restoreButton() != nullptr, row.shows);
        EXPECT_EQ(editor(row.shortcut)->field()->shortcut(), row.binding);
    }
}

TEST_F(CapabilityShortcutEditorTest, RowShowsTileTitleDetailAndAFieldOf160)
{
    page({CapabilityShortcut::screenshotScreen});
    auto* row = editor(CapabilityShortcut::screenshotScreen);
    auto* label = row->findChild<vl::settings::SettingsRowLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->titleLabel()->text(), QStringLiteral("Screenshot Screen"));
    EXPECT_EQ(row->field()->width(), 160);
    EXPECT_EQ(row->field()->objectName(), QStringLiteral("shortcut.field.screenshotScreen"));
}

TEST_F(CapabilityShortcutEditorTest, OnAnOlderSystemARecordingShortcutIsDisabledWithTheRequirement)
{
    makeScene(14);
    bindings->setBinding(std::nullopt, ShortcutOwner::capability(CapabilityShortcut::screencast));
    page({CapabilityShortcut::screencast, CapabilityShortcut::screenshotScreen});
    auto* recording = editor(CapabilityShortcut::screencast);
    EXPECT_FALSE(recording->field()->isEnabled());
    ASSERT_NE(recording->restoreButton(), nullptr);
    EXPECT_FALSE(recording->restoreButton()->isEnabled());
    auto* label = recording->findChild<vl::settings::SettingsRowLabel*>();
    ASSERT_NE(label->subtitleLabel(), nullptr);
    EXPECT_EQ(label->subtitleLabel()->text(), vl::core::PluginCompatibility::recordingRequirementText());
    EXPECT_TRUE(editor(CapabilityShortcut::screenshotScreen)->field()->isEnabled());

    EXPECT_EQ(ShortcutRowControl::shown(*m_page),
              (std::vector<ShortcutRowControl>{
                  {CapabilityShortcut::screencast, ShortcutRowControl::Control::field, false},
                  {CapabilityShortcut::screencast, ShortcutRowControl::Control::restoreDefault, false},
                  {CapabilityShortcut::screenshotScreen, ShortcutRowControl::Control::field, true},
              }));
}

TEST_F(CapabilityShortcutEditorTest, ARecordingInAnyRowDisablesEveryRestoreButton)
{
    bindings->setBinding(std::nullopt, ShortcutOwner::capability(CapabilityShortcut::quickSearch));
    bindings->setBinding(std::nullopt, ShortcutOwner::capability(CapabilityShortcut::clipboardHistory));
    page({CapabilityShortcut::quickSearch, CapabilityShortcut::clipboardHistory});
    auto* quickRestore = editor(CapabilityShortcut::quickSearch)->restoreButton();
    auto* clipboardRestore = editor(CapabilityShortcut::clipboardHistory)->restoreButton();
    ASSERT_TRUE(quickRestore && clipboardRestore);
    EXPECT_TRUE(quickRestore->isEnabled());

    click(named<QWidget>(QStringLiteral("shortcut.field.clipboardHistory")));
    EXPECT_TRUE(editor(CapabilityShortcut::clipboardHistory)->isRecording());
    EXPECT_TRUE(hotKeys.suspended);
    EXPECT_FALSE(quickRestore->isEnabled());
    EXPECT_FALSE(clipboardRestore->isEnabled());

    // A key without modifiers is refused with the recorder's text under the row, in orange.
    keyEvents.send(vl::shortcuts::RecorderKeyEvent::keyDown(0, 0, QStringLiteral("a")));
    auto* error = named<vl::settings::SettingsNote>(QStringLiteral("shortcut.error.clipboardHistory"));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->text(), vl::shortcuts::ShortcutRecorderState::modifierRequiredText);

    // Escape ends it; the buttons come back and the hot keys resume.
    keyEvents.send(vl::shortcuts::RecorderKeyEvent::keyDown(53, 0));
    EXPECT_TRUE(quickRestore->isEnabled());
    EXPECT_FALSE(hotKeys.suspended);
}

TEST_F(CapabilityShortcutEditorTest, ARowThatGoesAwayWhileRecordingGivesTheHotKeysBack)
{
    page({CapabilityShortcut::quickSearch});
    click(named<QWidget>(QStringLiteral("shortcut.field.quickSearch")));
    ASSERT_TRUE(hotKeys.suspended);
    m_page.reset();
    EXPECT_FALSE(hotKeys.suspended);
    EXPECT_TRUE(keyEvents.handlers.empty());
}

TEST_F(CapabilityShortcutEditorTest, RestoringADefaultThatAWindowActionUsesAsksFirst)
{
    const ShortcutOwner quickSearch = ShortcutOwner::capability(CapabilityShortcut::quickSearch);
    const ShortcutOwner left = ShortcutOwner::window(WindowAction::left);
    bindings->setBinding(std::nullopt, quickSearch);
    bindings->setBinding(commandSpace, left);
    page({CapabilityShortcut::quickSearch});
    applied = 0;

    click(editor(CapabilityShortcut::quickSearch)->restoreButton());
    auto* prompt = named<vl::shortcuts::ShortcutReplacementPrompt>(QStringLiteral("shortcut.replacementPrompt"));
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->messageLabel()->text(), QStringLiteral("Super+Space is used by ") + left.fullTitle() + QStringLiteral("."));
    EXPECT_EQ(bindings->binding(quickSearch), std::nullopt) << "nothing changes before Replace";
    EXPECT_EQ(bindings->binding(left), commandSpace);
    EXPECT_EQ(applied, 0);
    ASSERT_EQ(announcements.size(), 1);
    EXPECT_TRUE(announcements.front().endsWith(u"Replace or Cancel."));

    click(prompt->replaceButton());
    EXPECT_EQ(bindings->binding(quickSearch), commandSpace);
    EXPECT_EQ(bindings->binding(left), std::nullopt);
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(editor(CapabilityShortcut::quickSearch)->restoreQuestion(), std::nullopt);
    // The window action carries the note that its keys moved (its own row is elsewhere).
    EXPECT_TRUE(bindings->movedShortcut(left).has_value());
}

TEST_F(CapabilityShortcutEditorTest, ReplaceAsksAgainWhenAnotherOwnerTookTheKeysMeanwhile)
{
    const ShortcutOwner quickSearch = ShortcutOwner::capability(CapabilityShortcut::quickSearch);
    const ShortcutOwner left = ShortcutOwner::window(WindowAction::left);
    const ShortcutOwner right = ShortcutOwner::window(WindowAction::right);
    bindings->setBinding(std::nullopt, quickSearch);
    bindings->setBinding(commandSpace, left);
    page({CapabilityShortcut::quickSearch});
    editor(CapabilityShortcut::quickSearch)->restoreDefault();
    bindings->setBinding(std::nullopt, left);
    bindings->setBinding(commandSpace, right);

    editor(CapabilityShortcut::quickSearch)->findChild<vl::shortcuts::ShortcutReplacementPrompt*>()->replaceButton()->click();
    QApplication::processEvents();
    const auto question = editor(CapabilityShortcut::quickSearch)->restoreQuestion();
    ASSERT_TRUE(question.has_value());
    EXPECT_EQ(question->owner, right);
    EXPECT_EQ(bindings->binding(quickSearch), std::nullopt);

    // Cancel forgets the question and changes nothing.
    editor(CapabilityShortcut::quickSearch)->findChild<vl::shortcuts::ShortcutReplacementPrompt*>()->cancelButton()->click();
    QApplication::processEvents();
    EXPECT_EQ(editor(CapabilityShortcut::quickSearch)->restoreQuestion(), std::nullopt);
    EXPECT_EQ(bindings->binding(right), commandSpace);
}

TEST_F(CapabilityShortcutEditorTest, AnUnavailableShortcutHoldingTheDefaultDoesNotBlockIt)
{
    makeScene(14);
    const ShortcutOwner screenshot = ShortcutOwner::capability(CapabilityShortcut::screenshotScreen);
    const ShortcutOwner stop = ShortcutOwner::capability(CapabilityShortcut::screencastStop);
    const auto fallback = vl::core::defaultBinding(CapabilityShortcut::screenshotScreen);
    ASSERT_TRUE(fallback);
    bindings->setBinding(std::nullopt, screenshot);
    bindings->setBinding(*fallback, stop);
    page({CapabilityShortcut::screenshotScreen});
    click(editor(CapabilityShortcut::screenshotScreen)->restoreButton());
    EXPECT_EQ(named<QWidget>(QStringLiteral("shortcut.replacementPrompt")), nullptr);
    EXPECT_EQ(bindings->binding(screenshot), fallback);
    EXPECT_EQ(applied, 1);
}

TEST_F(CapabilityShortcutEditorTest, NotesUnderTheRow)
{
    page({CapabilityShortcut::quickSearch});
    // Another owner takes the keys: the moved note appears under this row.
    bindings->assign(commandSpace, ShortcutOwner::capability(CapabilityShortcut::snippets));
    auto* moved = named<vl::shortcuts::MovedShortcutNote>(QStringLiteral("shortcut.moved.quickSearch"));
    ASSERT_NE(moved, nullptr);
    EXPECT_TRUE(moved->text().contains(u"moved to"));

    // The desktop refuses the hot key: its message, in orange.
    refused << space;
    coordinator->registerShortcut(QStringLiteral("quickSearch"), commandSpace, [] {});
    auto* failure = named<vl::settings::SettingsNote>(QStringLiteral("shortcut.failure.quickSearch"));
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->text(), vl::foundation::GlobalShortcutCoordinator::failureMessage(commandSpace));
    EXPECT_EQ(failure->textColor().name(),
              vl::settings::SettingsPalette::system(vl::platform::SystemColor::orange, failure->palette()).name());
}

TEST_F(CapabilityShortcutEditorTest, ClearingAndRecordingGoThroughTheRecorder)
{
    page({CapabilityShortcut::quickSearch});
    auto* field = editor(CapabilityShortcut::quickSearch)->field();
    click(field);
    keyEvents.send(vl::shortcuts::RecorderKeyEvent::keyDown(17, vl::shortcuts::RecorderKeyEvent::controlFlag
                                                                  | vl::shortcuts::RecorderKeyEvent::optionFlag,
                                                              QStringLiteral("t")));
    const auto recorded = bindings->binding(ShortcutOwner::capability(CapabilityShortcut::quickSearch));
    ASSERT_TRUE(recorded);
    EXPECT_EQ(recorded->keyCode, 17u);
    EXPECT_EQ(field->shortcut(), recorded);
    EXPECT_TRUE(editor(CapabilityShortcut::quickSearch)->restoreButton() != nullptr);
}

} // namespace
