#pragma once

// The user's current keyboard layout on an X11 desktop: the server's keymap through xkbcommon,
// following the active layout (XKB state events, as when the user switches input source) and a
// replaced keymap (setxkbmap). It connects on first use, on a connection of its own; a keymap that
// changed is read again at the next lookup.
//
// Main thread only.
#include "platform/input/keyboard_layout_translating.h"

#include <QString>

#include <memory>

namespace vl::platform {

class X11KeyboardLayout final : public KeyboardLayoutTranslating {
public:
    // `display` empty: $DISPLAY.
    explicit X11KeyboardLayout(const QString& display = {});
    ~X11KeyboardLayout() override;
    X11KeyboardLayout(const X11KeyboardLayout&) = delete;
    X11KeyboardLayout& operator=(const X11KeyboardLayout&) = delete;

    // None when the server or its keymap cannot be read (and tried again at the next call).
    std::optional<QString> characters(quint16 keyCode, InputModifiers modifiers) const override;
    std::optional<quint16> printScreenKeyCode() const override;

    // The active layout's index in the server's keymap; none when it cannot be read.
    std::optional<quint32> activeGroup() const;

private:
    struct Connection;
    bool ensureKeymap() const;
    void readEvents() const;

    QString m_display;
    mutable std::unique_ptr<Connection> m_connection;
};

} // namespace vl::platform
