#include "platform/input/key_translation.h"

#include "platform/input/key_event.h"
#include "platform/input/mac_key_code.h"

#include <xkbcommon/xkbcommon-keysyms.h>

#include <array>

namespace vl::platform {

namespace {

struct KeyPair {
    quint16 macKeyCode;
    quint32 keysym;
};

namespace K = MacKeyCode;

// Searched in order in both directions: the first pair of a key code gives its keysym, the first
// pair of a keysym its key code, so aliases follow their main entry.
constexpr std::array keyTable{
    KeyPair{K::a, XKB_KEY_a}, KeyPair{K::b, XKB_KEY_b}, KeyPair{K::c, XKB_KEY_c}, KeyPair{K::d, XKB_KEY_d},
    KeyPair{K::e, XKB_KEY_e}, KeyPair{K::f, XKB_KEY_f}, KeyPair{K::g, XKB_KEY_g}, KeyPair{K::h, XKB_KEY_h},
    KeyPair{K::i, XKB_KEY_i}, KeyPair{K::j, XKB_KEY_j}, KeyPair{K::k, XKB_KEY_k}, KeyPair{K::l, XKB_KEY_l},
    KeyPair{K::m, XKB_KEY_m}, KeyPair{K::n, XKB_KEY_n}, KeyPair{K::o, XKB_KEY_o}, KeyPair{K::p, XKB_KEY_p},
    KeyPair{K::q, XKB_KEY_q}, KeyPair{K::r, XKB_KEY_r}, KeyPair{K::s, XKB_KEY_s}, KeyPair{K::t, XKB_KEY_t},
    KeyPair{K::u, XKB_KEY_u}, KeyPair{K::v, XKB_KEY_v}, KeyPair{K::w, XKB_KEY_w}, KeyPair{K::x, XKB_KEY_x},
    KeyPair{K::y, XKB_KEY_y}, KeyPair{K::z, XKB_KEY_z},
    KeyPair{K::digit0, XKB_KEY_0}, KeyPair{K::digit1, XKB_KEY_1}, KeyPair{K::digit2, XKB_KEY_2},
    KeyPair{K::digit3, XKB_KEY_3}, KeyPair{K::digit4, XKB_KEY_4}, KeyPair{K::digit5, XKB_KEY_5},
    KeyPair{K::digit6, XKB_KEY_6}, KeyPair{K::digit7, XKB_KEY_7}, KeyPair{K::digit8, XKB_KEY_8},
    KeyPair{K::digit9, XKB_KEY_9},
    KeyPair{K::equal, XKB_KEY_equal}, KeyPair{K::minus, XKB_KEY_minus},
    KeyPair{K::rightBracket, XKB_KEY_bracketright}, KeyPair{K::leftBracket, XKB_KEY_bracketleft},
    KeyPair{K::quote, XKB_KEY_apostrophe}, KeyPair{K::semicolon, XKB_KEY_semicolon},
    KeyPair{K::backslash, XKB_KEY_backslash}, KeyPair{K::comma, XKB_KEY_comma}, KeyPair{K::slash, XKB_KEY_slash},
    KeyPair{K::period, XKB_KEY_period}, KeyPair{K::grave, XKB_KEY_grave}, KeyPair{K::isoSection, XKB_KEY_less},
    KeyPair{K::returnKey, XKB_KEY_Return}, KeyPair{K::tab, XKB_KEY_Tab}, KeyPair{K::tab, XKB_KEY_ISO_Left_Tab},
    KeyPair{K::space, XKB_KEY_space}, KeyPair{K::deleteKey, XKB_KEY_BackSpace}, KeyPair{K::escape, XKB_KEY_Escape},
    KeyPair{K::command, XKB_KEY_Super_L}, KeyPair{K::rightCommand, XKB_KEY_Super_R},
    KeyPair{K::shift, XKB_KEY_Shift_L}, KeyPair{K::rightShift, XKB_KEY_Shift_R},
    KeyPair{K::capsLock, XKB_KEY_Caps_Lock},
    KeyPair{K::option, XKB_KEY_Alt_L}, KeyPair{K::rightOption, XKB_KEY_Alt_R},
    KeyPair{K::rightOption, XKB_KEY_ISO_Level3_Shift},
    KeyPair{K::control, XKB_KEY_Control_L}, KeyPair{K::rightControl, XKB_KEY_Control_R},
    KeyPair{K::keypadDecimal, XKB_KEY_KP_Decimal}, KeyPair{K::keypadMultiply, XKB_KEY_KP_Multiply},
    KeyPair{K::keypadPlus, XKB_KEY_KP_Add}, KeyPair{K::keypadClear, XKB_KEY_Num_Lock},
    KeyPair{K::keypadDivide, XKB_KEY_KP_Divide}, KeyPair{K::keypadEnter, XKB_KEY_KP_Enter},
    KeyPair{K::keypadMinus, XKB_KEY_KP_Subtract}, KeyPair{K::keypadEquals, XKB_KEY_KP_Equal},
    KeyPair{K::keypad0, XKB_KEY_KP_0}, KeyPair{K::keypad1, XKB_KEY_KP_1}, KeyPair{K::keypad2, XKB_KEY_KP_2},
    KeyPair{K::keypad3, XKB_KEY_KP_3}, KeyPair{K::keypad4, XKB_KEY_KP_4}, KeyPair{K::keypad5, XKB_KEY_KP_5},
    KeyPair{K::keypad6, XKB_KEY_KP_6}, KeyPair{K::keypad7, XKB_KEY_KP_7}, KeyPair{K::keypad8, XKB_KEY_KP_8},
    KeyPair{K::keypad9, XKB_KEY_KP_9},
    // The keypad with Num Lock off types navigation symbols; they still name the keypad keys.
    KeyPair{K::keypad0, XKB_KEY_KP_Insert}, KeyPair{K::keypad1, XKB_KEY_KP_End},
    KeyPair{K::keypad2, XKB_KEY_KP_Down}, KeyPair{K::keypad3, XKB_KEY_KP_Next},
    KeyPair{K::keypad4, XKB_KEY_KP_Left}, KeyPair{K::keypad5, XKB_KEY_KP_Begin},
    KeyPair{K::keypad6, XKB_KEY_KP_Right}, KeyPair{K::keypad7, XKB_KEY_KP_Home},
    KeyPair{K::keypad8, XKB_KEY_KP_Up}, KeyPair{K::keypad9, XKB_KEY_KP_Prior},
    KeyPair{K::keypadDecimal, XKB_KEY_KP_Delete},
    KeyPair{K::volumeUp, XKB_KEY_XF86AudioRaiseVolume}, KeyPair{K::volumeDown, XKB_KEY_XF86AudioLowerVolume},
    KeyPair{K::mute, XKB_KEY_XF86AudioMute},
    KeyPair{K::f1, XKB_KEY_F1}, KeyPair{K::f2, XKB_KEY_F2}, KeyPair{K::f3, XKB_KEY_F3}, KeyPair{K::f4, XKB_KEY_F4},
    KeyPair{K::f5, XKB_KEY_F5}, KeyPair{K::f6, XKB_KEY_F6}, KeyPair{K::f7, XKB_KEY_F7}, KeyPair{K::f8, XKB_KEY_F8},
    KeyPair{K::f9, XKB_KEY_F9}, KeyPair{K::f10, XKB_KEY_F10}, KeyPair{K::f11, XKB_KEY_F11},
    KeyPair{K::f12, XKB_KEY_F12}, KeyPair{K::f13, XKB_KEY_F13}, KeyPair{K::f14, XKB_KEY_F14},
    KeyPair{K::f15, XKB_KEY_F15}, KeyPair{K::f16, XKB_KEY_F16}, KeyPair{K::f17, XKB_KEY_F17},
    KeyPair{K::f18, XKB_KEY_F18}, KeyPair{K::f19, XKB_KEY_F19}, KeyPair{K::f20, XKB_KEY_F20},
    KeyPair{K::help, XKB_KEY_Help}, KeyPair{K::help, XKB_KEY_Insert}, KeyPair{K::home, XKB_KEY_Home},
    KeyPair{K::pageUp, XKB_KEY_Prior}, KeyPair{K::forwardDelete, XKB_KEY_Delete}, KeyPair{K::end, XKB_KEY_End},
    KeyPair{K::pageDown, XKB_KEY_Next}, KeyPair{K::leftArrow, XKB_KEY_Left}, KeyPair{K::rightArrow, XKB_KEY_Right},
    KeyPair{K::downArrow, XKB_KEY_Down}, KeyPair{K::upArrow, XKB_KEY_Up},
};

} // namespace

std::optional<quint32> KeyTranslation::keysymForMacKeyCode(quint16 keyCode)
{
    for (const KeyPair& pair : keyTable) {
        if (pair.macKeyCode == keyCode)
            return pair.keysym;
    }
    return std::nullopt;
}

std::optional<quint32> KeyTranslation::postedKeysymForMacKeyCode(quint16 keyCode)
{
    if (keyCode == MacKeyCode::help)
        return XKB_KEY_Insert;
    return keysymForMacKeyCode(keyCode);
}

std::optional<quint16> KeyTranslation::macKeyCodeForKeysym(quint32 keysym)
{
    if (keysym >= XKB_KEY_A && keysym <= XKB_KEY_Z)
        keysym += XKB_KEY_a - XKB_KEY_A;
    for (const KeyPair& pair : keyTable) {
        if (pair.keysym == keysym)
            return pair.macKeyCode;
    }
    return std::nullopt;
}

static_assert(!KeyTranslation::isLocalKeyCode(KeyEvent::unknownKeyCode), "the unknown key code is no local code");

quint16 KeyTranslation::grabState(InputModifiers modifiers)
{
    quint16 state = 0;
    if (modifiers.testFlag(InputModifier::shift))
        state |= xShiftMask;
    if (modifiers.testFlag(InputModifier::control))
        state |= xControlMask;
    if (modifiers.testFlag(InputModifier::option))
        state |= xMod1Mask;
    if (modifiers.testFlag(InputModifier::command))
        state |= xMod4Mask;
    return state;
}

InputModifiers KeyTranslation::modifiersFromState(quint16 state)
{
    InputModifiers modifiers;
    if (state & xShiftMask)
        modifiers |= InputModifier::shift;
    if (state & xLockMask)
        modifiers |= InputModifier::capsLock;
    if (state & xControlMask)
        modifiers |= InputModifier::control;
    if (state & xMod1Mask)
        modifiers |= InputModifier::option;
    if (state & xMod4Mask)
        modifiers |= InputModifier::command;
    return modifiers;
}

std::vector<quint16> KeyTranslation::lockVariants(quint16 state)
{
    return {state, quint16(state | xLockMask), quint16(state | xMod2Mask), quint16(state | xLockMask | xMod2Mask)};
}

std::vector<quint32> KeyTranslation::applicationChordModifierKeysyms(InputModifiers modifiers)
{
    std::vector<quint32> keysyms;
    if (modifiers.testAnyFlags(InputModifier::control | InputModifier::command))
        keysyms.push_back(XKB_KEY_Control_L);
    if (modifiers.testFlag(InputModifier::option))
        keysyms.push_back(XKB_KEY_Alt_L);
    if (modifiers.testFlag(InputModifier::shift))
        keysyms.push_back(XKB_KEY_Shift_L);
    return keysyms;
}

} // namespace vl::platform
