// Shortcut presses, screenshot keys and the names beside shortcuts.
#include "capabilities/keystrokes/model/keystroke_filter.h"

#include "platform/input/mac_key_code.h"

#include <gtest/gtest.h>

using vl::core::QuickSearchKeyAction;
using vl::core::ShortcutBinding;
using vl::foundation::KeyModifiers;
using vl::keystrokes::KeystrokeFilter;
using vl::platform::DefaultsValue;
namespace K = vl::platform::MacKeyCode;

namespace {

constexpr qint64 fCtrl = KeyModifiers::control, fAlt = KeyModifiers::option, fShift = KeyModifiers::shift,
                 fSuper = KeyModifiers::command, fCaps = KeyModifiers::capsLock;

DefaultsValue::Dictionary hotKeyEntry(std::optional<bool> enabled, DefaultsValue::Array parameters)
{
    DefaultsValue::Dictionary entry;
    if (enabled)
        entry.insert(QStringLiteral("enabled"), DefaultsValue(*enabled));
    DefaultsValue::Dictionary value;
    value.insert(QStringLiteral("type"), DefaultsValue(QStringLiteral("standard")));
    value.insert(QStringLiteral("parameters"), DefaultsValue(std::move(parameters)));
    entry.insert(QStringLiteral("value"), DefaultsValue(value));
    return entry;
}

bool containsKey(const std::vector<KeystrokeFilter::ScreenshotKey>& keys, quint16 keyCode, KeyModifiers modifiers)
{
    return std::find(keys.begin(), keys.end(), KeystrokeFilter::ScreenshotKey{keyCode, modifiers}) != keys.end();
}

} // namespace

