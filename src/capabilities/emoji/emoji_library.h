#pragma once

// The loaded, searchable emoji catalogue: the catalogue's emoji that the desktop's colour emoji
// font (Noto Color Emoji, found through fontconfig) draws as one glyph, the search tokens of each
// and the glyph index. Built once, off the main thread; searching touches only the precomputed
// tokens.
#include "capabilities/emoji/emoji_catalog.h"

#include <QFont>
#include <QHash>
#include <QRawFont>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vl::emoji {

// The colour emoji font and the width of one reference emoji (U+1F600) in it.
struct EmojiFont {
    QFont font;
    QRawFont raw;
    qreal referenceWidth = 0;
};

class EmojiLibrary {
public:
    // The family the library is drawn and checked with.
    static constexpr const char* fontFamily = "Noto Color Emoji";
    // A glyph wider than this many reference widths is drawn as several glyphs side by side.
    static constexpr double widthFactor = 1.05;

    struct Tokens {
        QString name;
        QStringList nameWords;
        QStringList keywordWords;
        QStringList aliases;
        QStringList aliasWords;

        friend bool operator==(const Tokens&, const Tokens&) = default;
    };

    QStringList groups;
    std::vector<Emoji> emoji;
    QHash<QString, int> byGlyph;
    std::vector<Tokens> tokens;

    EmojiLibrary() = default;
    // Keeps the emoji the font draws, each with all five tones or none.
    EmojiLibrary(const EmojiCatalog& catalog, const EmojiFont& font);
    // A library of every catalogue emoji as given, without a font check (tests of the search).
    static EmojiLibrary unchecked(const EmojiCatalog& catalog);

    // The lower-cased words of a text, split at white space and : , ; ( ) “ ” " ' ! ? .
    static QStringList words(const QString& text);
    // The words, then the parts of each hyphenated word.
    static QStringList expandingHyphens(const QStringList& words);
    static Tokens makeTokens(const Emoji& emoji);

    // The emoji matching every query word, best first; `recents` (base glyphs, newest first)
    // break ties in score.
    std::vector<Emoji> search(const QString& query, const QStringList& recents) const;

    static std::optional<EmojiFont> emojiFont();
    static bool isDrawable(const QString& glyph, const EmojiFont& font);

    // The catalogue file beside the program: share/vellumet/emoji.json.
    static QString bundledPath();
    // Reads, decodes and checks a catalogue file against the emoji font; none on any failure
    // (missing or unreadable file, malformed catalogue, no emoji font). Any thread.
    static std::optional<EmojiLibrary> load(const QString& path);
    static std::optional<EmojiLibrary> loadBundled();

private:
    void index();
};

} // namespace vl::emoji
