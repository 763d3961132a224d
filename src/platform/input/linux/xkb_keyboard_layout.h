#pragma once

// What keys type on an xkbcommon keymap in one of its layouts (groups). A key is named by the
// program's key code and found as the key monitor names it (xkbKeyCode): a stored code is the key
// of the layout whose unmodified symbol is that code's symbol (or, failing that, the key that has
// the symbol on any level); a local code (KeyTranslation::localKeyCode) is the key with that X
// keycode. Shift and Caps Lock choose the level; Alt counts as Mod1; Super and Ctrl change
// nothing.
//
// Main thread only (or one thread at a time).
#include "platform/input/keyboard_layout_translating.h"

#include <QString>

#include <memory>

struct xkb_context;
struct xkb_keymap;

namespace vl::platform {

class XkbKeyboardLayout final : public KeyboardLayoutTranslating {
public:
    // Takes a reference on the keymap.
    explicit XkbKeyboardLayout(xkb_keymap* keymap, quint32 group = 0);
    ~XkbKeyboardLayout() override;
    XkbKeyboardLayout(const XkbKeyboardLayout&) = delete;
    XkbKeyboardLayout& operator=(const XkbKeyboardLayout&) = delete;

    // Compiles a keymap from names, as setxkbmap does ("us"; "us,de" for two layouts; a variant
    // such as "nodeadkeys"), from the system's keyboard data; no X server needed. None when the
    // names do not compile.
    static std::unique_ptr<XkbKeyboardLayout> fromNames(const QString& layout, const QString& variant = {});

    std::optional<QString> characters(quint16 keyCode, InputModifiers modifiers) const override;
    // The key code the key monitor gives the key with this X keycode in the active layout
    // (xkbKeyCode below).
    std::optional<quint16> keyCode(quint32 xKeycode) const;
    std::optional<quint16> printScreenKeyCode() const override;
    xkb_keymap* keymap() const { return m_keymap; }

    // The active layout of the keymap (an index below layoutCount()).
    quint32 group() const { return m_group; }
    void setGroup(quint32 group);
    quint32 layoutCount() const;

private:
    xkb_keymap* m_keymap = nullptr;
    quint32 m_group = 0;
};

// The same lookup over a keymap and group, for the callers that keep their own keymap.
std::optional<QString> xkbCharacters(xkb_keymap* keymap, quint32 group, quint16 keyCode, InputModifiers modifiers);

// The key code of an X keycode on a keymap in a group (the keyboard's layout index), as the key
// monitor reports it: the stored code of the key's unmodified symbol when there is one; else the
// stored code of the first symbol on a higher level that names this very key when written back
// (the French "1" key, & unshifted, is the 1 key); else the key's local code. None when the keymap
// has no such key. xkbCharacters writes every code this gives back as the key it came from.
std::optional<quint16> xkbKeyCode(xkb_keymap* keymap, quint32 group, quint32 xKeycode);

// The key code, as xkbKeyCode gives it, of the key that types Print in the group; none without one.
std::optional<quint16> xkbPrintScreenKeyCode(xkb_keymap* keymap, quint32 group);

} // namespace vl::platform
