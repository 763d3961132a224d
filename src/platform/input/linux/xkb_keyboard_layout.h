#pragma once

// What keys type on an xkbcommon keymap in one of its layouts (groups). A key is named by the
// program's stored key code and found as the key monitor finds it: the key of the layout whose
// unmodified symbol is that code's symbol (or, failing that, the key that has the symbol on any
// level). Shift and Caps Lock choose the level; Alt counts as Mod1; Super and Ctrl change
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

} // namespace vl::platform
