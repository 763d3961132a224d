#pragma once

// The loaded, searchable emoji catalogue: the catalogue's emoji that the desktop's colour emoji
// font (Noto Color Emoji, found through fontconfig) draws as one glyph, the search tokens of each
// and the glyph index. Built once, off the main thread; searching touches only the precomputed
// tokens.
#include "capabilities/emoji/emoji_catalog.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace vl::emoji {

// The colour emoji font file as HarfBuzz shapes it, and the width of one reference emoji
// (U+1F600) in it. Widths come from the font's metrics tables in font units: the glyph images
// (compressed bitmaps) are never decoded, which is what made measuring through QFontMetrics slow.
// Shaping with one font from several threads at once is safe.
class EmojiFont {
public:
    // The file that fontconfig gives for the family; none when it substitutes another family or
    // the file cannot be read as a font.
    static std::optional<EmojiFont> open(const QString& family);
    static std::optional<EmojiFont> openFile(const QString& path);

    QString file() const;
    // The advance of the glyph as one shaped line, in font units; none when the font lacks one of
    // its characters (joiners and presentation selectors aside) or shapes any of it to no glyph.
    std::optional<double> lineWidth(const QString& glyph) const;

    double referenceWidth = 0;

private:
    struct Face;
    std::shared_ptr<const Face> m_face;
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

    // The desktop's colour emoji font; none when fontconfig does not have it.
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
