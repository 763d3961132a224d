#include "capabilities/emoji/emoji_library.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <fontconfig/fontconfig.h>
#include <hb.h>

#include <algorithm>

namespace vl::emoji {

namespace {

bool isSeparator(char32_t c)
{
    switch (c) {
    case U':':
    case U',':
    case U';':
    case U'(':
    case U')':
    case U'\u201C':
    case U'\u201D':
    case U'"':
    case U'\'':
    case U'!':
    case U'?':
    case U'.':
        return true;
    default:
        return QChar::isSpace(c);
    }
}

// Comparisons hold under canonical equivalence: everything compared is in composed form.
QString composed(const QString& text)
{
    return text.normalized(QString::NormalizationForm_C);
}

bool anyBeginsWith(const QStringList& list, const QString& word)
{
    return std::any_of(list.begin(), list.end(), [&](const QString& token) { return token.startsWith(word); });
}

} // namespace

QStringList EmojiLibrary::words(const QString& text)
{
    const QString lower = composed(text.toLower());
    QStringList result;
    QString current;
    for (const char32_t c : lower.toUcs4()) {
        if (isSeparator(c)) {
            if (!current.isEmpty())
                result.append(current);
            current.clear();
        } else {
            current.append(QString::fromUcs4(&c, 1));
        }
    }
    if (!current.isEmpty())
        result.append(current);
    return result;
}

QStringList EmojiLibrary::expandingHyphens(const QStringList& words)
{
    QStringList result = words;
    for (const QString& word : words) {
        if (word.contains(QLatin1Char('-')))
            result.append(word.split(QLatin1Char('-'), Qt::SkipEmptyParts));
    }
    return result;
}

EmojiLibrary::Tokens EmojiLibrary::makeTokens(const Emoji& emoji)
{
    Tokens tokens;
    const QStringList nameWords = words(emoji.name);
    tokens.name = nameWords.join(QLatin1Char(' '));
    tokens.nameWords = expandingHyphens(nameWords);
    QStringList keywordWords;
    for (const QString& keyword : emoji.keywords)
        keywordWords.append(words(keyword));
    tokens.keywordWords = expandingHyphens(keywordWords);
    for (const QString& alias : emoji.aliases) {
        const QString lower = composed(alias.toLower());
        tokens.aliases.append(lower);
        tokens.aliasWords.append(lower.split(QLatin1Char('_'), Qt::SkipEmptyParts));
    }
    return tokens;
}

EmojiLibrary EmojiLibrary::unchecked(const EmojiCatalog& catalog)
{
    EmojiLibrary library;
    library.groups = catalog.groups;
    library.emoji = catalog.emoji;
    library.index();
    return library;
}

EmojiLibrary::EmojiLibrary(const EmojiCatalog& catalog, const EmojiFont& font)
{
    groups = catalog.groups;
    emoji.reserve(catalog.emoji.size());
    for (const Emoji& entry : catalog.emoji) {
        if (!isDrawable(entry.glyph, font))
            continue;
        Emoji kept = entry;
        if (!kept.tones.isEmpty()
            && !std::all_of(kept.tones.begin(), kept.tones.end(),
                            [&](const QString& tone) { return isDrawable(tone, font); }))
            kept.tones.clear();
        emoji.push_back(std::move(kept));
    }
    index();
}

void EmojiLibrary::index()
{
    byGlyph.clear();
    tokens.clear();
    tokens.reserve(emoji.size());
    for (std::size_t i = 0; i < emoji.size(); ++i) {
        if (!byGlyph.contains(emoji[i].glyph))
            byGlyph.insert(emoji[i].glyph, int(i));
        tokens.push_back(makeTokens(emoji[i]));
    }
}

std::vector<Emoji> EmojiLibrary::search(const QString& query, const QStringList& recents) const
{
    const QStringList queryWords = words(query);
    if (queryWords.isEmpty())
        return {};
    const QString phrase = queryWords.join(QLatin1Char(' '));
    const QString underscored = queryWords.join(QLatin1Char('_'));

    struct Hit {
        int index;
        int score;
        qsizetype recentRank;
    };
    std::vector<Hit> hits;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const Tokens& t = tokens[i];
        int score = 0;
        if (!(t.aliases.contains(underscored) || t.aliases.contains(phrase) || t.name == phrase)) {
            bool matches = true;
            for (const QString& w : queryWords) {
                int wordScore;
                if (anyBeginsWith(t.nameWords, w))
                    wordScore = 1;
                else if (anyBeginsWith(t.aliasWords, w) || anyBeginsWith(t.aliases, w))
                    wordScore = 2;
                else if (anyBeginsWith(t.keywordWords, w))
                    wordScore = 3;
                else {
                    matches = false;
                    break;
                }
                score = std::max(score, wordScore);
            }
            if (!matches)
                continue;
        }
        qsizetype rank = recents.indexOf(emoji[i].glyph);
        if (rank < 0)
            rank = recents.size();
        hits.push_back({int(i), score, rank});
    }
    std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
        if (a.score != b.score)
            return a.score < b.score;
        if (a.recentRank != b.recentRank)
            return a.recentRank < b.recentRank;
        return a.index < b.index;
    });
    std::vector<Emoji> result;
    result.reserve(hits.size());
    for (const Hit& hit : hits)
        result.push_back(emoji[std::size_t(hit.index)]);
    return result;
}

