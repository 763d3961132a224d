#include "capabilities/translation/translation_descriptor.h"

#include <QLocale>

#include <utility>

namespace vl::translation {

using namespace vl::core;

namespace {

// The languages Translation offers: (code, name), in menu order.
const std::vector<std::pair<QString, QString>>& languages()
{
    static const std::vector<std::pair<QString, QString>> all{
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
    return all;
}

bool isLetters(QStringView text)
{
    for (QChar c : text) {
        if (!c.isLetter() || c.unicode() > 0x7f)
            return false;
    }
    return true;
}

// The code a language identifier stands for among ours: its language subtag alone ("en-GB"
// is "en"), except that Chinese keeps its script ("zh-Hant-TW" is "zh-Hant"). An identifier
// without a language subtag comes back unchanged.
QString normalizedCode(const QString& identifier)
{
    QString unified = identifier;
    unified.replace(QLatin1Char('_'), QLatin1Char('-'));
    const QStringList subtags = unified.split(QLatin1Char('-'));
    const QString& first = subtags.front();
    if (first.size() < 2 || first.size() > 3 || !isLetters(first))
        return identifier;
    const QString language = first.toLower();
    if (language != QLatin1String("zh"))
        return language;
    for (qsizetype i = 1; i < subtags.size(); ++i) {
        const QString& subtag = subtags[i];
        if (subtag.size() == 4 && isLetters(subtag))
            return language + QLatin1Char('-') + subtag.left(1).toUpper() + subtag.mid(1).toLower();
    }
    return language;
}

bool isOffered(const QString& code)
{
    for (const auto& [offered, name] : languages()) {
        if (offered == code)
            return true;
    }
    return false;
}

// The pair suggested for this user: their first preferred language when we offer it (else
// English), and English as the other one, or Japanese for English speakers.
std::pair<QString, QString> suggestedPair(const QStringList& preferredLanguages)
{
    QString mine = QStringLiteral("en");
    if (!preferredLanguages.isEmpty()) {
        const QString first = normalizedCode(preferredLanguages.front());
        if (isOffered(first))
            mine = first;
    }
    const QString other = mine == QLatin1String("en") ? QStringLiteral("ja") : QStringLiteral("en");
    return {mine, other};
}

PluginPreference languagePreference(const QString& key, const QString& title, const QString& subtitle,
                                    const QString& defaultCode, const QString& partner)
{
    PluginPreference::ChoiceList choices{{}, defaultCode};
    for (const auto& [code, name] : languages())
        choices.choices.push_back(PluginPreference::Choice{code, name});
    return PluginPreference{
        .key = key,
        .title = title,
        .subtitle = subtitle,
        .group = QStringLiteral("Languages"),
        .kind = std::move(choices),
        // The partner swaps in this one's old value, so the two never name the same language.
        .differsFrom = partner,
        .placement = PluginPreference::Placement::inGroup,
        .syncs = false,
    };
}

} // namespace

CapabilityDescriptor translationDescriptor(const QStringList& preferredLanguages)
{
    const auto [mine, other] = suggestedPair(preferredLanguages);
    const QString myLanguage = QStringLiteral("myLanguage");
    const QString otherLanguage = QStringLiteral("otherLanguage");
    return CapabilityDescriptor{
        .capability = Capability::translation,
        .title = QStringLiteral("Translation"),
        .systemImage = QStringLiteral("translate"),
        .tint = PluginTint::indigo,
        .paletteTab =
            CapabilityTab{
                .tab = QuickSearchTab{QStringLiteral("translate")},
                .name = QStringLiteral("Translate"),
                .placement = CapabilityTab::Placement::at(8),
                .systemImage = QStringLiteral("translate"),
                .prompt = QStringLiteral("Type or paste text to translate"),
                .primaryActionTitle = QStringLiteral("Copy"),
                .secondaryActions = {QuickSearchKeyAction::deleteAction(QStringLiteral("Delete"))},
                .clickAction = QuickSearchClickAction::selects,
            },
        .settingsPage =
            CapabilitySettingsPage{
                .section = SettingsSection(QStringLiteral("translation")),
                .summary = QStringLiteral("Translate what you type, then copy it or paste it where you’re typing."),
                .disableExplanation =
                    QStringLiteral("Turning this off closes the Translate tab and releases its global shortcut. "
                                   "Dictation’s Translate goes back to English and Japanese."),
            },
        .searchKeywords =
            QStringList{QStringLiteral("translate"), QStringLiteral("translator"), QStringLiteral("languages")},
        .category = PluginCategory::writing,
        .publisher = PluginPublisher::vellumet,
        .declaredShortcuts = {PluginShortcut{
            .id = CapabilityShortcut::translation,
            .title = QStringLiteral("Open Translate"),
        }},
        .preferences =
            {
                languagePreference(myLanguage, QStringLiteral("My language"),
                                   QStringLiteral("Text in any other language is translated into it."), mine,
                                   otherLanguage),
                languagePreference(otherLanguage, QStringLiteral("Other language"),
                                   QStringLiteral("Text in your language is translated into it. Choosing your "
                                                  "language here swaps the two."),
                                   other, myLanguage),
            },
        .optionalPermissions = {PluginOptionalPermission{
            MacPermission::accessibility,
            QStringLiteral("Lets Ctrl+V paste the translation into the app you’re using. Without it, Ctrl+V copies the "
                           "translation instead.")}},
        .isOnByDefault = false,
        .minimumMacOS = 15,
        .isAlwaysOn = false,
    };
}

CapabilityDescriptor translationDescriptor()
{
    // Read once: a change of the preferred languages is seen at the next launch.
    static const CapabilityDescriptor shared = translationDescriptor(QLocale::system().uiLanguages());
    return shared;
}

} // namespace vl::translation
