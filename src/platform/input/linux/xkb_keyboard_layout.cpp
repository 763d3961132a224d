#include "platform/input/linux/xkb_keyboard_layout.h"

#include "platform/input/key_translation.h"

#include <xkbcommon/xkbcommon.h>

namespace vl::platform {

namespace {


// The key whose first level carries the keysym in the group; else a key with it on any level.
xkb_keycode_t keycodeForKeysym(xkb_keymap* keymap, xkb_layout_index_t group, xkb_keysym_t keysym)
{
    xkb_keycode_t anyLevel = XKB_KEYCODE_INVALID;
    const xkb_keycode_t first = xkb_keymap_min_keycode(keymap);
    const xkb_keycode_t last = xkb_keymap_max_keycode(keymap);
    for (xkb_keycode_t keycode = first; keycode <= last; ++keycode) {
        const xkb_layout_index_t layouts = xkb_keymap_num_layouts_for_key(keymap, keycode);
        if (layouts == 0)
            continue;
        // A key with fewer layouts than the keymap uses its first one for the others.
        const xkb_layout_index_t layout = group < layouts ? group : 0;
        const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(keymap, keycode, layout);
        for (xkb_level_index_t level = 0; level < levels; ++level) {
            const xkb_keysym_t* symbols = nullptr;
            const int count = xkb_keymap_key_get_syms_by_level(keymap, keycode, layout, level, &symbols);
            if (count < 1 || xkb_keysym_to_lower(symbols[0]) != keysym)
                continue;
            if (level == 0)
                return keycode;
            if (anyLevel == XKB_KEYCODE_INVALID)
                anyLevel = keycode;
        }
    }
    return anyLevel;
}

} // namespace

std::optional<QString> xkbCharacters(xkb_keymap* keymap, quint32 group, quint16 keyCode, InputModifiers modifiers)
{
    if (!keymap)
        return std::nullopt;
    const std::optional<quint32> keysym = KeyTranslation::keysymForMacKeyCode(keyCode);
    if (!keysym)
        return std::nullopt;
    const xkb_keycode_t keycode = keycodeForKeysym(keymap, group, *keysym);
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

void XkbKeyboardLayout::setGroup(quint32 group)
{
    m_group = group < layoutCount() ? group : 0;
}

quint32 XkbKeyboardLayout::layoutCount() const
{
    return m_keymap ? xkb_keymap_num_layouts(m_keymap) : 0;
}

} // namespace vl::platform
