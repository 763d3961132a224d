#include "core/keyboard_shortcut_registry.h"
#include "support/coding.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QSet>

#include <ostream>

namespace vl::core {
// Readable failure messages: the display text and spoken text of a shortcut.
void PrintTo(const CanonicalKeyboardShortcut& shortcut, std::ostream* os)
{
    *os << shortcut.displayText().toStdString() << " (" << shortcut.spokenText().toStdString() << ")";
}
void PrintTo(const KeyboardShortcutKey& key, std::ostream* os)
{
    *os << key.officialName.toStdString();
}
} // namespace vl::core

using namespace vl::core;
using Kind = KeyboardSemanticKey::Kind;
using Registry = KeyboardShortcutRegistry;

namespace {

const QString cmd = QStringLiteral("⌘");
const QString shift = QStringLiteral("⇧");
const QString opt = QStringLiteral("⌥");
const QString ctrl = QStringLiteral("⌃");
const QString globe = QString::fromUtf16(u"\U0001F310\uFE0E");

std::vector<Kind> modifierKinds(const CanonicalKeyboardShortcut& shortcut)
{
    std::vector<Kind> kinds;
    for (const auto& modifier : shortcut.modifiers)
        kinds.push_back(modifier.semanticKey.kind);
    return kinds;
}

} // namespace

TEST(KeyboardShortcutRegistryTest, ShiftCommandKInEveryForm)
{
    const auto upper = Registry::parsedShortcut(shift + cmd + QStringLiteral("K"));
    ASSERT_TRUE(upper);
    EXPECT_EQ(modifierKinds(*upper), (std::vector{Kind::shift, Kind::command}));
    EXPECT_EQ(upper->primaryKey, (KeyboardShortcutKey{KeyboardSemanticKey::printable(QStringLiteral("K")),
                                                      QStringLiteral("K"), QStringLiteral("K")}));
    EXPECT_EQ(Registry::parsedShortcut(shift + cmd + QStringLiteral("k")), upper);
    EXPECT_EQ(upper->displayText(), QStringLiteral("⇧⌘K"));
    EXPECT_EQ(upper->keycaps(), (QStringList{shift, cmd, QStringLiteral("K")}));
    EXPECT_EQ(upper->spokenText(), QStringLiteral("Shift Command K"));
    EXPECT_EQ(Registry::keycaps(shift + cmd + QStringLiteral("K")), upper->keycaps());
    EXPECT_EQ(Registry::spokenText(shift + cmd + QStringLiteral("K")), QStringLiteral("Shift Command K"));
    EXPECT_EQ(Registry::accessibilityLabel(shift + cmd + QStringLiteral("K")),
              QStringLiteral("Shortcut Shift Command K"));
    EXPECT_EQ(canonicalShortcutFromText(shift + cmd + QStringLiteral("K")), upper);
}

struct ParseCase {
    QString text;
    std::optional<std::vector<Kind>> modifiers; // none: the text must not parse
    Kind primary = Kind::printable;
    QString primaryName;
};

