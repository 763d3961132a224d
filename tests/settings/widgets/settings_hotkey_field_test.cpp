#include "settings/widgets/settings_hotkey_field.h"

#include "settings/fixtures/fake_shortcut_recorder.h"
#include "settings/widgets/hotkey_recording_link.h"
#include "settings/widgets/settings_palette.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QPointer>
#include <QTest>

using vl::core::ShortcutBinding;
using vl::settings::HotkeyRecordingLink;
using vl::settings::SettingsHotkeyField;
using vl::settings::SettingsPalette;

namespace {

const ShortcutBinding commandShiftK{40, ShortcutBinding::commandMask | ShortcutBinding::shiftMask, QStringLiteral("⇧⌘K")};

struct Field {
    int records = 0;
    int clears = 0;
    std::unique_ptr<SettingsHotkeyField> field;

    Field(std::optional<ShortcutBinding> shortcut, bool recording = false, const QString& modifiers = {})
        : field(std::make_unique<SettingsHotkeyField>(shortcut, recording, modifiers, QStringLiteral("Open Quick Search"),
                                                      136, [this] { ++records; }, [this] { ++clears; }))
    {
        field->show();
    }
    void hover(bool inside)
    {
        if (inside) {
            QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
            QApplication::sendEvent(field.get(), &enter);
        } else {
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(field.get(), &leave);
        }
    }
    bool clearShown() const { return field->clearButton()->isVisible(); }
};

QColor primaryAt(const QWidget& widget, qreal opacity)
{
    return SettingsPalette::primary(widget.palette(), opacity);
}

TEST(SettingsHotkeyFieldTest, EmptyFieldInvitesRecordingAndNeverOffersClear)
{
    Field f(std::nullopt);
    EXPECT_EQ(f.field->displayText(), QStringLiteral("Record Hotkey"));
    EXPECT_FALSE(f.field->hasValue());
    EXPECT_EQ(f.field->textColor(), SettingsPalette::secondary(f.field->palette()));
    EXPECT_EQ(f.field->textWeight(), QFont::Normal);
    EXPECT_EQ(f.field->fillColor().alpha(), 0);
    EXPECT_EQ(f.field->borderColor().alpha(), 0);

    f.hover(true);
    EXPECT_EQ(f.field->borderColor(), primaryAt(*f.field, 0.18));
    EXPECT_FALSE(f.clearShown());
    f.hover(false);
    EXPECT_EQ(f.field->borderColor().alpha(), 0);
    EXPECT_EQ(f.field->accessibilityValue(), QStringLiteral("No shortcut assigned"));
}

TEST(SettingsHotkeyFieldTest, AssignedFieldShowsTheLinuxKeysOnTheControlFill)
{
    Field f(commandShiftK);
    EXPECT_EQ(f.field->displayText(), QStringLiteral("Super+Shift+K"));
    EXPECT_EQ(f.field->textColor(), primaryAt(*f.field, 1.0));
    EXPECT_EQ(f.field->textWeight(), QFont::Medium);
    EXPECT_EQ(f.field->fillColor(), SettingsPalette::controlFill(f.field->palette()));
    EXPECT_EQ(f.field->borderColor().alpha(), 0);
    EXPECT_EQ(f.field->accessibilityValue(), QStringLiteral("Shortcut Super Shift K"));
    EXPECT_EQ(f.field->accessibleName(), QStringLiteral("Record shortcut for Open Quick Search"));
    EXPECT_EQ(f.field->toolTip(), QStringLiteral("Click, then press a new shortcut. Backspace clears it; Esc cancels."));
    EXPECT_EQ(f.field->size(), QSize(136, 28));
}

TEST(SettingsHotkeyFieldTest, ClearButtonFollowsTheHoverUnlessRecording)
{
    Field f(commandShiftK);
    EXPECT_FALSE(f.clearShown());
    f.hover(true);
    ASSERT_TRUE(f.clearShown());
    EXPECT_EQ(f.field->clearButton()->accessibleName(), QStringLiteral("Clear shortcut for Open Quick Search"));
    EXPECT_EQ(f.field->clearButton()->toolTip(), QStringLiteral("Clear shortcut"));
    // At the trailing edge, 7 in, vertically centred.
    const QRect clear = f.field->clearButton()->geometry();
    EXPECT_EQ(clear.right() + 1, 136 - 7);
    EXPECT_EQ(clear.center().y(), 28 / 2 - 1 + (clear.height() % 2));

    f.field->setRecording(true);
    EXPECT_FALSE(f.clearShown()) << "recording hides it while hovered";
    f.field->setRecording(false);
    EXPECT_TRUE(f.clearShown());
    f.hover(false);
    EXPECT_FALSE(f.clearShown());
}

TEST(SettingsHotkeyFieldTest, RecordingLooks)
{
    Field waiting(commandShiftK, true);
    EXPECT_EQ(waiting.field->displayText(), QStringLiteral("Recording…"));
    EXPECT_EQ(waiting.field->textColor(), SettingsPalette::secondary(waiting.field->palette()));
    EXPECT_EQ(waiting.field->borderColor(), primaryAt(*waiting.field, 0.45));
    EXPECT_EQ(waiting.field->fillColor().alpha(), 0);
    EXPECT_EQ(waiting.field->accessibilityValue(), QStringLiteral("Waiting for shortcut"));

    Field holding(std::nullopt, true, QStringLiteral("⌃⌘"));
    EXPECT_EQ(holding.field->displayText(), QStringLiteral("Super+Ctrl+"));
    EXPECT_EQ(holding.field->textWeight(), QFont::Medium);
    EXPECT_EQ(holding.field->textColor(), primaryAt(*holding.field, 1.0));
    EXPECT_EQ(holding.field->accessibilityValue(), QStringLiteral("Waiting for shortcut"));
}

TEST(SettingsHotkeyFieldTest, AnUnparsableShortcutShowsNothingButStaysAssigned)
{
    Field f(ShortcutBinding{1, 0, QStringLiteral("⌘⌘??")});
    EXPECT_EQ(f.field->displayText(), QString());
    EXPECT_EQ(f.field->fillColor(), SettingsPalette::controlFill(f.field->palette()));
    EXPECT_EQ(f.field->accessibilityValue(), QStringLiteral("Shortcut unavailable"));
}

TEST(SettingsHotkeyFieldTest, ClicksReportRecordAndClear)
{
    Field f(commandShiftK);
    QTest::mouseClick(f.field.get(), Qt::LeftButton, {}, QPoint(20, 14));
    EXPECT_EQ(f.records, 1);
    EXPECT_EQ(f.clears, 0);
    f.hover(true);
    QTest::mouseClick(f.field->clearButton(), Qt::LeftButton);
    EXPECT_EQ(f.clears, 1);
    EXPECT_EQ(f.records, 1) << "the clear button does not start a recording";
}

// ---- hand-off to the recorder -------------------------------------------------------------------

class HotkeyHandOffTest : public ::testing::Test {
protected:
    vl::test::FakeShortcutRecorder recorder;
    QPointer<SettingsHotkeyField> field = HotkeyRecordingLink::makeField(
        &recorder, QStringLiteral("quickSearch"), QStringLiteral("Open Quick Search"), 136,
        [this] { return recorder.binding(QStringLiteral("quickSearch")); });