struct EmojiFont::Face {
    QString file;
    hb_font_t* font = nullptr;

    ~Face() { hb_font_destroy(font); }
};

std::optional<EmojiFont> EmojiFont::open(const QString& family)
{
    const QByteArray name = family.toUtf8();
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.constData()));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match)
        return std::nullopt;
    std::optional<EmojiFont> font;
    FcChar8* matchedFamily = nullptr;
    FcChar8* file = nullptr;
    // fontconfig always answers with some font: only the family itself is the emoji font.
    if (FcPatternGetString(match, FC_FAMILY, 0, &matchedFamily) == FcResultMatch
        && QString::fromUtf8(reinterpret_cast<const char*>(matchedFamily)) == family
        && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch)
        font = openFile(QString::fromUtf8(reinterpret_cast<const char*>(file)));
    FcPatternDestroy(match);
    return font;
}

std::optional<EmojiFont> EmojiFont::openFile(const QString& path)
{
    const QByteArray encoded = QFile::encodeName(path);
    hb_blob_t* blob = hb_blob_create_from_file_or_fail(encoded.constData());
    if (!blob)
        return std::nullopt;
    hb_face_t* face = hb_face_create(blob, 0);
    hb_blob_destroy(blob);
    const bool empty = hb_face_get_glyph_count(face) == 0;
    auto shared = std::make_shared<Face>();
    shared->file = path;
    shared->font = hb_font_create(face);
    hb_face_destroy(face);
    if (empty)
        return std::nullopt;
    hb_font_make_immutable(shared->font);
    EmojiFont font;
    font.m_face = std::move(shared);
    return font;
}

QString EmojiFont::file() const
{
    return m_face ? m_face->file : QString();
}

std::optional<double> EmojiFont::lineWidth(const QString& glyph) const
{
    if (!m_face || glyph.isEmpty())
        return std::nullopt;
    hb_font_t* font = m_face->font;
    for (const char32_t c : glyph.toUcs4()) {
        // Joiners and presentation selectors are shaped away, never drawn on their own.
        if (c == 0x200D || c == 0xFE0F || c == 0xFE0E)
            continue;
        hb_codepoint_t index = 0;
        if (!hb_font_get_nominal_glyph(font, c, &index))
            return std::nullopt;
    }
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(glyph.utf16()), int(glyph.size()), 0,
                        int(glyph.size()));
    hb_buffer_guess_segment_properties(buffer);
    hb_buffer_set_flags(buffer, HB_BUFFER_FLAG_REMOVE_DEFAULT_IGNORABLES);
    hb_shape(font, buffer, nullptr, 0);
    unsigned int count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
    std::optional<double> width = 0.0;
    for (unsigned int i = 0; i < count; ++i) {
        if (infos[i].codepoint == 0) {
            width.reset();
            break;
        }
        *width += positions[i].x_advance;
    }
    if (count == 0)
        width.reset();
    hb_buffer_destroy(buffer);
    return width;
}

std::optional<EmojiFont> EmojiLibrary::emojiFont()
{
    auto font = EmojiFont::open(QString::fromLatin1(fontFamily));
    if (!font)
        return std::nullopt;
    const char32_t grinning = 0x1F600;
    const auto reference = font->lineWidth(QString::fromUcs4(&grinning, 1));
    if (!reference || *reference <= 0)
        return std::nullopt;
    font->referenceWidth = *reference;
    return font;
}

bool EmojiLibrary::isDrawable(const QString& glyph, const EmojiFont& font)
{
    const auto width = font.lineWidth(glyph);
    return width && *width <= widthFactor * font.referenceWidth;
}

QString EmojiLibrary::bundledPath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("share/vellumet/emoji.json"));
}

std::optional<EmojiLibrary> EmojiLibrary::load(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    try {
        const EmojiCatalog catalog = EmojiCatalog::decode(data);
        const auto font = emojiFont();
        if (!font)
            return std::nullopt;
        return EmojiLibrary(catalog, *font);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<EmojiLibrary> EmojiLibrary::loadBundled()
{
    return load(bundledPath());
}

} // namespace vl::emoji
