#pragma once

// The languages Translation offers, the rules that turn any language identifier into one of their
// codes, the identification of the language of a typed text, and the user's language pair (the
// language they write in and the one they translate to and from). Shared by the Translate tab
// and Dictation's translation.
#include "core/plugin_preference.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace vl::language {

// What identification found in a text: a language code (CLD2's, "zh" read as "zh-Hans") and how
// sure it is, from 0 to 1.
struct LanguageHypothesis {
    QString language;
    double probability = 0;

    friend bool operator==(const LanguageHypothesis&, const LanguageHypothesis&) = default;
};

struct TranslationLanguages {
    struct Language {
        QString code;
        QString name;

        friend bool operator==(const Language&, const Language&) = default;
    };

    // The twenty languages, in menu order.
    static const std::vector<Language>& all();
    // The same as plugin-preference choices (value = code, title = name).
    static const std::vector<core::PluginPreference::Choice>& choices();

    // "en-GB" and "en_US" are "en"; Chinese keeps its script ("zh-Hant-TW" is "zh-Hant", "zh"
    // alone stays "zh"); an identifier without a language subtag comes back unchanged.
    static QString normalizedCode(const QString& identifier);
    static bool isSupported(const QString& identifier);
    // The name of one of the twenty, else the language's English name, else the identifier.
    static QString displayName(const QString& identifier);

    // The most likely language of a text, when one is reliable; none for blank or tiny texts.
    static std::optional<LanguageHypothesis> identify(const QString& text);
    // The language of the text, or the fallback when the text is too short, the answer not sure
    // enough (below 0.8), or the same language as the fallback.
    static QString detectLanguage(const QString& text, const QString& fallback);
    // The same decision over a hypothesis already made (none: nothing reliable was found).
    static QString detectLanguage(const QString& text, const QString& fallback,
                                  const std::optional<LanguageHypothesis>& hypothesis);

    // Every language of the list that is not the given one.
    static QStringList excluding(const QStringList& languages, const QString& identifier);
    // The candidate that fits the direction of a text in `source`: the pair's other language for
    // text in the user's own, else the user's own; else the first candidate; none for no
    // candidates.
    static std::optional<QString> bestMatch(const QString& source, const QStringList& candidates,
                                            const struct TranslationLanguagePair& pair);
};

struct TranslationLanguagePair {
    QString mine;
    QString other;

    // Both normalised; when they are the same language the other one becomes Japanese for English
    // and English for anything else.
    static TranslationLanguagePair make(const QString& mine, const QString& other);
    static const TranslationLanguagePair& fallback(); // en / ja
    // The pair for the user's preferred languages (most preferred first): their first language when
    // offered (else English), with Japanese for English speakers and English for everyone else.
    static TranslationLanguagePair suggested(const QStringList& preferredLanguages);
    // As above, except that when the engine here cannot translate the suggested pair, the first
    // pair it can translate that holds the user's language is suggested instead, so that a new
    // user's first translation works. `installedPairs` lists (source, target) codes.
    static TranslationLanguagePair suggested(const QStringList& preferredLanguages,
                                             const std::vector<std::pair<QString, QString>>& installedPairs);

    // The pair as the "myLanguage" and "otherLanguage" choices among the `declared` preferences
    // hold it, read through `value`.
    static TranslationLanguagePair ofPreferences(
        const std::vector<core::PluginPreference>& declared,
        const std::function<core::PluginPreference::Value(const core::PluginPreference&)>& value);

    friend bool operator==(const TranslationLanguagePair&, const TranslationLanguagePair&) = default;
};

} // namespace vl::language