TEST(KeyboardShortcutRegistryTest, ParsesTypedText)
{
    const std::vector<ParseCase> cases = {
        {cmd + QStringLiteral(" Space"), std::vector{Kind::command}, Kind::space, QStringLiteral("Space")},
        {cmd + QStringLiteral("Space"), std::vector{Kind::command}, Kind::space, QStringLiteral("Space")},
        {cmd + QStringLiteral("space"), std::nullopt},
        {cmd + QStringLiteral("Esc"), std::vector{Kind::command}, Kind::escape, QStringLiteral("Escape (Esc)")},
        {cmd + QStringLiteral("Escape"), std::vector{Kind::command}, Kind::escape, QStringLiteral("Escape (Esc)")},
        {cmd + QStringLiteral("⎋"), std::vector{Kind::command}, Kind::escape, QStringLiteral("Escape (Esc)")},
        {cmd + QStringLiteral("Escape (Esc)"), std::vector{Kind::command}, Kind::escape, QStringLiteral("Escape (Esc)")},
        {cmd + QStringLiteral("esc"), std::nullopt},
        {QStringLiteral("F5"), std::vector<Kind>{}, Kind::function, QStringLiteral("F5")},
        {QStringLiteral("\tF20  "), std::vector<Kind>{}, Kind::function, QStringLiteral("F20")},
        // Blanks and tabs are trimmed at both ends, whichever comes last; other white space is not.
        {cmd + QStringLiteral("K\t"), std::vector{Kind::command}, Kind::printable, QStringLiteral("K")},
        {cmd + QStringLiteral("Space \t"), std::vector{Kind::command}, Kind::space, QStringLiteral("Space")},
        {QStringLiteral("F20\t\t"), std::vector<Kind>{}, Kind::function, QStringLiteral("F20")},
        {cmd + QStringLiteral("K\n"), std::nullopt},
        {cmd + QStringLiteral("K\r"), std::nullopt},
        {opt + QStringLiteral("Tab Right"), std::vector{Kind::option}, Kind::tabRight, QStringLiteral("Tab Right")},
        {cmd + QStringLiteral("Tab"), std::nullopt},
        {cmd + QStringLiteral("↩"), std::vector{Kind::command}, Kind::returnKey, QStringLiteral("Return")},
        {QStringLiteral("Forward Delete"), std::vector<Kind>{}, Kind::forwardDelete, QStringLiteral("Forward Delete")},
        {globe + ctrl + opt + shift + cmd + QStringLiteral("?⃝"),
         std::vector{Kind::functionModifier, Kind::control, Kind::option, Kind::shift, Kind::command}, Kind::help,
         QStringLiteral("Help")},
        // Modifiers out of canonical order, or with anything between them.
        {cmd + shift + QStringLiteral("K"), std::nullopt},
        {shift + QStringLiteral(" ") + cmd + QStringLiteral("K"), std::nullopt},
        {cmd + cmd + QStringLiteral("K"), std::nullopt},
        // The globe needs its text presentation selector to be the Fn symbol.
        {QString::fromUtf16(u"\U0001F310") + QStringLiteral("K"), std::nullopt},
        // Nothing or only modifiers left.
        {QString(), std::nullopt},
        {QStringLiteral("   "), std::nullopt},
        {QStringLiteral(" \t "), std::nullopt},
        {shift + cmd, std::nullopt},
        {shift + cmd + QStringLiteral("  "), std::nullopt},
        // Not one character and no key name.
        {cmd + QStringLiteral("KK"), std::nullopt},
        // A modifier symbol as the key is a printable key, not a modifier.
        {cmd + QStringLiteral(" ") + shift, std::vector{Kind::command}, Kind::printable, shift},
        // A function-key character is no printable key.
        {cmd + QString(QChar(0xF704)), std::nullopt},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const auto parsed = Registry::parsedShortcut(c.text);
        ASSERT_EQ(parsed.has_value(), c.modifiers.has_value());
        if (!parsed) {
            EXPECT_EQ(Registry::keycaps(c.text), QStringList());
            EXPECT_EQ(Registry::spokenText(c.text), std::nullopt);
            EXPECT_EQ(Registry::accessibilityLabel(c.text), QStringLiteral("Shortcut unavailable"));
            continue;
        }
        EXPECT_EQ(modifierKinds(*parsed), *c.modifiers);
        EXPECT_EQ(parsed->primaryKey.semanticKey.kind, c.primary);
        EXPECT_EQ(parsed->primaryKey.officialName, c.primaryName);
    }
}

TEST(KeyboardShortcutRegistryTest, DisplayTextOfNamedKeys)
{
    const auto space = Registry::parsedShortcut(cmd + QStringLiteral(" Space"));
    ASSERT_TRUE(space);
    EXPECT_EQ(space->displayText(), QStringLiteral("⌘Space"));
    EXPECT_EQ(space->spokenText(), QStringLiteral("Command Space"));
    const auto f5 = Registry::parsedShortcut(QStringLiteral("F5"));
    ASSERT_TRUE(f5);
    EXPECT_EQ(f5->primaryKey.semanticKey, KeyboardSemanticKey::function(5));
    EXPECT_EQ(f5->keycaps(), QStringList{QStringLiteral("F5")});
    EXPECT_EQ(Registry::accessibilityLabel(QStringLiteral("F5")), QStringLiteral("Shortcut F5"));
}