TEST(KeystrokeFilter, ShortcutPresses)
{
    struct Case {
        const char* what;
        quint16 keyCode;
        KeyModifiers modifiers;
        bool expected;
    };
    const Case cases[] = {
        {"Alt+Left", K::leftArrow, KeyModifiers::of({fAlt}), true},
        {"Alt+F2", K::f2, KeyModifiers::of({fAlt}), true},
        {"Alt+Backspace", K::deleteKey, KeyModifiers::of({fAlt}), true},
        // Alt with a letter opens a menu or runs a command on Linux: it types nothing.
        {"Alt+F", K::f, KeyModifiers::of({fAlt}), true},
        {"Alt+Shift+A", K::a, KeyModifiers::of({fAlt, fShift}), true},
        {"Alt+1", K::digit1, KeyModifiers::of({fAlt}), true},
        {"Alt+Space", K::space, KeyModifiers::of({fAlt}), true},
        {"Alt+Shift+Tab", K::tab, KeyModifiers::of({fAlt, fShift}), true},
        {"Alt+`", K::grave, KeyModifiers::of({fAlt}), true},
        {"Alt with caps lock on", K::e, KeyModifiers::of({fAlt, fCaps}), true},
        {"Alt+a key the registry does not know", 0x7FFF, KeyModifiers::of({fAlt}), true},
        {"A", K::a, KeyModifiers::of({}), false},
        {"Shift+A", K::a, KeyModifiers::of({fShift}), false},
        {"Shift+Left", K::leftArrow, KeyModifiers::of({fShift, fCaps}), false},
        {"Caps lock and a letter", K::a, KeyModifiers::of({fCaps}), false},
        {"F5 alone", K::f5, KeyModifiers::of({}), false},
        {"Ctrl+A", K::a, KeyModifiers::of({fCtrl}), true},
        {"Super+A", K::a, KeyModifiers::of({fSuper}), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeystrokeFilter::isShortcutPress(c.keyCode, c.modifiers), c.expected) << c.what;
}

TEST(KeystrokeFilter, ScreenshotKeysWithoutHotKeysAreTheSevenDefaults)
{
    const auto keys = KeystrokeFilter::screenshotKeys(std::nullopt);
    ASSERT_EQ(keys.size(), 7u);
    EXPECT_EQ(keys.front(), (KeystrokeFilter::ScreenshotKey{20, KeyModifiers::of({fShift, fSuper})}));
    EXPECT_EQ(keys.back(), (KeystrokeFilter::ScreenshotKey{22, KeyModifiers::of({fCtrl, fShift, fSuper})}));
    EXPECT_EQ(KeystrokeFilter::screenshotKeys(DefaultsValue::Dictionary{}), keys);
}

TEST(KeystrokeFilter, ScreenshotKeysFollowTheHotKeyDictionary)
{
    DefaultsValue::Dictionary hotKeys;
    hotKeys.insert(QStringLiteral("28"), DefaultsValue(hotKeyEntry(false, {52, 20, 1179648})));
    hotKeys.insert(QStringLiteral("29"), DefaultsValue(hotKeyEntry(true, {65535, 65535, 0})));
    hotKeys.insert(QStringLiteral("30"), DefaultsValue(hotKeyEntry(true, {52, 21, 1441792})));
    hotKeys.insert(QStringLiteral("31"), DefaultsValue(QStringLiteral("not a dictionary")));
    hotKeys.insert(QStringLiteral("184"), DefaultsValue(hotKeyEntry(std::nullopt, {52, 23})));
    const auto keys = KeystrokeFilter::screenshotKeys(hotKeys);
    // 28 switched off, 29 without a key, 30 rebound, 31 unreadable (default), 184 too short.
    EXPECT_FALSE(containsKey(keys, 20, KeyModifiers::of({fShift, fSuper})));
    EXPECT_FALSE(containsKey(keys, 20, KeyModifiers::of({fCtrl, fShift, fSuper})));
    EXPECT_TRUE(containsKey(keys, 21, KeyModifiers::of({fCtrl, fShift, fSuper})));
    EXPECT_TRUE(containsKey(keys, 22, KeyModifiers::of({fShift, fSuper})));
    EXPECT_EQ(keys.size(), 4u);
}

TEST(KeystrokeFilter, ScreenshotMatchIgnoresCapsLockButNoOtherModifier)
{
    const auto system = KeystrokeFilter::screenshotKeys(std::nullopt);
    EXPECT_TRUE(KeystrokeFilter::isScreenshotKey(20, KeyModifiers::of({fShift, fSuper, fCaps}), system, {}));
    EXPECT_FALSE(KeystrokeFilter::isScreenshotKey(20, KeyModifiers::of({fShift, fAlt, fSuper}), system, {}));
    const std::vector<ShortcutBinding> own{{K::s, ShortcutBinding::commandMask | ShortcutBinding::shiftMask, "⇧⌘S"}};
    EXPECT_TRUE(KeystrokeFilter::isScreenshotKey(K::s, KeyModifiers::of({fShift, fSuper, fCaps}), {}, own));
    EXPECT_FALSE(KeystrokeFilter::isScreenshotKey(K::s, KeyModifiers::of({fSuper}), {}, own));
}

TEST(KeystrokeFilter, OwnShortcutsAreNamedInTheGivenOrder)
{
    const QHash<QString, ShortcutBinding> bindings{
        {QStringLiteral("keystrokes"),
         ShortcutBinding{K::c, ShortcutBinding::commandMask | ShortcutBinding::optionMask, "⌥⌘C"}},
        {QStringLiteral("window.left"),
         ShortcutBinding{K::c, ShortcutBinding::commandMask | ShortcutBinding::optionMask, "⌥⌘C"}},
        {QStringLiteral("window.right"), ShortcutBinding{K::rightArrow, ShortcutBinding::controlMask, "⌃→"}},
    };
    const std::vector<KeystrokeFilter::NamedShortcut> names{
        {QStringLiteral("quickSearch"), QStringLiteral("Quick Search")},
        {QStringLiteral("keystrokes"), QStringLiteral("Show & Hide Keystrokes")},
        {QStringLiteral("window.left"), QStringLiteral("Left Half")},
        {QStringLiteral("window.right"), QStringLiteral("Right Half")},
    };
    EXPECT_EQ(KeystrokeFilter::actionName(K::c, KeyModifiers::of({fAlt, fSuper}), bindings, names),
              QStringLiteral("Show & Hide Keystrokes"));
    EXPECT_EQ(KeystrokeFilter::actionName(K::rightArrow, KeyModifiers::of({fCtrl, fCaps}), bindings, names),
              QStringLiteral("Right Half"));
    EXPECT_FALSE(KeystrokeFilter::actionName(K::c, KeyModifiers::of({fSuper}), bindings, names));
}

TEST(KeystrokeFilter, PaletteNamesUseTheLinuxKeysAndTheFirstTitleWins)
{
    const std::vector<QuickSearchKeyAction> actions{
        {QStringLiteral("Open"), {QStringLiteral("↵")}, true},
        {QStringLiteral("Run"), {QStringLiteral("↵")}, true},
        QuickSearchKeyAction::paste(QStringLiteral("Paste Emoji")),
    };
    const QHash<QString, QString> names = KeystrokeFilter::paletteKeyNames(actions);
    EXPECT_EQ(names.value(QStringLiteral("Return")), QStringLiteral("Open"));
    EXPECT_EQ(names.value(QStringLiteral("Ctrl+V")), QStringLiteral("Paste Emoji"));
    EXPECT_EQ(names.size(), 2);
}

TEST(KeystrokeFilter, EntryNames)
{
    const QStringList ctrl{QStringLiteral("Ctrl")};
    const QString c = QStringLiteral("C");
    EXPECT_EQ(KeystrokeFilter::entryName(ctrl, c, true, std::nullopt, std::nullopt), QStringLiteral("Copy"));
    EXPECT_FALSE(KeystrokeFilter::entryName({}, c, false, QStringLiteral("Mine"), std::nullopt));
    EXPECT_EQ(KeystrokeFilter::entryName(ctrl, c, true, QStringLiteral("Mine"), QHash<QString, QString>{}),
              QStringLiteral("Mine"));
    // While the panel is in front and offers nothing for Ctrl+C, it has no name.
    EXPECT_FALSE(KeystrokeFilter::entryName(ctrl, c, true, std::nullopt, QHash<QString, QString>{}));
    EXPECT_EQ(KeystrokeFilter::entryName(ctrl, QStringLiteral("V"), true, std::nullopt,
                                         QHash<QString, QString>{{QStringLiteral("Ctrl+V"), QStringLiteral("Paste Emoji")}}),
              QStringLiteral("Paste Emoji"));
    EXPECT_EQ(KeystrokeFilter::entryName({QStringLiteral("Ctrl"), QStringLiteral("Shift")}, QStringLiteral("Z"), true,
                                         std::nullopt, std::nullopt),
              QStringLiteral("Redo"));
    EXPECT_FALSE(KeystrokeFilter::entryName({QStringLiteral("Super")}, c, true, std::nullopt, std::nullopt));
}
