#include "core/capability_catalog.h"
#include "core/capability_fixture.h"
#include "core/capability_shortcut_declarations.h"

#include <gtest/gtest.h>

using namespace vl::core;

namespace {

using S = CapabilityShortcut;
using C = Capability;

class ShortcutDeclarationTest : public ::testing::Test {
protected:
    void SetUp() override { vl::test::registerFixtureCatalog(); }
    void TearDown() override { CapabilityCatalog::resetForTesting(); }
};

const QString onlyWhileRecording = QStringLiteral("Only while recording");
const QString recordingNeeds15 = QStringLiteral("Recording needs system version 15");

} // namespace

TEST_F(ShortcutDeclarationTest, EveryShortcutHasItsDeclaredOwnerTitleAndDefault)
{
    struct Case {
        S id;
        C owner;
        const char* title;
        std::optional<ShortcutBinding> binding;
        bool hasDetail;
    };
    const auto bind = [](quint32 key, quint32 mask, const char* name) {
        return std::optional<ShortcutBinding>(ShortcutBinding{key, mask, QString::fromUtf8(name)});
    };
    const Case cases[] = {
        {S::quickSearch, C::quickSearch, "Open Quick Search", bind(49, 0x100, "⌘ Space"), false},
        {S::clipboardHistory, C::clipboardHistory, "Open Clipboard History", bind(49, 0x300, "⇧⌘ Space"), false},
        {S::dictation, C::dictation, "Start & Stop Dictation", bind(49, 0x800, "⌥ Space"), false},
        {S::cancelDictation, C::dictation, "Cancel Dictation", bind(53, 0, "Escape"), true},
        {S::screenshotScreen, C::screenshotTools, "Screenshot Screen", bind(19, 0x300, "⇧⌘2"), false},
        {S::screenshotScreenAndEdit, C::screenshotTools, "Screenshot Screen and Edit", bind(20, 0x300, "⇧⌘3"), false},
        {S::screenshotAreaAndEdit, C::screenshotTools, "Screenshot Area and Edit", bind(21, 0x300, "⇧⌘4"), false},
        {S::snippets, C::snippets, "Open Snippets", std::nullopt, false},
        {S::timer, C::timer, "Open Timers", std::nullopt, false},
        {S::emojiPicker, C::emojiPicker, "Open Emoji Picker", std::nullopt, false},
        {S::translation, C::translation, "Open Translate", std::nullopt, false},
        {S::keystrokes, C::keystrokes, "Show & Hide Keystrokes", std::nullopt, false},
        {S::screencast, C::screenshotTools, "Record Screen", bind(23, 0x300, "⇧⌘5"), false},
        {S::screencastPause, C::screenshotTools, "Pause & Resume Recording", std::nullopt, true},
        {S::screencastStop, C::screenshotTools, "Stop Recording", std::nullopt, true},
        {S::screencastDiscard, C::screenshotTools, "Discard Recording", std::nullopt, true},
        {S::screencastDraw, C::screenshotTools, "Draw While Recording", std::nullopt, true},
    };
    ASSERT_EQ(std::size(cases), vl::support::allCases<CapabilityShortcut>().size());
    for (const Case& c : cases) {
        SCOPED_TRACE(toString(c.id).toStdString());
        EXPECT_EQ(capability(c.id), c.owner);
        EXPECT_EQ(title(c.id), QString::fromUtf8(c.title));
        EXPECT_EQ(defaultBinding(c.id), c.binding);
        EXPECT_EQ(hasNoDetail(c.id), !c.hasDetail);
    }
}

TEST_F(ShortcutDeclarationTest, RecordingShortcutsGiveWayToTheRecordingRequirementBeforeMacOS15)
{
    struct Case {
        S id;
        int version;
        bool available;
        std::optional<QString> detail;
    };
    const Case cases[] = {
        {S::screencast, 14, false, recordingNeeds15},
        {S::screencast, 15, true, std::nullopt},
        {S::screencast, 26, true, std::nullopt},
        {S::screencastPause, 15, true, onlyWhileRecording},
        {S::screencastPause, 14, false, recordingNeeds15},
        {S::screencastDiscard, 15, true, QStringLiteral("Only while recording. Asks first; press it again to discard.")},
        {S::screencastDiscard, 13, false, recordingNeeds15},
        {S::cancelDictation, 14, true, QStringLiteral("Only while Dictation is recording or transcribing")},
        {S::cancelDictation, 15, true, QStringLiteral("Only while Dictation is recording or transcribing")},
        {S::screenshotScreen, 14, true, std::nullopt},
        {S::snippets, 14, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toString(c.id).toStdString() + " on " + std::to_string(c.version));
        EXPECT_EQ(isAvailable(c.id, c.version), c.available);
        EXPECT_EQ(detail(c.id, c.version), c.detail);
    }
    // The requirement replaces the line shown, not what was declared.
    EXPECT_TRUE(hasNoDetail(S::screencast));
}

TEST(ShortcutDeclarationDeathTest, UndeclaredShortcutStopsTheProcess)
{
    CapabilityDescriptor snippetsWithoutShortcut;
    snippetsWithoutShortcut.capability = Capability::snippets;
    CapabilityCatalog::resetForTesting();
    CapabilityCatalog::registerDescriptors({snippetsWithoutShortcut});
    EXPECT_DEATH(capability(S::snippets), "");
    EXPECT_DEATH(detail(S::snippets, 15), "");
    CapabilityCatalog::resetForTesting();
}
