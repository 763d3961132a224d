#include "platform/input/linux/keyboard_layout_factory.h"

#include "platform/input/linux/x11_keyboard_layout.h"
#include "platform/input/linux/xkb_keyboard_layout.h"

namespace vl::platform {

namespace {

// Types nothing: only named keys and shortcuts are written.
class NoKeyboardLayout final : public KeyboardLayoutTranslating {
public:
    std::optional<QString> characters(quint16, InputModifiers) const override { return std::nullopt; }
};

} // namespace

std::unique_ptr<KeyboardLayoutTranslating> makeKeyboardLayout(InputBackendKind kind, const QString& display)
{
    if (kind == InputBackendKind::x11)
        return std::make_unique<X11KeyboardLayout>(display);
    // Empty names let xkbcommon take XKB_DEFAULT_LAYOUT and its defaults.
    if (auto layout = XkbKeyboardLayout::fromNames(QString()))
        return layout;
    return std::make_unique<NoKeyboardLayout>();
}

} // namespace vl::platform
