#include "platform/input/linux/xkb_keyboard_layout.h"

#include "platform/input/key_translation.h"

#include <xkbcommon/xkbcommon.h>

#include <optional>

namespace vl::platform {

namespace {


// The layout a key uses for the keyboard's group: a key with fewer layouts than the keymap uses
// its first one for the others. None for a keycode with no key.
std::optional<xkb_layout_index_t> layoutOfKey(xkb_keymap* keymap, xkb_keycode_t keycode, xkb_layout_index_t group)
{
    const xkb_layout_index_t layouts = xkb_keymap_num_layouts_for_key(keymap, keycode);
    if (layouts == 0)
        return std::nullopt;
    return group < layouts ? group : 0;
}

// The first symbol of a key's level; NoSymbol when the level has none.
xkb_keysym_t keysymAtLevel(xkb_keymap* keymap, xkb_keycode_t keycode, xkb_layout_index_t layout,
                           xkb_level_index_t level)
{
    const xkb_keysym_t* symbols = nullptr;
    const int count = xkb_keymap_key_get_syms_by_level(keymap, keycode, layout, level, &symbols);
    return count > 0 ? symbols[0] : XKB_KEY_NoSymbol;
}

// The key whose first level carries the keysym in the group; else a key with it on any level.
xkb_keycode_t keycodeForKeysym(xkb_keymap* keymap, xkb_layout_index_t group, xkb_keysym_t keysym)
{
    xkb_keycode_t anyLevel = XKB_KEYCODE_INVALID;
    const xkb_keycode_t first = xkb_keymap_min_keycode(keymap);
    const xkb_keycode_t last = xkb_keymap_max_keycode(keymap);
    for (xkb_keycode_t keycode = first; keycode <= last; ++keycode) {
        const std::optional<xkb_layout_index_t> layout = layoutOfKey(keymap, keycode, group);
        if (!layout)
            continue;
        const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(keymap, keycode, *layout);
        for (xkb_level_index_t level = 0; level < levels; ++level) {
            const xkb_keysym_t symbol = keysymAtLevel(keymap, keycode, *layout, level);
            if (symbol == XKB_KEY_NoSymbol || xkb_keysym_to_lower(symbol) != keysym)
                continue;
            if (level == 0)
                return keycode;
            if (anyLevel == XKB_KEYCODE_INVALID)
                anyLevel = keycode;
        }
    }
    return anyLevel;
}

// The key a key code names: a local code its own keycode, any other code the key found for its
// keysym.
xkb_keycode_t keycodeForKeyCode(xkb_keymap* keymap, xkb_layout_index_t group, quint16 keyCode)
{
    if (const std::optional<quint32> local = KeyTranslation::xKeycodeOfLocalKeyCode(keyCode)) {
        if (*local < xkb_keymap_min_keycode(keymap) || *local > xkb_keymap_max_keycode(keymap)
            || !layoutOfKey(keymap, *local, group))
            return XKB_KEYCODE_INVALID;
        return *local;
    }
    const std::optional<quint32> keysym = KeyTranslation::keysymForMacKeyCode(keyCode);
    if (!keysym)
        return XKB_KEYCODE_INVALID;
    return keycodeForKeysym(keymap, group, *keysym);
}

} // namespace

std::optional<QString> xkbCharacters(xkb_keymap* keymap, quint32 group, quint16 keyCode, InputModifiers modifiers)
{
    if (!keymap)
        return std::nullopt;
    const xkb_keycode_t keycode = keycodeForKeyCode(keymap, group, keyCode);
    if (keycode == XKB_KEYCODE_INVALID)
        return std::nullopt;
    xkb_state* state = xkb_state_new(keymap);
    if (!state)
        return std::nullopt;
    xkb_mod_mask_t depressed = 0;
    xkb_mod_mask_t locked = 0;
    auto bit = [&](const char* name) -> xkb_mod_mask_t {
        const xkb_mod_index_t index = xkb_keymap_mod_get_index(keymap, name);
        return index == XKB_MOD_INVALID ? 0 : xkb_mod_mask_t(1) << index;
    };
    if (modifiers.testFlag(InputModifier::shift))
        depressed |= bit(XKB_MOD_NAME_SHIFT);
    if (modifiers.testFlag(InputModifier::option))
        depressed |= bit(XKB_MOD_NAME_ALT);
    if (modifiers.testFlag(InputModifier::capsLock))
        locked |= bit(XKB_MOD_NAME_CAPS);
    xkb_state_update_mask(state, depressed, 0, locked, 0, 0, group);
    char buffer[64];
    const int length = xkb_state_key_get_utf8(state, keycode, buffer, sizeof buffer);
    xkb_state_unref(state);
    if (length <= 0)
        return std::nullopt;
    return QString::fromUtf8(buffer, std::min<int>(length, int(sizeof buffer) - 1));
}

std::optional<quint16> xkbKeyCode(xkb_keymap* keymap, quint32 group, quint32 xKeycode)
{
    if (!keymap)
        return std::nullopt;
    const std::optional<xkb_layout_index_t> layout = layoutOfKey(keymap, xKeycode, group);
    if (!layout)
        return std::nullopt;
    // The symbol the key types unmodified names it, as the key display and bindings expect.
    if (const auto code = KeyTranslation::macKeyCodeForKeysym(keysymAtLevel(keymap, xKeycode, *layout, 0)))
        return code;
    // Else a symbol of a higher level, but only one that names this very key when it is written
    // back: the French "1" key (& unshifted) is the 1 key, as the global hot-key grabs find it,
    // while a symbol another key carries would make two keys read as one.
    const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(keymap, xKeycode, *layout);
    for (xkb_level_index_t level = 1; level < levels; ++level) {
        const auto code = KeyTranslation::macKeyCodeForKeysym(keysymAtLevel(keymap, xKeycode, *layout, level));
        if (code && keycodeForKeyCode(keymap, group, *code) == xKeycode)
            return code;
    }
    return KeyTranslation::localKeyCode(xKeycode);
}

std::optional<quint16> xkbPrintScreenKeyCode(xkb_keymap* keymap, quint32 group)
{
    if (!keymap)
        return std::nullopt;
    const xkb_keycode_t keycode = keycodeForKeysym(keymap, group, XKB_KEY_Print);
    if (keycode == XKB_KEYCODE_INVALID)
        return std::nullopt;
    return xkbKeyCode(keymap, group, keycode);
}

XkbKeyboardLayout::XkbKeyboardLayout(xkb_keymap* keymap, quint32 group)
    : m_keymap(xkb_keymap_ref(keymap))
{
    setGroup(group);
}

XkbKeyboardLayout::~XkbKeyboardLayout()
{
    xkb_keymap_unref(m_keymap);
}

std::unique_ptr<XkbKeyboardLayout> XkbKeyboardLayout::fromNames(const QString& layout, const QString& variant)
{
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!context)
        return nullptr;
    const QByteArray layoutName = layout.toUtf8();
    const QByteArray variantName = variant.toUtf8();
    xkb_rule_names names{};
    names.layout = layoutName.constData();
    names.variant = variant.isEmpty() ? nullptr : variantName.constData();
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    xkb_context_unref(context);
    if (!keymap)
        return nullptr;
    auto result = std::make_unique<XkbKeyboardLayout>(keymap);
    xkb_keymap_unref(keymap);
    return result;
}

std::optional<QString> XkbKeyboardLayout::characters(quint16 keyCode, InputModifiers modifiers) const
{
    return xkbCharacters(m_keymap, m_group, keyCode, modifiers);
}

std::optional<quint16> XkbKeyboardLayout::keyCode(quint32 xKeycode) const
{
    return xkbKeyCode(m_keymap, m_group, xKeycode);
}

std::optional<quint16> XkbKeyboardLayout::printScreenKeyCode() const
{
    return xkbPrintScreenKeyCode(m_keymap, m_group);
}

void XkbKeyboardLayout::setGroup(quint32 group)
{
    m_group = group < layoutCount() ? group : 0;
}

quint32 XkbKeyboardLayout::layoutCount() const
{
    return m_keymap ? xkb_keymap_num_layouts(m_keymap) : 0;
}

} // namespace vl::platform
