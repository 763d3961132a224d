#include "capabilities/emoji/emoji_library.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QFontMetricsF>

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

std::optional<EmojiFont> EmojiLibrary::emojiFont()
{
    QFont font{QString::fromLatin1(fontFamily)};
    font.setPixelSize(32);
    // No substitute: a font that fontconfig matched in its place is not the emoji font.
    font.setStyleStrategy(QFont::NoFontMerging);
    const QRawFont raw = QRawFont::fromFont(font);
    if (!raw.isValid() || raw.familyName() != QString::fromLatin1(fontFamily))
        return std::nullopt;
    EmojiFont result{font, raw, 0};
    const char32_t grinning = 0x1F600;
    result.referenceWidth = QFontMetricsF(font).horizontalAdvance(QString::fromUcs4(&grinning, 1));
    if (result.referenceWidth <= 0)
        return std::nullopt;
    return result;
}

bool EmojiLibrary::isDrawable(const QString& glyph, const EmojiFont& font)
{
    if (glyph.isEmpty())
        return false;
    for (const char32_t c : glyph.toUcs4()) {
        // Joiners and presentation selectors are shaped away, never drawn on their own.
        if (c == 0x200D || c == 0xFE0F || c == 0xFE0E)
            continue;
        if (!font.raw.supportsCharacter(c))
            return false;
    }
    return QFontMetricsF(font.font).horizontalAdvance(glyph) <= widthFactor * font.referenceWidth;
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