    void TearDown() override { delete field.data(); }
};

TEST_F(HotkeyHandOffTest, AClickStartsTheRecorderForTheOwnerAndTheFieldFollowsIt)
{
    field->show();
    QTest::mouseClick(field, Qt::LeftButton);
    EXPECT_EQ(recorder.calls, QStringList{QStringLiteral("start:quickSearch")});
    EXPECT_TRUE(field->isRecording());
    EXPECT_EQ(field->displayText(), QStringLiteral("Recording…"));

    recorder.holdModifiers(QStringLiteral("⌥⌘"));
    EXPECT_EQ(field->displayText(), QStringLiteral("Super+Alt+"));

    recorder.finishWith(commandShiftK);
    EXPECT_FALSE(field->isRecording());
    EXPECT_EQ(field->liveModifiers(), QString());
    EXPECT_EQ(field->shortcut(), commandShiftK);
    EXPECT_EQ(field->displayText(), QStringLiteral("Super+Shift+K"));
}

TEST_F(HotkeyHandOffTest, AnotherOwnersRecordingDoesNotMarkTheField)
{
    recorder.startRecording(QStringLiteral("clipboardHistory"));
    recorder.holdModifiers(QStringLiteral("⌘"));
    EXPECT_FALSE(field->isRecording());
    EXPECT_EQ(field->displayText(), QStringLiteral("Record Hotkey"));

    // Starting this field's recording stops the other one.
    recorder.startRecording(QStringLiteral("quickSearch"));
    EXPECT_TRUE(field->isRecording());
}

TEST_F(HotkeyHandOffTest, EscapeLeavesTheBindingAndClearRemovesIt)
{
    recorder.bindings.insert(QStringLiteral("quickSearch"), commandShiftK);
    recorder.startRecording(QStringLiteral("quickSearch"));
    recorder.cancelRecording();
    EXPECT_FALSE(field->isRecording());
    EXPECT_EQ(field->shortcut(), commandShiftK);

    field->show();
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(field.data(), &enter);
    QTest::mouseClick(field->clearButton(), Qt::LeftButton);
    EXPECT_TRUE(recorder.calls.contains(QStringLiteral("clear:quickSearch")));
    EXPECT_EQ(field->shortcut(), std::nullopt);
    EXPECT_EQ(field->displayText(), QStringLiteral("Record Hotkey"));
}

TEST_F(HotkeyHandOffTest, AFieldThatGoesAwayWhileRecordingCancelsIt)
{
    recorder.startRecording(QStringLiteral("quickSearch"));
    delete field.data();
    EXPECT_EQ(recorder.recordingOwner(), std::nullopt);
    EXPECT_EQ(recorder.calls.last(), QStringLiteral("cancel"));

    // A field that goes away while another owner records leaves that recording alone.
    auto* other = HotkeyRecordingLink::makeField(&recorder, QStringLiteral("snippets"), QStringLiteral("Open Snippets"),
                                                 136, [] { return std::nullopt; });
    recorder.startRecording(QStringLiteral("timer"));
    delete other;
    EXPECT_EQ(recorder.recordingOwner(), QStringLiteral("timer"));
}

} // namespace
