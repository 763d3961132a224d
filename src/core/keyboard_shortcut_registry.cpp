#include "core/keyboard_shortcut_registry.h"

#include "support/coding.h"
#include "support/precondition.h"

#include <QChar>
#include <QTextBoundaryFinder>

#include <set>

namespace vl::core {

// ---- KeyboardSemanticKey ------------------------------------------------------------------

KeyboardSemanticKey::KeyboardSemanticKey(Kind kind)
    : kind(kind)
{
    VL_PRECONDITION(kind != Kind::printable && kind != Kind::function,
                    "printable and function keys carry a payload; use their factories");
}

KeyboardSemanticKey KeyboardSemanticKey::printable(QString text)
{
    KeyboardSemanticKey key;
    key.kind = Kind::printable;
    key.text = std::move(text);
    return key;
}

KeyboardSemanticKey KeyboardSemanticKey::function(int number)
{
    KeyboardSemanticKey key;
    key.kind = Kind::function;
    key.number = number;
    return key;
}

size_t qHash(const KeyboardSemanticKey& key, size_t seed)
{
    return qHashMulti(seed, int(key.kind), key.text, key.number);
}

size_t qHash(const KeyboardShortcutKey& key, size_t seed)
{
    return qHashMulti(seed, key.semanticKey, key.officialName, key.renderedSymbol);
}

// ---- CanonicalKeyboardShortcut -----------------------------------------------------------

QString CanonicalKeyboardShortcut::displayText() const
{
    return keycaps().join(QString());
}

QStringList CanonicalKeyboardShortcut::keycaps() const
{
    QStringList caps;
    caps.reserve(qsizetype(modifiers.size()) + 1);
    for (const KeyboardShortcutKey& modifier : modifiers)
        caps.append(modifier.renderedSymbol);
    caps.append(primaryKey.renderedSymbol);
    return caps;
}

QString CanonicalKeyboardShortcut::spokenText() const
{
    QStringList names;
    names.reserve(qsizetype(modifiers.size()) + 1);
    for (const KeyboardShortcutKey& modifier : modifiers)
        names.append(modifier.officialName);
    names.append(primaryKey.officialName);
    return names.join(QLatin1Char(' '));
}

size_t qHash(const CanonicalKeyboardShortcut& shortcut, size_t seed)
{
    for (const KeyboardShortcutKey& modifier : shortcut.modifiers)
        seed = qHash(modifier, seed);
    return qHash(shortcut.primaryKey, seed);
}

// ---- AXShortcutEvidence ------------------------------------------------------------------

QJsonValue AXShortcutEvidence::toJson() const
{
    return support::ObjectEncoder()
        .setIfPresent(QStringLiteral("commandCharacter"), commandCharacter)
        .setIfPresent(QStringLiteral("modifiers"), modifiers)
        .setIfPresent(QStringLiteral("commandGlyph"), commandGlyph)
        .setIfPresent(QStringLiteral("virtualKey"), virtualKey);
}

AXShortcutEvidence AXShortcutEvidence::decode(const support::Decoder& decoder)
{
    decoder.object(); // a non-object is a type mismatch, not empty evidence
    AXShortcutEvidence evidence;
    evidence.commandCharacter = decoder.decodeIfPresent<QString>(QStringLiteral("commandCharacter"));
    evidence.modifiers = decoder.decodeIfPresent<qint64>(QStringLiteral("modifiers"));
    evidence.commandGlyph = decoder.decodeIfPresent<qint64>(QStringLiteral("commandGlyph"));
    evidence.virtualKey = decoder.decodeIfPresent<qint64>(QStringLiteral("virtualKey"));
    return evidence;
}

// ---- the tables --------------------------------------------------------------------------

namespace {

using Kind = KeyboardSemanticKey::Kind;

// A named or function key with everything it can be recognised by.
struct KeyDefinition {
    KeyboardShortcutKey key;
    std::vector<QString> characters; // what menu items and key events report for the key
    std::vector<qint64> glyphs;      // accessibility menu glyph codes
    std::vector<qint64> virtualKeys; // macOS virtual key codes
};

// Every lookup asks for "the first definition that ...", so each index keeps the first
// definition that claims a value.
struct KeyTables {
    std::vector<KeyboardShortcutKey> modifierKeys;
    std::vector<KeyDefinition> definitions;
    QHash<QString, QString> textAliases;
    QHash<QString, qsizetype> byCharacter;
    QHash<qint64, qsizetype> byGlyph;
    QHash<qint64, qsizetype> byVirtualKey;
    QHash<QString, qsizetype> bySymbol;
    QHash<QString, qsizetype> byOfficialName;
    QHash<KeyboardSemanticKey, qsizetype> bySemanticKey;
    std::vector<KeyboardGlyphLegendEntry> legend;
};

QString codePoint(char32_t scalar)
{
    return QString::fromUcs4(&scalar, 1);
}

KeyboardShortcutKey namedKey(Kind kind, const char16_t* name, const char16_t* symbol)
{
    return {KeyboardSemanticKey(kind), QString::fromUtf16(name), QString::fromUtf16(symbol)};
}

std::vector<KeyboardShortcutKey> makeModifierKeys()
{
    return {
        // The globe without its emoji presentation, so that it draws like the other symbols.
        namedKey(Kind::functionModifier, u"Fn (Function) or Globe", u"\U0001F310\uFE0E"),
        namedKey(Kind::control, u"Control", u"⌃"),
        namedKey(Kind::option, u"Option", u"⌥"),
        namedKey(Kind::shift, u"Shift", u"⇧"),
        namedKey(Kind::command, u"Command", u"⌘"),
    };
}

std::vector<KeyDefinition> makeDefinitions()
{
    auto chars = [](std::initializer_list<char32_t> scalars) {
        std::vector<QString> texts;
        for (char32_t scalar : scalars)
            texts.push_back(codePoint(scalar));
        return texts;
    };
    std::vector<KeyDefinition> definitions{
        {namedKey(Kind::returnKey, u"Return", u"↩"), chars({0x0D, 0x0A}), {11, 12, 13}, {36}},
        {namedKey(Kind::enter, u"Enter", u"⌤"), {}, {4}, {76}},
        {namedKey(Kind::tabRight, u"Tab Right", u"⇥"), chars({0x09}), {2}, {48}},
        {namedKey(Kind::tabLeft, u"Tab Left", u"⇤"), chars({0x19}), {3}, {}},
        {namedKey(Kind::escape, u"Escape (Esc)", u"⎋"), chars({0x1B}), {27}, {53}},
        {namedKey(Kind::space, u"Space", u"Space"), chars({0x20}), {9}, {49}},
        {namedKey(Kind::deleteKey, u"Delete", u"⌫"), chars({0x08, 0x7F}), {23}, {51}},
        {namedKey(Kind::forwardDelete, u"Forward Delete", u"⌦"), chars({0xF728}), {10}, {117}},
        {namedKey(Kind::upArrow, u"Up Arrow", u"↑"), chars({0xF700}), {104}, {126}},
        {namedKey(Kind::downArrow, u"Down Arrow", u"↓"), chars({0xF701}), {106}, {125}},
        {namedKey(Kind::leftArrow, u"Left Arrow", u"←"), chars({0xF702}), {100}, {123}},
        {namedKey(Kind::rightArrow, u"Right Arrow", u"→"), chars({0xF703}), {101}, {124}},
        {namedKey(Kind::pageUp, u"Page Up", u"⇞"), chars({0xF72C}), {98}, {116}},
        {namedKey(Kind::pageDown, u"Page Down", u"⇟"), chars({0xF72D}), {107}, {121}},
        {namedKey(Kind::home, u"Top (Home)", u"↖"), chars({0xF729}), {}, {115}},
        {namedKey(Kind::end, u"End", u"↘"), chars({0xF72B}), {}, {119}},
        {namedKey(Kind::help, u"Help", u"?\u20DD"), chars({0xF746}), {103}, {114}},
        {namedKey(Kind::clear, u"Clear", u"⌧"), chars({0xF739}), {28}, {71}},
    };

    // F1 ... F20: the function-key characters run on from U+F704; the menu glyphs come in three
    // runs and F20 has none.
    static constexpr qint64 virtualKeys[20] = {122, 120, 99,  118, 96,  97, 98, 100, 101, 109,
                                               103, 111, 105, 107, 113, 106, 64, 79,  80,  90};
    for (int n = 1; n <= 20; ++n) {
        const QString name = QLatin1Char('F') + QString::number(n);
        std::vector<qint64> glyphs;
        if (n <= 12)
            glyphs = {111 + (n - 1)};
        else if (n <= 15)
            glyphs = {135 + (n - 13)};
        else if (n <= 19)
            glyphs = {143 + (n - 16)};
        definitions.push_back({{KeyboardSemanticKey::function(n), name, name},
                               chars({char32_t(0xF704 + (n - 1))}),
                               std::move(glyphs),
                               {virtualKeys[n - 1]}});
    }
    return definitions;
}

// What the legend calls each key: the name a Linux keyboard and desktop give it, which is also
// how shortcuts are shown (see shortcut_display.h).
QString linuxLegendName(Kind kind)
{
    switch (kind) {
    case Kind::functionModifier:
        return QStringLiteral("Fn");
    case Kind::control:
        return QStringLiteral("Ctrl");
    case Kind::option:
        return QStringLiteral("Alt");
    case Kind::shift:
        return QStringLiteral("Shift");
    case Kind::command:
        return QStringLiteral("Super in desktop-wide shortcuts, Ctrl inside a window");
    case Kind::returnKey:
        return QStringLiteral("Return");
    case Kind::deleteKey:
        return QStringLiteral("Backspace");
    case Kind::forwardDelete:
        return QStringLiteral("Delete");
    case Kind::upArrow:
        return QStringLiteral("Up");
    case Kind::downArrow:
        return QStringLiteral("Down");
    case Kind::leftArrow:
        return QStringLiteral("Left");
    case Kind::rightArrow:
        return QStringLiteral("Right");
    case Kind::pageUp:
        return QStringLiteral("Page Up");
    case Kind::pageDown:
        return QStringLiteral("Page Down");
    case Kind::home:
        return QStringLiteral("Home");
    case Kind::end:
        return QStringLiteral("End");
    case Kind::tabRight:
        return QStringLiteral("Tab");
    case Kind::tabLeft:
        return QStringLiteral("Shift+Tab");
    case Kind::escape:
        return QStringLiteral("Esc");
    default:
        return QString();
    }
}

KeyTables makeKeyTables()
{
    KeyTables t;
    t.modifierKeys = makeModifierKeys();
    t.definitions = makeDefinitions();
    t.textAliases = {{QStringLiteral("Escape"), QStringLiteral("⎋")}, {QStringLiteral("Esc"), QStringLiteral("⎋")}};

    for (qsizetype i = 0; i < qsizetype(t.definitions.size()); ++i) {
        const KeyDefinition& definition = t.definitions[size_t(i)];
        for (const QString& character : definition.characters)
            t.byCharacter.insert(character, t.byCharacter.value(character, i));
        for (qint64 glyph : definition.glyphs)
            t.byGlyph.insert(glyph, t.byGlyph.value(glyph, i));
        for (qint64 virtualKey : definition.virtualKeys)
            t.byVirtualKey.insert(virtualKey, t.byVirtualKey.value(virtualKey, i));
        const KeyboardShortcutKey& key = definition.key;
        t.bySymbol.insert(key.renderedSymbol, t.bySymbol.value(key.renderedSymbol, i));
        t.byOfficialName.insert(key.officialName, t.byOfficialName.value(key.officialName, i));
        t.bySemanticKey.insert(key.semanticKey, t.bySemanticKey.value(key.semanticKey, i));
    }

    const QUrl helpPage(QString::fromLatin1(KeyboardShortcutRegistry::helpPageAddress));
    const Kind legendKeys[] = {Kind::functionModifier, Kind::control,   Kind::option,     Kind::shift,
                               Kind::command,          Kind::returnKey, Kind::deleteKey,  Kind::forwardDelete,
                               Kind::upArrow,          Kind::downArrow, Kind::leftArrow,  Kind::rightArrow,
                               Kind::pageUp,           Kind::pageDown,  Kind::home,       Kind::end,
                               Kind::tabRight,         Kind::tabLeft,   Kind::escape};
    for (Kind kind : legendKeys) {
        const KeyboardSemanticKey semanticKey(kind);
        const KeyboardShortcutKey* source = nullptr;
        for (const KeyboardShortcutKey& modifier : t.modifierKeys) {
            if (modifier.semanticKey == semanticKey) {
                source = &modifier;
                break;
            }
        }
        if (!source) {
            const auto found = t.bySemanticKey.constFind(semanticKey);
            if (found != t.bySemanticKey.cend())
                source = &t.definitions[size_t(*found)].key;
        }
        if (source)
            t.legend.push_back({semanticKey, source->renderedSymbol, linuxLegendName(kind), helpPage});
    }
    return t;
}

const KeyTables& keyTables()
{
    // Function-local statics are initialised once, safely against concurrent first use.
    static const KeyTables t = makeKeyTables();
    return t;
}

const KeyboardShortcutKey* definitionKey(const QHash<QString, qsizetype>& index, const QString& value)
{
    const auto found = index.constFind(value);
    return found == index.cend() ? nullptr : &keyTables().definitions[size_t(*found)].key;
}

const KeyboardShortcutKey* definitionKey(const QHash<qint64, qsizetype>& index, qint64 value)
{
    const auto found = index.constFind(value);
    return found == index.cend() ? nullptr : &keyTables().definitions[size_t(*found)].key;
}

bool isSingleGrapheme(const QString& text)
{
    if (text.isEmpty())
        return false;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    return finder.toNextBoundary() == text.size();
}

} // namespace

// ---- KeyboardGlyphLegendEntry ------------------------------------------------------------

const std::vector<KeyboardGlyphLegendEntry>& KeyboardGlyphLegendEntry::all()
{
    return keyTables().legend;
}

// ---- KeyboardShortcutRegistry ------------------------------------------------------------

const std::vector<KeyboardShortcutKey>& KeyboardShortcutRegistry::modifierKeys()
{
    return keyTables().modifierKeys;
}

std::optional<KeyboardShortcutKey> KeyboardShortcutRegistry::printableKey(const QString& text)
{
    if (!isSingleGrapheme(text))
        return std::nullopt;
    char32_t scalar = text.at(0).unicode();
    if (text.at(0).isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate())
        scalar = QChar::surrogateToUcs4(text.at(0), text.at(1));
    const QChar::Category category = QChar::category(scalar);
    // A lone surrogate is no character at all; the private-use block holds the function-key
    // characters, which name keys only through the definitions.
    if (category == QChar::Other_Control || category == QChar::Other_Surrogate)
        return std::nullopt;
    if (scalar >= 0xE000 && scalar <= 0xF8FF)
        return std::nullopt;
    const QString typed = QChar::isLetter(scalar) ? text.toUpper() : text;
    return KeyboardShortcutKey{KeyboardSemanticKey::printable(typed), typed, typed};
}

std::vector<KeyboardShortcutKey> KeyboardShortcutRegistry::axModifierKeys(qint64 mask)
{
    const std::vector<KeyboardShortcutKey>& all = modifierKeys(); // Fn, Control, Option, Shift, Command
    std::vector<KeyboardShortcutKey> keys;
    if (mask & AXShortcutEvidence::functionMask)
        keys.push_back(all[0]);
    if (mask & AXShortcutEvidence::controlMask)
        keys.push_back(all[1]);
    if (mask & AXShortcutEvidence::optionMask)
        keys.push_back(all[2]);
    if (mask & AXShortcutEvidence::shiftMask)
        keys.push_back(all[3]);
    if (!(mask & AXShortcutEvidence::noCommandMask))
        keys.push_back(all[4]);
    return keys;
}

std::optional<KeyboardShortcutKey> KeyboardShortcutRegistry::key(qint64 virtualKeyCode)
{
    if (const KeyboardShortcutKey* found = definitionKey(keyTables().byVirtualKey, virtualKeyCode))
        return *found;
    return std::nullopt;
}

std::optional<CanonicalKeyboardShortcut> KeyboardShortcutRegistry::canonicalShortcut(const AXShortcutEvidence& evidence)
{
    if (!evidence.modifiers || *evidence.modifiers < 0 || *evidence.modifiers > 31)
        return std::nullopt;

    // Each attribute that names a key adds it; attributes that agree count once, attributes that
    // disagree make the evidence unusable.
    std::vector<KeyboardShortcutKey> candidates;
    auto add = [&candidates](const KeyboardShortcutKey& key) {
        for (const KeyboardShortcutKey& candidate : candidates) {
            if (candidate.semanticKey == key.semanticKey)
                return;
        }
        candidates.push_back(key);
    };
    const KeyTables& t = keyTables();
    if (evidence.commandCharacter && !evidence.commandCharacter->isEmpty()) {
        if (const KeyboardShortcutKey* found = definitionKey(t.byCharacter, *evidence.commandCharacter))
            add(*found);
        else if (auto printable = printableKey(*evidence.commandCharacter))
            add(*printable);
    }
    // Glyph 0 is the null glyph and 97 the blank one: neither names a key.
    if (evidence.commandGlyph && *evidence.commandGlyph != 0 && *evidence.commandGlyph != 97) {
        if (const KeyboardShortcutKey* found = definitionKey(t.byGlyph, *evidence.commandGlyph))
            add(*found);
    }
    if (evidence.virtualKey) {
        if (const KeyboardShortcutKey* found = definitionKey(t.byVirtualKey, *evidence.virtualKey))
            add(*found);
    }
    if (candidates.size() != 1)
        return std::nullopt;
    return CanonicalKeyboardShortcut{axModifierKeys(*evidence.modifiers), candidates.front()};
}

std::optional<CanonicalKeyboardShortcut> KeyboardShortcutRegistry::parsedShortcut(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;

    // Modifier symbols lead the text in canonical order with nothing between them; each is
    // taken at most once.
    std::vector<KeyboardShortcutKey> modifiers;
    QStringView rest(text);
    for (const KeyboardShortcutKey& modifier : modifierKeys()) {
        if (rest.startsWith(modifier.renderedSymbol)) {
            modifiers.push_back(modifier);
            rest = rest.mid(modifier.renderedSymbol.size());
        }
    }

    auto isBlank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (!rest.isEmpty() && isBlank(rest.front()))
        rest = rest.mid(1);
    while (!rest.isEmpty() && isBlank(rest.back()))
        rest.chop(1);
    if (rest.isEmpty())
        return std::nullopt;

    const KeyTables& t = keyTables();
    QString keyText = rest.toString();
    keyText = t.textAliases.value(keyText, keyText);

    if (const KeyboardShortcutKey* found = definitionKey(t.bySymbol, keyText))
        return CanonicalKeyboardShortcut{std::move(modifiers), *found};
    if (const KeyboardShortcutKey* found = definitionKey(t.byOfficialName, keyText))
        return CanonicalKeyboardShortcut{std::move(modifiers), *found};
    if (auto printable = printableKey(keyText))
        return CanonicalKeyboardShortcut{std::move(modifiers), std::move(*printable)};
    return std::nullopt;
}

QStringList KeyboardShortcutRegistry::keycaps(const QString& text)
{
    if (auto shortcut = parsedShortcut(text))
        return shortcut->keycaps();
    return {};
}

std::optional<QString> KeyboardShortcutRegistry::spokenText(const QString& text)
{
    if (auto shortcut = parsedShortcut(text))
        return shortcut->spokenText();
    return std::nullopt;
}

QString KeyboardShortcutRegistry::accessibilityLabel(const QString& text)
{
    if (auto spoken = spokenText(text))
        return QStringLiteral("Shortcut ") + *spoken;
    return QStringLiteral("Shortcut unavailable");
}

} // namespace vl::core