struct EvidenceCase {
    const char* name;
    // The attributes; a null character is an absent one (kept raw: GCC 12 reports false
    // "maybe uninitialized" warnings for large tables of optional texts).
    const char16_t* character;
    std::optional<qint64> mask;
    std::optional<qint64> glyph;
    std::optional<qint64> virtualKey;
    std::optional<std::vector<Kind>> modifiers; // none: no shortcut
    KeyboardSemanticKey primary = Kind::space;
};

TEST(KeyboardShortcutRegistryTest, CanonicalShortcutFromEvidence)
{
    const auto k = KeyboardSemanticKey::printable(QStringLiteral("K"));
    const EvidenceCase cases[] = {
        {"k, mask 0", u"k", 0, {}, {}, std::vector{Kind::command}, k},
        {"K, mask 0", u"K", 0, {}, {}, std::vector{Kind::command}, k},
        {"k, no command", u"k", 0x8, {}, {}, std::vector<Kind>{}, k},
        {"k, Fn without command", u"k", 0x18, {}, {}, std::vector{Kind::functionModifier}, k},
        {"k, every modifier", u"k", 0x17, {}, {},
         std::vector{Kind::functionModifier, Kind::control, Kind::option, Kind::shift, Kind::command}, k},
        {"return three ways", u"\r", 0, 11, 36, std::vector{Kind::command}, Kind::returnKey},
        {"return by glyph 13 only", nullptr, 1, 13, {}, std::vector{Kind::shift, Kind::command}, Kind::returnKey},
        {"line feed is return", u"\x0A", 0, {}, {}, std::vector{Kind::command}, Kind::returnKey},
        {"F1 by virtual key", nullptr, 0x8, {}, 122, std::vector<Kind>{}, KeyboardSemanticKey::function(1)},
        {"F13 by glyph", nullptr, 0, 135, {}, std::vector{Kind::command}, KeyboardSemanticKey::function(13)},
        {"F20 by character", u"\uF717", 0, {}, 90, std::vector{Kind::command},
         KeyboardSemanticKey::function(20)},
        {"delete character", u"\x7F", 0, 23, 51, std::vector{Kind::command}, Kind::deleteKey},
        {"blank glyph ignored", u"k", 0, 97, {}, std::vector{Kind::command}, k},
        {"null glyph ignored", u"k", 0, 0, {}, std::vector{Kind::command}, k},
        {"empty character ignored", u"", 0, {}, 53, std::vector{Kind::command}, Kind::escape},
        {"unknown glyph ignored", u"k", 0, 5000, {}, std::vector{Kind::command}, k},
        {"letter virtual key ignored", u"a", 0, {}, 0, std::vector{Kind::command},
         KeyboardSemanticKey::printable(QStringLiteral("A"))},
        {"contradictory character and glyph", u"k", 0, 11, {}, std::nullopt},
        {"contradictory glyph and virtual key", nullptr, 0, 11, 53, std::nullopt},
        {"glyph 97 only", nullptr, 0, 97, {}, std::nullopt},
        {"nothing but a mask", nullptr, 0, {}, {}, std::nullopt},
        {"private-use character without definition", u"\uF800", 0, {}, {}, std::nullopt},
        {"mask absent", u"k", {}, {}, {}, std::nullopt},
        {"mask negative", u"k", -1, {}, {}, std::nullopt},
        {"mask 32", u"k", 32, {}, {}, std::nullopt},
        {"mask 31 is the largest", u"k", 31, {}, {},
         std::vector{Kind::functionModifier, Kind::control, Kind::option, Kind::shift}, k},
    };
    for (const EvidenceCase& c : cases) {
        SCOPED_TRACE(c.name);
        AXShortcutEvidence evidence;
        if (c.character)
            evidence.commandCharacter = QString::fromUtf16(c.character);
        evidence.modifiers = c.mask;
        evidence.commandGlyph = c.glyph;
        evidence.virtualKey = c.virtualKey;
        const auto shortcut = Registry::canonicalShortcut(evidence);
        ASSERT_EQ(shortcut.has_value(), c.modifiers.has_value());
        if (shortcut) {
            EXPECT_EQ(modifierKinds(*shortcut), *c.modifiers);
            EXPECT_EQ(shortcut->primaryKey.semanticKey, c.primary);
        }
    }
}

