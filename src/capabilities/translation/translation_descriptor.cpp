#include "capabilities/translation/translation_descriptor.h"

#include "language/apertium_translator.h"
#include "language/translation_languages.h"

#include <QLocale>

#include <utility>

namespace vl::translation {

using namespace vl::core;

namespace {

using language::TranslationLanguagePair;
using language::TranslationLanguages;

PluginPreference languagePreference(const QString& key, const QString& title, const QString& subtitle,
                                    const QString& defaultCode, const QString& partner)
{
    PluginPreference::ChoiceList choices{TranslationLanguages::choices(), defaultCode};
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

CapabilityDescriptor translationDescriptor(const QStringList& preferredLanguages,
                                           const std::vector<std::pair<QString, QString>>& installedPairs)
{
    const TranslationLanguagePair pair = TranslationLanguagePair::suggested(preferredLanguages, installedPairs);
    const QString& mine = pair.mine;
    const QString& other = pair.other;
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
    // The suggested pair gives way to one Apertium can translate here.
    static const CapabilityDescriptor shared = [] {
        language::ApertiumTranslator apertium;
        return translationDescriptor(QLocale::system().uiLanguages(), apertium.installedPairs());
    }();
    return shared;
}

} // namespace vl::translation
