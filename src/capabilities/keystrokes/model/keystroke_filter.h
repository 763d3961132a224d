#pragma once

// Which key presses the keystroke display treats as shortcuts, which are screenshot shortcuts (the
// display steps aside for those), and which name stands beside a shown shortcut. Pure functions
// over key codes, modifiers, bindings and name tables.
//
// Names are looked up by a shortcut's text as the display writes it on Linux: the held modifiers
// (Super, Ctrl, Alt, Shift) and the key joined with "+" ("Ctrl+C").
#include "core/quick_search_key_action.h"
#include "core/shortcut_binding.h"
#include "foundation/key_press.h"
#include "platform/defaults_value.h"

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vl::keystrokes {

class KeystrokeFilter {
public:
    KeystrokeFilter() = delete;

    struct ScreenshotKey {
        quint16 keyCode = 0;
        foundation::KeyModifiers modifiers;

        friend bool operator==(const ScreenshotKey&, const ScreenshotKey&) = default;
    };

    // A global shortcut the program registers, by the name it is registered under, and the
    // title that names its press.
    struct NamedShortcut {
        QString registrationName;
        QString title;

        friend bool operator==(const NamedShortcut&, const NamedShortcut&) = default;
    };

    using HotKeyDictionary = platform::DefaultsValue::Dictionary;

    // Ctrl, Super or Alt held, whatever the key (shortcuts::ShortcutKeyNames::isShortcutPress, the
    // one rule the recording's input track follows too). Shift and Caps Lock alone never make one.
    static bool isShortcutPress(quint16 keyCode, const foundation::KeyModifiers& modifiers);

    // The five system screenshot shortcuts as the hot-key dictionary configures them (ids "28",
    // "29", "30", "31", "184"), then the two that always count (Shift+Super+6, Ctrl+Shift+Super+6).
    static std::vector<ScreenshotKey> screenshotKeys(const std::optional<HotKeyDictionary>& hotKeys);
    // The keyboard's Print Screen key under every combination of Ctrl, Alt, Shift and Super: Linux
    // desktops take their screenshots with it, alone or with some of those held.
    static std::vector<ScreenshotKey> printScreenKeys(quint16 keyCode);
    static std::optional<ScreenshotKey> screenshotKey(const QString& hotKeyID, quint16 defaultKeyCode,
                                                      const foundation::KeyModifiers& defaultModifiers,
                                                      const std::optional<HotKeyDictionary>& hotKeys);
    // A system key with the press's key code and exactly its modifiers (caps lock aside), or one of
    // the program's own screenshot bindings with the press's key code and binding mask.
    static bool isScreenshotKey(quint16 keyCode, const foundation::KeyModifiers& modifiers,
                                const std::vector<ScreenshotKey>& systemKeys,
                                const std::vector<core::ShortcutBinding>& ownBindings);

    // The title of the first named shortcut (in the given order) whose binding matches the press.
    static std::optional<QString> actionName(quint16 keyCode, const foundation::KeyModifiers& modifiers,
                                             const QHash<QString, core::ShortcutBinding>& bindingsByName,
                                             const std::vector<NamedShortcut>& namedShortcuts);
    // The global shortcuts of the capabilities in their declared order, each under its identifier
    // with its declared title. Window actions follow them in the caller's list ("window." and the
    // action's identifier).
    static std::vector<NamedShortcut> capabilityShortcutNames();

    // The Quick Search panel's key actions by the text the display writes for their keys; the
    // first action of a text keeps it.
    static QHash<QString, QString> paletteKeyNames(const std::vector<core::QuickSearchKeyAction>& actions);

    // The standard names of common shortcuts, by their text ("Ctrl+C" → "Copy").
    static const QHash<QString, QString>& standardNames();

    // The name beside an entry: none for typing; the program's own registered name when there is
    // one; else the palette's names when given (even when empty), otherwise the standard names.
    static std::optional<QString> entryName(const QStringList& modifierCaps, const QString& key, bool isShortcut,
                                            const std::optional<QString>& registeredName,
                                            const std::optional<QHash<QString, QString>>& paletteNames);

    // The text a shortcut's caps are looked up by: joined with "+".
    static QString capsText(const QStringList& modifierCaps, const QString& key);
};

} // namespace vl::keystrokes