TEST(KeyboardShortcutRegistryTest, EvidenceAndTextAgreeOnTheSameShortcut)
{
    // A menu item's attributes and the same shortcut written as text must compare equal, which
    // is how a clicked menu item is matched with a known shortcut.
    const auto fromEvidence = Registry::canonicalShortcut({QString(QChar(0x1B)), 0x3, 27, 53});
    ASSERT_TRUE(fromEvidence);
    EXPECT_EQ(fromEvidence, Registry::parsedShortcut(opt + shift + cmd + QStringLiteral("Esc")));
    EXPECT_EQ(qHash(*fromEvidence), qHash(*Registry::parsedShortcut(opt + shift + cmd + QStringLiteral("⎋"))));
}

TEST(KeyboardShortcutRegistryTest, KeyForVirtualKeyCode)
{
    EXPECT_EQ(Registry::key(53)->officialName, QStringLiteral("Escape (Esc)"));
    EXPECT_EQ(Registry::key(122)->semanticKey, KeyboardSemanticKey::function(1));
    EXPECT_EQ(Registry::key(90)->semanticKey, KeyboardSemanticKey::function(20));
    EXPECT_EQ(Registry::key(76)->semanticKey, KeyboardSemanticKey(Kind::enter));
    EXPECT_EQ(Registry::key(0), std::nullopt);  // the A key
    EXPECT_EQ(Registry::key(-1), std::nullopt);
}

TEST(KeyboardShortcutRegistryTest, FunctionKeyTable)
{
    // Virtual key codes and menu glyphs of F1...F20; F20 has no glyph.
    const qint64 virtualKeys[20] = {122, 120, 99, 118, 96, 97, 98, 100, 101, 109,
                                    103, 111, 105, 107, 113, 106, 64, 79, 80, 90};
    const qint64 glyphs[19] = {111, 112, 113, 114, 115, 116, 117, 118, 119, 120,
                               121, 122, 135, 136, 137, 143, 144, 145, 146};
    for (int n = 1; n <= 20; ++n) {
        SCOPED_TRACE(n);
        const auto byVirtualKey = Registry::key(virtualKeys[n - 1]);
        ASSERT_TRUE(byVirtualKey);
        EXPECT_EQ(byVirtualKey->semanticKey, KeyboardSemanticKey::function(n));
        EXPECT_EQ(byVirtualKey->renderedSymbol, QStringLiteral("F%1").arg(n));
        const QString character(QChar(0xF704 + n - 1));
        if (n <= 19) {
            const auto byGlyph = Registry::canonicalShortcut({character, 0, glyphs[n - 1], virtualKeys[n - 1]});
            ASSERT_TRUE(byGlyph);
            EXPECT_EQ(byGlyph->primaryKey, *byVirtualKey);
        }
    }
    EXPECT_EQ(Registry::canonicalShortcut({std::nullopt, 0, 147, {}}), std::nullopt);
}

TEST(KeyboardShortcutRegistryTest, PrintableKey)
{
    struct Case {
        QString text;
        std::optional<QString> key;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("k"), QStringLiteral("K")},
        {QStringLiteral("é"), QStringLiteral("É")},
        {QStringLiteral("e\u0301"), QStringLiteral("E\u0301")}, // one grapheme of two scalars
        {QStringLiteral("1"), QStringLiteral("1")},
        {QStringLiteral(";"), QStringLiteral(";")},
        {QStringLiteral(" "), QStringLiteral(" ")},
        {QString::fromUtf16(u"\U0001F600"), QString::fromUtf16(u"\U0001F600")},
        {QString::fromUtf16(u"\U0001F44D\U0001F3FD"), QString::fromUtf16(u"\U0001F44D\U0001F3FD")},
        {QString(), std::nullopt},
        {QStringLiteral("ab"), std::nullopt},
        {QString(QChar(0x0D)), std::nullopt},
        {QString(QChar(0x7F)), std::nullopt},
        {QString(QChar(0xE000)), std::nullopt},
        {QString(QChar(0xF8FF)), std::nullopt},
        {QString(QChar(0xD83D)), std::nullopt}, // a lone surrogate
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const auto key = Registry::printableKey(c.text);
        ASSERT_EQ(key.has_value(), c.key.has_value());
        if (key) {
            EXPECT_EQ(key->semanticKey, KeyboardSemanticKey::printable(*c.key));
            EXPECT_EQ(key->officialName, *c.key);
            EXPECT_EQ(key->renderedSymbol, *c.key);
        }
    }
}

