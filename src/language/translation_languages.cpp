#include "language/translation_languages.h"

#include "language/language_engines.h"
#include "platform/engines/engine_modules.h"

#include <QLocale>

namespace vl::language {

namespace {

bool isAsciiLetters(QStringView text)
{
    for (QChar c : text) {
        if (c.unicode() > 0x7f || !c.isLetter())
            return false;
    }
    return true;
}

// Scripts of the languages we offer, for telling two forms of one language apart.
QString scriptOf(const QString& identifier)
{
    QString unified = identifier;
    unified.replace(QLatin1Char('_'), QLatin1Char('-'));
    const QStringList subtags = unified.split(QLatin1Char('-'));
    for (qsizetype i = 1; i < subtags.size(); ++i) {
        if (subtags[i].size() == 4 && isAsciiLetters(subtags[i]))
            return subtags[i].left(1).toUpper() + subtags[i].mid(1).toLower();
    }
    // The likely script of a bare language, for the languages whose script matters here.
    const QString language = subtags.front().toLower();
    if (language == QLatin1String("zh")) {
        const QString region = subtags.size() > 1 ? subtags[1].toUpper() : QString();
        if (region == QLatin1String("TW") || region == QLatin1String("HK") || region == QLatin1String("MO"))
            return QStringLiteral("Hant");
        return QStringLiteral("Hans");
    }
    return {};
}

QString languageSubtag(const QString& identifier)
{
    QString unified = identifier;
    unified.replace(QLatin1Char('_'), QLatin1Char('-'));
    const QString first = unified.section(QLatin1Char('-'), 0, 0);
    if (first.size() < 2 || first.size() > 3 || !isAsciiLetters(first))
        return {};
    return first.toLower();
}

} // namespace

const std::vector<TranslationLanguages::Language>& TranslationLanguages::all()
{
    static const std::vector<Language> languages{
        {QStringLiteral("ar"), QStringLiteral("Arabic")},
        {QStringLiteral("zh-Hans"), QStringLiteral("Chinese (Simplified)")},
        {QStringLiteral("zh-Hant"), QStringLiteral("Chinese (Traditional)")},
        {QStringLiteral("nl"), QStringLiteral("Dutch")},
        {QStringLiteral("en"), QStringLiteral("English")},
        {QStringLiteral("fr"), QStringLiteral("French")},
        {QStringLiteral("de"), QStringLiteral("German")},
        {QStringLiteral("hi"), QStringLiteral("Hindi")},
        {QStringLiteral("id"), QStringLiteral("Indonesian")},
        {QStringLiteral("it"), QStringLiteral("Italian")},
        {QStringLiteral("ja"), QStringLiteral("Japanese")},
        {QStringLiteral("ko"), QStringLiteral("Korean")},
        {QStringLiteral("pl"), QStringLiteral("Polish")},
        {QStringLiteral("pt"), QStringLiteral("Portuguese")},
        {QStringLiteral("ru"), QStringLiteral("Russian")},
        {QStringLiteral("es"), QStringLiteral("Spanish")},
        {QStringLiteral("th"), QStringLiteral("Thai")},
        {QStringLiteral("tr"), QStringLiteral("Turkish")},
        {QStringLiteral("uk"), QStringLiteral("Ukrainian")},
        {QStringLiteral("vi"), QStringLiteral("Vietnamese")},
    };
    return languages;
}

const std::vector<core::PluginPreference::Choice>& TranslationLanguages::choices()
{
    static const std::vector<core::PluginPreference::Choice> choices = [] {
        std::vector<core::PluginPreference::Choice> list;
        for (const Language& language : all())
            list.push_back({language.code, language.name});
        return list;
    }();
    return choices;
}

QString TranslationLanguages::normalizedCode(const QString& identifier)
{
    QString unified = identifier;
    unified.replace(QLatin1Char('_'), QLatin1Char('-'));
    const QStringList subtags = unified.split(QLatin1Char('-'));
    const QString language = languageSubtag(identifier);
    if (language.isEmpty())
        return identifier;
    if (language != QLatin1String("zh"))
        return language;
    for (qsizetype i = 1; i < subtags.size(); ++i) {
        const QString& subtag = subtags[i];
        if (subtag.size() == 4 && isAsciiLetters(subtag))
            return language + QLatin1Char('-') + subtag.left(1).toUpper() + subtag.mid(1).toLower();
    }
    return language;
}

bool TranslationLanguages::isSupported(const QString& identifier)
{
    const QString code = normalizedCode(identifier);
    for (const Language& language : all()) {
        if (language.code == code)
            return true;
    }
    return false;
}

QString TranslationLanguages::displayName(const QString& identifier)
{
    const QString code = normalizedCode(identifier);
    for (const Language& language : all()) {
        if (language.code == code)
            return language.name;
    }
    const QLocale locale(code);
    if (locale.language() != QLocale::C && languageSubtag(code) == languageSubtag(locale.name()))
        return QLocale::languageToString(locale.language());
    return identifier;
}

std::optional<LanguageHypothesis> TranslationLanguages::identify(const QString& text)
{
    // CLD2 lives in the identification module, opened at the first text.
    const auto* engine = platform::EngineModules::get<IdentificationEngine>();
    return engine ? engine->identify(text) : std::nullopt;
}

QString TranslationLanguages::detectLanguage(const QString& text, const QString& fallback)
{
    const QString trimmed = text.trimmed();
    if (trimmed.size() < 2)
        return fallback;
    return detectLanguage(trimmed, fallback, identify(trimmed));
}

QString TranslationLanguages::detectLanguage(const QString& text, const QString& fallback,
                                             const std::optional<LanguageHypothesis>& hypothesis)
{
    if (text.trimmed().size() < 2)
        return fallback;
    if (!hypothesis || hypothesis->language.isEmpty() || hypothesis->language == QLatin1String("un") ||
        hypothesis->probability < 0.8)
        return fallback;
    const QString detected = languageSubtag(hypothesis->language);
    const QString wanted = languageSubtag(fallback);
    if (detected != wanted)
        return hypothesis->language;
    // One language: its form changes the answer only when the scripts differ.
    if (scriptOf(hypothesis->language) == scriptOf(fallback))
        return fallback;
    return hypothesis->language;
}

QStringList TranslationLanguages::excluding(const QStringList& languages, const QString& identifier)
{
    QStringList kept;
    const QString excluded = normalizedCode(identifier);
    for (const QString& language : languages) {
        if (normalizedCode(language) != excluded)
            kept.push_back(language);
    }
    return kept;
}

std::optional<QString> TranslationLanguages::bestMatch(const QString& source, const QStringList& candidates,
                                                       const TranslationLanguagePair& pair)
{
    if (candidates.isEmpty())
        return std::nullopt;
    const QString wanted = normalizedCode(source) == pair.mine ? pair.other : pair.mine;
    for (const QString& candidate : candidates) {
        if (normalizedCode(candidate) == wanted)
            return candidate;
    }
    return candidates.front();
}

TranslationLanguagePair TranslationLanguagePair::ofPreferences(
    const std::vector<core::PluginPreference>& declared,
    const std::function<core::PluginPreference::Value(const core::PluginPreference&)>& value)
{
    const auto read = [&declared, &value](const QString& key) {
        for (const core::PluginPreference& preference : declared)
            if (preference.key == key && value) {
                const core::PluginPreference::Value read = value(preference);
                return read.isChoice() ? std::get<QString>(read.payload) : QString();
            }
        return QString();
    };
    return make(read(QStringLiteral("myLanguage")), read(QStringLiteral("otherLanguage")));
}

TranslationLanguagePair TranslationLanguagePair::make(const QString& mine, const QString& other)
{
    TranslationLanguagePair pair{TranslationLanguages::normalizedCode(mine), TranslationLanguages::normalizedCode(other)};
    if (pair.mine == pair.other)
        pair.other = pair.mine == QLatin1String("en") ? QStringLiteral("ja") : QStringLiteral("en");
    return pair;
}

const TranslationLanguagePair& TranslationLanguagePair::fallback()
{
    static const TranslationLanguagePair pair{QStringLiteral("en"), QStringLiteral("ja")};
    return pair;
}

TranslationLanguagePair TranslationLanguagePair::suggested(const QStringList& preferredLanguages)
{
    QString mine = QStringLiteral("en");
    if (!preferredLanguages.isEmpty()) {
        const QString first = TranslationLanguages::normalizedCode(preferredLanguages.front());
        if (TranslationLanguages::isSupported(first))
            mine = first;
    }
    return make(mine, mine == QLatin1String("en") ? QStringLiteral("ja") : QStringLiteral("en"));
}

TranslationLanguagePair TranslationLanguagePair::suggested(const QStringList& preferredLanguages,
                                                           const std::vector<std::pair<QString, QString>>& installedPairs)
{
    const TranslationLanguagePair pair = suggested(preferredLanguages);
    const auto installed = [&](const QString& from, const QString& to) {
        for (const auto& [source, target] : installedPairs) {
            if (source == from && target == to)
                return true;
        }
        return false;
    };
    if (installed(pair.mine, pair.other) || installed(pair.other, pair.mine))
        return pair;
    for (const auto& [source, target] : installedPairs) {
        if (!TranslationLanguages::isSupported(source) || !TranslationLanguages::isSupported(target))
            continue;
        if (source == pair.mine)
            return make(pair.mine, target);
        if (target == pair.mine)
            return make(pair.mine, source);
    }
    return pair;
}

} // namespace vl::language
