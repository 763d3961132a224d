#include "capabilities/emoji/emoji_picker_descriptor.h"

namespace vl::emoji {

using namespace vl::core;

namespace {

PluginPreference pickingPreference(const QString& key, const QString& title, const QString& subtitle,
                                   PluginPreference::Kind kind)
{
    return PluginPreference{
        .key = key,
        .title = title,
        .subtitle = subtitle,
        .group = QStringLiteral("Picking"),
        .kind = std::move(kind),
        .placement = PluginPreference::Placement::inGroup,
        .syncs = true,
    };
}

// The stored values name the tones; their order is the tone index the Emoji tab uses (0 is
// the emoji's default yellow).
PluginPreference::ChoiceList skinTones()
{
    const QStringList values{QStringLiteral("none"),   QStringLiteral("light"),      QStringLiteral("mediumLight"),
                             QStringLiteral("medium"), QStringLiteral("mediumDark"), QStringLiteral("dark")};
    const QStringList titles{QStringLiteral("Default"), QStringLiteral("Light"),       QStringLiteral("Medium-Light"),
                             QStringLiteral("Medium"),  QStringLiteral("Medium-Dark"), QStringLiteral("Dark")};
    PluginPreference::ChoiceList list{{}, QStringLiteral("none")};
    for (qsizetype i = 0; i < values.size(); ++i)
        list.choices.push_back(PluginPreference::Choice{values[i], titles[i]});
    return list;
}

CapabilityDescriptor makeDescriptor()
{
    return CapabilityDescriptor{
        .capability = Capability::emojiPicker,
        .title = QStringLiteral("Emoji Picker"),
        .systemImage = QStringLiteral("face.smiling"),
        .tint = PluginTint::yellow,
        .paletteTab =
            CapabilityTab{
                .tab = QuickSearchTab{QStringLiteral("emoji")},
                .name = QStringLiteral("Emoji"),
                .placement = CapabilityTab::Placement::at(7),
                .systemImage = QStringLiteral("face.smiling"),
                .prompt = QStringLiteral("Search emoji by name, keyword, or :shortcode:"),
                .primaryActionTitle = QStringLiteral("Copy"),
                .secondaryActions = {QuickSearchKeyAction::paste(QStringLiteral("Paste"))},
                .clickAction = QuickSearchClickAction::acts,
            },
        .settingsPage =
            CapabilitySettingsPage{
                .section = SettingsSection(QStringLiteral("emojiPicker")),
                .summary = QStringLiteral("Find any emoji by name and paste it where you’re typing."),
                .disableExplanation = QStringLiteral("Turning this off closes the Emoji tab and releases its global "
                                                     "shortcut. Your recent emoji stay saved on this computer."),
            },
        .searchKeywords = QStringList{QStringLiteral("emoji"), QStringLiteral("emojis"), QStringLiteral("smiley")},
        .category = PluginCategory::writing,
        .publisher = PluginPublisher::vellumet,
        .declaredShortcuts = {PluginShortcut{
            .id = CapabilityShortcut::emojiPicker,
            .title = QStringLiteral("Open Emoji Picker"),
        }},
        .preferences =
            {
                pickingPreference(QStringLiteral("skinTone"), QStringLiteral("Skin tone"),
                                  QStringLiteral("Used for every emoji that has skin tones, including two-person "
                                                 "ones."),
                                  skinTones()),
                pickingPreference(QStringLiteral("remembersRecent"), QStringLiteral("Remember recently used emoji"),
                                  QStringLiteral("Shown first while the search is empty. Kept only on this computer; "
                                                 "turning this off clears them."),
                                  PluginPreference::Toggle{true}),
                pickingPreference(QStringLiteral("showsInQuickSearch"), QStringLiteral("Show emoji in the Search tab"),
                                  QStringLiteral("Matching emoji appear in the Search tab's results, after apps, "
                                                 "commands, and snippets."),
                                  PluginPreference::Toggle{true}),
            },
        .optionalPermissions = {PluginOptionalPermission{
            MacPermission::accessibility,
            QStringLiteral("Lets Ctrl+V paste the emoji into the app you’re using. Without it, Ctrl+V copies the emoji "
                           "instead.")}},
        .isOnByDefault = false,
        .isAlwaysOn = false,
    };
}

} // namespace

CapabilityDescriptor emojiPickerDescriptor()
{
    static const CapabilityDescriptor shared = makeDescriptor();
    return shared;
}

} // namespace vl::emoji