TEST(KeyboardShortcutRegistryTest, ModifierKeysOfMask)
{
    const auto& all = Registry::modifierKeys();
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[0], (KeyboardShortcutKey{Kind::functionModifier, QStringLiteral("Fn (Function) or Globe"), globe}));
    EXPECT_EQ(all[4], (KeyboardShortcutKey{Kind::command, QStringLiteral("Command"), cmd}));
    EXPECT_EQ(Registry::axModifierKeys(0x8), std::vector<KeyboardShortcutKey>{});
    EXPECT_EQ(Registry::axModifierKeys(0), std::vector<KeyboardShortcutKey>{all[4]});
    EXPECT_EQ(Registry::axModifierKeys(0x1 | 0x4), (std::vector{all[1], all[3], all[4]}));
    EXPECT_EQ(Registry::axModifierKeys(0x1F), (std::vector{all[0], all[1], all[2], all[3]}));
}

TEST(KeyboardShortcutRegistryTest, GlyphLegend)
{
    const auto& legend = KeyboardGlyphLegendEntry::all();
    ASSERT_EQ(legend.size(), 19u);
    EXPECT_EQ(legend.front().symbol, globe);
    EXPECT_EQ(legend.front().name, QStringLiteral("Fn"));
    EXPECT_EQ(legend.back().symbol, QStringLiteral("⎋"));
    EXPECT_EQ(legend.back().name, QStringLiteral("Esc"));
    // The modifiers by their Linux names; Command reads as the backends press it.
    EXPECT_EQ(legend[1].name, QStringLiteral("Ctrl"));
    EXPECT_EQ(legend[2].name, QStringLiteral("Alt"));
    EXPECT_EQ(legend[3].name, QStringLiteral("Shift"));
    EXPECT_EQ(legend[4].symbol, QStringLiteral("⌘"));
    EXPECT_EQ(legend[4].name, QStringLiteral("Super in desktop-wide shortcuts, Ctrl inside a window"));
    EXPECT_EQ(legend[6].name, QStringLiteral("Backspace"));
    EXPECT_EQ(legend[6].semanticKey, KeyboardSemanticKey(Kind::deleteKey));
    EXPECT_EQ(legend[6].symbol, QStringLiteral("⌫"));
    QSet<KeyboardSemanticKey> ids;
    for (const auto& entry : legend) {
        EXPECT_EQ(entry.sourceURL, QUrl(QStringLiteral("https://support.apple.com/en-us/102650")));
        ids.insert(entry.id());
    }
    EXPECT_EQ(ids.size(), 19);
}

TEST(KeyboardShortcutRegistryTest, EvidenceJsonLeavesOutAbsentFields)
{
    const AXShortcutEvidence full{QStringLiteral("k"), 0x8, 11, 36};
    const QJsonValue json = full.toJson();
    EXPECT_EQ(vl::support::toJsonBytes(json), QByteArray(R"({"commandCharacter":"k","commandGlyph":11,"modifiers":8,"virtualKey":36})"));
    EXPECT_EQ(vl::support::decodeValue<AXShortcutEvidence>(json), full);

    const AXShortcutEvidence partial{{}, 0, {}, 53};
    EXPECT_EQ(vl::support::toJsonBytes(partial.toJson()), QByteArray(R"({"modifiers":0,"virtualKey":53})"));
    EXPECT_EQ(vl::support::decodeJson<AXShortcutEvidence>(R"({"modifiers":0,"virtualKey":53})"), partial);
    EXPECT_EQ(vl::support::decodeJson<AXShortcutEvidence>("{}"), AXShortcutEvidence{});
    EXPECT_THROW(vl::support::decodeJson<AXShortcutEvidence>(R"({"modifiers":1.5})"), vl::support::DecodingError);
    EXPECT_THROW(vl::support::decodeJson<AXShortcutEvidence>(R"({"commandCharacter":7})"), vl::support::DecodingError);
    EXPECT_THROW(vl::support::decodeJson<AXShortcutEvidence>("[]"), vl::support::DecodingError);
}

TEST(KeyboardSemanticKeyDeathTest, PayloadKindsNeedTheirFactories)
{
    EXPECT_DEATH(KeyboardSemanticKey key(Kind::printable), "payload");
    EXPECT_DEATH(KeyboardSemanticKey key(Kind::function), "payload");
}
