// The one table between stored key codes and modifier masks and X11, and the event helpers.
#include "platform/input/input_backend.h"
#include "platform/input/key_event.h"
#include "platform/input/key_translation.h"
#include "platform/input/mac_key_code.h"

#include <gtest/gtest.h>

#include <xkbcommon/xkbcommon-keysyms.h>

namespace vl::platform {
namespace {

namespace K = MacKeyCode;

struct KeyCase {
    quint16 macKeyCode;
    quint32 keysym;
};

class KeyTableTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyTableTest, TranslatesBothWays)
{
    EXPECT_EQ(KeyTranslation::keysymForMacKeyCode(GetParam().macKeyCode), GetParam().keysym);
    EXPECT_EQ(KeyTranslation::macKeyCodeForKeysym(GetParam().keysym), GetParam().macKeyCode);
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyTableTest,
                         ::testing::Values(KeyCase{K::a, XKB_KEY_a}, KeyCase{K::v, XKB_KEY_v},
                                           KeyCase{K::z, XKB_KEY_z}, KeyCase{K::digit2, XKB_KEY_2},
                                           KeyCase{K::digit5, XKB_KEY_5}, KeyCase{K::space, XKB_KEY_space},
                                           KeyCase{K::returnKey, XKB_KEY_Return},
                                           KeyCase{K::deleteKey, XKB_KEY_BackSpace},
                                           KeyCase{K::forwardDelete, XKB_KEY_Delete},
                                           KeyCase{K::escape, XKB_KEY_Escape}, KeyCase{K::f1, XKB_KEY_F1},
                                           KeyCase{K::f20, XKB_KEY_F20}, KeyCase{K::keypadEnter, XKB_KEY_KP_Enter},
                                           KeyCase{K::pageDown, XKB_KEY_Next}, KeyCase{K::upArrow, XKB_KEY_Up},
                                           KeyCase{K::command, XKB_KEY_Super_L},
                                           KeyCase{K::option, XKB_KEY_Alt_L}));

TEST(KeyTranslationTest, AliasesNameTheirKeyButNeverWinTheReverseLookup)
{
    EXPECT_EQ(KeyTranslation::macKeyCodeForKeysym(XKB_KEY_A), K::a) << "upper case is the same key";
    EXPECT_EQ(KeyTranslation::macKeyCodeForKeysym(XKB_KEY_KP_Home), K::keypad7) << "keypad with Num Lock off";
    EXPECT_EQ(KeyTranslation::keysymForMacKeyCode(K::keypad7), XKB_KEY_KP_7);
    EXPECT_EQ(KeyTranslation::macKeyCodeForKeysym(XKB_KEY_ISO_Left_Tab), K::tab);
    EXPECT_EQ(KeyTranslation::keysymForMacKeyCode(K::tab), XKB_KEY_Tab);
}

TEST(KeyTranslationTest, UnknownKeysHaveNoTranslation)
{
    EXPECT_EQ(KeyTranslation::keysymForMacKeyCode(52), std::nullopt);
    EXPECT_EQ(KeyTranslation::keysymForMacKeyCode(0xFFFF), std::nullopt);
    EXPECT_EQ(KeyTranslation::macKeyCodeForKeysym(XKB_KEY_adiaeresis), std::nullopt);
}

TEST(KeyTranslationTest, LocalCodesNameAnXKeycodeAndNothingElse)
{
    for (quint32 keycode : {8u, 47u, 200u, 255u}) {
        const std::optional<quint16> local = KeyTranslation::localKeyCode(keycode);
        ASSERT_TRUE(local) << keycode;
        EXPECT_EQ(KeyTranslation::xKeycodeOfLocalKeyCode(*local), keycode);
        EXPECT_TRUE(KeyTranslation::isLocalKeyCode(*local));
        EXPECT_NE(*local, KeyEvent::unknownKeyCode);
        EXPECT_EQ(KeyTranslation::keysymForMacKeyCode(*local), std::nullopt) << "no stored key answers to it";
    }
    EXPECT_EQ(KeyTranslation::localKeyCode(256), std::nullopt) << "X keycodes end at 255";
    // Stored codes (the special keys go up to 179) and the unknown code are no local codes.
    for (quint16 code : {quint16(K::a), quint16(K::f20), quint16(179), quint16(0x7FFF), KeyEvent::unknownKeyCode})
        EXPECT_FALSE(KeyTranslation::isLocalKeyCode(code)) << code;
}

TEST(KeyTranslationTest, CommandIsSuperOptionIsAltInGrabs)
{
    EXPECT_EQ(KeyTranslation::grabState(InputModifier::command), KeyTranslation::xMod4Mask);
    EXPECT_EQ(KeyTranslation::grabState(InputModifier::option), KeyTranslation::xMod1Mask);
    EXPECT_EQ(KeyTranslation::grabState(InputModifier::control), KeyTranslation::xControlMask);
    EXPECT_EQ(KeyTranslation::grabState(InputModifier::shift | InputModifier::command),
              KeyTranslation::xShiftMask | KeyTranslation::xMod4Mask);
    EXPECT_EQ(KeyTranslation::grabState(InputModifier::capsLock), 0) << "a grab never carries caps lock";
    EXPECT_EQ(KeyTranslation::grabState(modifiersFromBindingMask(0x1B00)),
              KeyTranslation::xShiftMask | KeyTranslation::xControlMask | KeyTranslation::xMod1Mask
                  | KeyTranslation::xMod4Mask);
}

TEST(KeyTranslationTest, StateBackToModifiersDropsNumLock)
{
    EXPECT_EQ(KeyTranslation::modifiersFromState(KeyTranslation::xMod4Mask | KeyTranslation::xMod2Mask
                                                 | KeyTranslation::xLockMask),
              InputModifier::command | InputModifier::capsLock);
    EXPECT_EQ(KeyTranslation::modifiersFromState(KeyTranslation::xMod1Mask | KeyTranslation::xShiftMask),
              InputModifier::option | InputModifier::shift);
}

TEST(KeyTranslationTest, GrabsCoverCapsLockNumLockAndBoth)
{
    const quint16 state = KeyTranslation::xMod4Mask;
    EXPECT_EQ(KeyTranslation::lockVariants(state),
              (std::vector<quint16>{state, quint16(state | 0x02), quint16(state | 0x10), quint16(state | 0x12)}));
}

TEST(KeyTranslationTest, ApplicationChordsPostCommandAsControl)
{
    EXPECT_EQ(KeyTranslation::applicationChordModifierKeysyms(InputModifier::command),
              std::vector<quint32>{XKB_KEY_Control_L});
    EXPECT_EQ(KeyTranslation::applicationChordModifierKeysyms(InputModifier::command | InputModifier::control),
              std::vector<quint32>{XKB_KEY_Control_L})
        << "pressed once";
    EXPECT_EQ(KeyTranslation::applicationChordModifierKeysyms(InputModifier::option | InputModifier::shift),
              (std::vector<quint32>{XKB_KEY_Alt_L, XKB_KEY_Shift_L}));
    EXPECT_TRUE(KeyTranslation::applicationChordModifierKeysyms({}).empty());
}

TEST(BindingMaskTest, KeepsOnlyTheFourBindingModifiers)
{
    EXPECT_EQ(bindingMask(InputModifier::command | InputModifier::capsLock), 0x100u);
    EXPECT_EQ(modifiersFromBindingMask(0x100 | 0x400 | 0x1), InputModifiers(InputModifier::command));
}

TEST(InputBackendKindTest, EachSessionGetsItsBackend)
{
    EXPECT_EQ(inputBackendKind(DesktopSession::x11), InputBackendKind::x11);
    EXPECT_EQ(inputBackendKind(DesktopSession::wayland), InputBackendKind::inert);
    EXPECT_EQ(inputBackendKind(DesktopSession::none), InputBackendKind::simulated);
}

struct TextCase {
    QString characters;
    InputModifiers modifiers;
    bool typesText;
};

class TypesTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(TypesTextTest, PrintableWithoutControlOrCommand)
{
    KeyEvent event;
    event.characters = GetParam().characters;
    event.modifiers = GetParam().modifiers;
    EXPECT_EQ(event.typesText(), GetParam().typesText);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, TypesTextTest,
    ::testing::Values(TextCase{QStringLiteral("a"), {}, true}, TextCase{QStringLiteral("A"), InputModifier::shift, true},
                      TextCase{QStringLiteral("å"), InputModifier::option, true},
                      TextCase{QStringLiteral("a"), InputModifier::command, false},
                      TextCase{QStringLiteral("\x01"), InputModifier::control, false},
                      TextCase{QStringLiteral("\r"), {}, false}, TextCase{QStringLiteral("\x7f"), {}, false},
                      TextCase{QString(QChar(0xF700)), {}, false}, TextCase{QString(QChar(0xF8FF)), {}, false},
                      TextCase{QString(QChar(0xD83D)), {}, false}, TextCase{QString(), {}, false}));

TEST(MarkSecureInputTest, RedactsKeysThatTypeTextOnly)
{
    KeyEvent letter{KeyEventKind::down, K::p, {}, QStringLiteral("p"), QStringLiteral("p")};
    markSecureInput(letter);
    EXPECT_TRUE(letter.duringSecureInput);
    EXPECT_TRUE(letter.redacted);
    EXPECT_EQ(letter.keyCode, KeyEvent::unknownKeyCode);
    EXPECT_TRUE(letter.characters.isEmpty());
    EXPECT_TRUE(letter.charactersIgnoringModifiers.isEmpty());

    KeyEvent enter{KeyEventKind::down, K::returnKey, {}, QStringLiteral("\r"), QStringLiteral("\r")};
    markSecureInput(enter);
    EXPECT_TRUE(enter.duringSecureInput);
    EXPECT_FALSE(enter.redacted);
    EXPECT_EQ(enter.keyCode, K::returnKey);

    KeyEvent paste{KeyEventKind::down, K::v, InputModifier::command, QStringLiteral("v"), QStringLiteral("v")};
    markSecureInput(paste);
    EXPECT_FALSE(paste.redacted) << "a chord types nothing";
}

} // namespace
} // namespace vl::platform
