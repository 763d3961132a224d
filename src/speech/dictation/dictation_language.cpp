#include "speech/dictation/dictation_language.h"

#include <QLocale>

#include <algorithm>

namespace vl::speech {

LocaleParts localeParts(const QString& identifier)
{
    LocaleParts parts;
    const QStringList pieces = QString(identifier).replace(QLatin1Char('_'), QLatin1Char('-')).split(QLatin1Char('-'), Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return parts;
    parts.language = pieces.first().toLower();
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        const QString& piece = pieces[i];
        if (piece.size() == 4 && parts.script.isEmpty() && parts.region.isEmpty())
            parts.script = piece.left(1).toUpper() + piece.mid(1).toLower();
        else if ((piece.size() == 2 || (piece.size() == 3 && piece[0].isDigit())) && parts.region.isEmpty())
            parts.region = piece.toUpper();
    }
    return parts;
}

namespace {

// The likely region of a language (its maximal form from language and script alone).
std::optional<QString> likelyRegion(const LocaleParts& parts)
{
    if (parts.language.isEmpty())
        return std::nullopt;
    const QString tag = parts.script.isEmpty() ? parts.language : parts.language + QLatin1Char('-') + parts.script;
    const QLocale locale(tag);
    if (locale.language() == QLocale::C)
        return std::nullopt;
    const QString name = locale.name(); // "en_US"
    const qsizetype underscore = name.lastIndexOf(QLatin1Char('_'));
    if (underscore < 0)
        return std::nullopt;
    return name.mid(underscore + 1);
}

bool sameOptional(const QString& a, const std::optional<QString>& b)
{
    if (!b || b->isEmpty())
        return a.isEmpty();
    return a == *b;
}

} // namespace

std::tuple<bool, int, QString> dictationLanguageSortKey(const QString& candidate, const std::optional<QString>& firstRegion,
                                                        const std::optional<QString>& secondRegion,
                                                        const QString& preferredLanguage)
{
    const LocaleParts c = localeParts(candidate);
    const LocaleParts p = localeParts(preferredLanguage);
    const bool scriptDiffers = c.script != p.script;
    int rank = 2;
    if (sameOptional(c.region, firstRegion))
        rank = 0;
    else if (sameOptional(c.region, secondRegion))
        rank = 1;
    return {scriptDiffers, rank, candidate};
}

QString bestSupportedSpeechLocale(const std::optional<QString>& preferredLanguage,
                                  const std::optional<QString>& currentRegion, const QStringList& supported,
                                  const OnDeviceSupport& onDevice)
{
    const QString fallback = QStringLiteral("en-US");
    if (!preferredLanguage)
        return fallback;
    const LocaleParts preferred = localeParts(*preferredLanguage);
    std::optional<QString> firstRegion = preferred.region.isEmpty() ? currentRegion : std::optional<QString>(preferred.region);
    const std::optional<QString> secondRegion = likelyRegion({preferred.language, preferred.script, {}});
    QStringList candidates;
    for (const QString& identifier : supported)
        if (localeParts(identifier).language == preferred.language)
            candidates.append(identifier);
    std::stable_sort(candidates.begin(), candidates.end(), [&](const QString& a, const QString& b) {
        return dictationLanguageSortKey(a, firstRegion, secondRegion, *preferredLanguage)
            < dictationLanguageSortKey(b, firstRegion, secondRegion, *preferredLanguage);
    });
    for (const QString& candidate : candidates)
        if (onDevice && onDevice(candidate))
            return candidate;
    return fallback;
}

QString resolvedDictationLanguage(const QString& language, bool usesWhisper, const std::function<QString()>& automatic)
{
    if (language == QLatin1String("auto") || language.isEmpty())
        return usesWhisper ? QStringLiteral("auto") : automatic();
    return language;
}

std::optional<QString> automaticLanguageNote(DictationTranscriptionEngine engine,
                                             const std::optional<QString>& firstPreferredLanguage,
                                             const QString& automaticLocale)
{
    if (engine == DictationTranscriptionEngine::whisperCppTurbo)
        return std::nullopt;
    const QString code = localeParts(automaticLocale).language;
    if (!firstPreferredLanguage || localeParts(*firstPreferredLanguage).language == code)
        return QStringLiteral("With ") + title(DictationTranscriptionEngine::appleSpeech)
            + QStringLiteral(", Automatic uses your computer’s language.");
    return QStringLiteral("With ") + title(DictationTranscriptionEngine::appleSpeech)
        + QStringLiteral(", Automatic uses English: on-device speech doesn’t support your computer’s language.");
}

QList<QPair<QString, QString>> dictationLanguageChoices(const QStringList& identifiers)
{
    QList<QPair<QString, QString>> choices{{QStringLiteral("auto"), QStringLiteral("Automatic")}};
    for (const QString& identifier : identifiers) {
        const QLocale locale(identifier);
        QString name;
        if (locale.language() != QLocale::C) {
            name = QLocale::languageToString(locale.language());
            if (!localeParts(identifier).region.isEmpty())
                name += QStringLiteral(" (") + QLocale::territoryToString(locale.territory()) + QLatin1Char(')');
        }
        choices.append({identifier, name.isEmpty() ? identifier : name});
    }
    return choices;
}

} // namespace vl::speech
