#include "capabilities/keystrokes/keystrokes_descriptor.h"

namespace vl::keystrokes {

using namespace vl::core;

namespace {

using Choice = PluginPreference::Choice;

PluginPreference preference(const QString& key, const QString& title, std::optional<QString> subtitle,
                            const QString& group, PluginPreference::Kind kind,
                            PluginPreference::Placement placement = PluginPreference::Placement::inGroup)
{
    return PluginPreference{
        .key = key,
        .title = title,
        .subtitle = std::move(subtitle),
        .group = group,
        .kind = std::move(kind),
        .placement = placement,
        .syncs = true,
    };
}

std::vector<PluginPreference> displayPreferences()
{
    const QString display = QStringLiteral("Display");
    const QString keysAndClicks = QStringLiteral("Keys and clicks");
    return {
        preference(QStringLiteral("showing"), QStringLiteral("Show keystrokes"),
                   QStringLiteral("Whether keys show while Keystrokes is on and nothing is recording. Turn this off "
                                  "to take them off the screen without turning Keystrokes off. Show Keystrokes in the "
                                  "tray menu and the Show & Hide Keystrokes shortcut hide or show the keys on "
                                  "screen now, and set this to match."),
                   QStringLiteral("Keys on screen"), PluginPreference::Toggle{true}, PluginPreference::Placement::top),
        preference(QStringLiteral("style"), QStringLiteral("Style"),
                   QStringLiteral("Keycaps shows a key for each key you press. Bezel is the classic dark bar."),
                   display,
                   PluginPreference::ChoiceList{{Choice{QStringLiteral("keycaps"), QStringLiteral("Keycaps")},
                                                 Choice{QStringLiteral("bezel"), QStringLiteral("Bezel (classic)")}},
                                                QStringLiteral("keycaps")}),
        preference(QStringLiteral("position"), QStringLiteral("Position"), std::nullopt, display,
                   PluginPreference::ChoiceList{
                       {Choice{QStringLiteral("bottomLeft"), QStringLiteral("Bottom left")},
                        Choice{QStringLiteral("bottomCenter"), QStringLiteral("Bottom center")},
                        Choice{QStringLiteral("bottomRight"), QStringLiteral("Bottom right")}},
                       QStringLiteral("bottomCenter")}),
        preference(QStringLiteral("size"), QStringLiteral("Size"), std::nullopt, display,
                   PluginPreference::ChoiceList{{Choice{QStringLiteral("small"), QStringLiteral("Small")},
                                                 Choice{QStringLiteral("medium"), QStringLiteral("Medium")},
                                                 Choice{QStringLiteral("large"), QStringLiteral("Large")}},
                                                QStringLiteral("medium")}),
        preference(QStringLiteral("duration"), QStringLiteral("Stays on screen"),
                   QStringLiteral("After the last key you press."), display,
                   PluginPreference::ChoiceList{{Choice{QStringLiteral("1"), QStringLiteral("1 second")},
                                                 Choice{QStringLiteral("1.5"), QStringLiteral("1.5 seconds")},
                                                 Choice{QStringLiteral("2"), QStringLiteral("2 seconds")},
                                                 Choice{QStringLiteral("3"), QStringLiteral("3 seconds")},
                                                 Choice{QStringLiteral("5"), QStringLiteral("5 seconds")}},
                                                QStringLiteral("1.5")}),
        preference(QStringLiteral("keys"), QStringLiteral("Show"),
                   // A password asked for where no password field has the focus (a terminal's prompt)
                   // cannot be told from other typing; the page says so beside the choice.
                   QStringLiteral("All keys also shows what you type. Nothing shows while you type a password. "
                                  "A password typed where no password field can be told, as in a terminal, "
                                  "still shows with All keys."),
                   keysAndClicks,
                   PluginPreference::ChoiceList{
                       {Choice{QStringLiteral("shortcuts"), QStringLiteral("Shortcuts only (Super Ctrl Alt)")},
                        Choice{QStringLiteral("all"), QStringLiteral("All keys")}},
                       QStringLiteral("shortcuts")}),
        preference(QStringLiteral("namesActions"), QStringLiteral("Name the action"),
                   QStringLiteral("“Copy” with Ctrl+C, for the shortcuts Vellumet knows: its own, and the standard "
                                  "Linux ones."),
                   keysAndClicks, PluginPreference::Toggle{true}),
        preference(QStringLiteral("showsClicks"), QStringLiteral("Show clicks too"),
                   QStringLiteral("A ring where you click."), keysAndClicks, PluginPreference::Toggle{false}),
    };
}

CapabilityDescriptor makeDescriptor()
{
    return CapabilityDescriptor{
        .capability = Capability::keystrokes,
        .title = QStringLiteral("Keystrokes"),
        .systemImage = QStringLiteral("command.square"),
        .tint = PluginTint::pink,
        .requiredPermissions = {MacPermission::inputMonitoring},
        .settingsPage =
            CapabilitySettingsPage{
                .section = SettingsSection(QStringLiteral("keystrokes")),
                .summary = QStringLiteral("Show the shortcuts you press on screen, for demos, recordings, and screen "
                                          "sharing."),
                .disableExplanation = QStringLiteral("Turning this off takes the keys off the screen, stops listening "
                                                     "to the keyboard, and releases its global shortcut."),
            },
        .searchKeywords = QStringList{QStringLiteral("keys"), QStringLiteral("demo")},
        .actions = {PluginAction{
            .id = QStringLiteral("toggleKeystrokes"),
            .title = QStringLiteral("Show & Hide Keystrokes"),
            .keywords = {QStringLiteral("show keystrokes"), QStringLiteral("hide keystrokes"), QStringLiteral("keys"),
                         QStringLiteral("toggle")},
            .systemImage = QStringLiteral("eye"),
            .shortcut = CapabilityShortcut::keystrokes,
        }},
        .category = PluginCategory::media,
        .publisher = PluginPublisher::vellumet,
        .declaredShortcuts = {PluginShortcut{
            .id = CapabilityShortcut::keystrokes,
            .title = QStringLiteral("Show & Hide Keystrokes"),
        }},
        .permissionUses = {PluginPermissionUse{MacPermission::inputMonitoring,
                                               QStringLiteral("Keystrokes show the shortcuts you press"),
                                               PluginPermissionUse::Order::inCatalogOrder}},
        .preferences = displayPreferences(),
        .isOnByDefault = false,
        .isAlwaysOn = false,
    };
}

} // namespace

CapabilityDescriptor keystrokesDescriptor()
{
    static const CapabilityDescriptor shared = makeDescriptor();
    return shared;
}

} // namespace vl::keystrokes
