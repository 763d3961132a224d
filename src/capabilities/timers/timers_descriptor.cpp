#include "capabilities/timers/timers_descriptor.h"

namespace vl::timers {

using namespace vl::core;

namespace {

// Every timer preference is a switch that starts on and travels with the synced settings.
PluginPreference onSwitch(const QString& key, const QString& title, const QString& subtitle, const QString& group)
{
    return PluginPreference{
        .key = key,
        .title = title,
        .subtitle = subtitle,
        .group = group,
        .kind = PluginPreference::Toggle{true},
        .placement = PluginPreference::Placement::inGroup,
        .syncs = true,
    };
}

CapabilityDescriptor makeDescriptor()
{
    const QString menuBar = QStringLiteral("Tray");
    return CapabilityDescriptor{
        .capability = Capability::timer,
        .title = QStringLiteral("Timer"),
        .systemImage = QStringLiteral("timer"),
        .tint = PluginTint::orange,
        .paletteTab =
            CapabilityTab{
                .tab = QuickSearchTab{QStringLiteral("timers")},
                .name = QStringLiteral("Timers"),
                .placement = CapabilityTab::Placement::at(6),
                .systemImage = QStringLiteral("timer"),
                .prompt = QStringLiteral("Start a timer: 5m, 1h30m, tea 25"),
                .primaryActionTitle = QStringLiteral("Start"),
                .secondaryActions = {QuickSearchKeyAction::deleteAction(QStringLiteral("Delete"))},
                .clickAction = QuickSearchClickAction::acts,
            },
        .settingsPage =
            CapabilitySettingsPage{
                .section = SettingsSection(QStringLiteral("timer")),
                .summary = QStringLiteral("Count down from a duration and get told when it ends."),
                .disableExplanation = QStringLiteral(
                    "Turning this off cancels and clears your timers and releases its global shortcut."),
            },
        .searchKeywords = QStringList{QStringLiteral("timers"), QStringLiteral("countdown")},
        .category = PluginCategory::productivity,
        .publisher = PluginPublisher::vellumet,
        .declaredShortcuts = {PluginShortcut{
            .id = CapabilityShortcut::timer,
            .title = QStringLiteral("Open Timers"),
        }},
        .preferences =
            {
                onSwitch(QStringLiteral("ringsUntilStopped"), QStringLiteral("Ring until you stop it"),
                         QStringLiteral("Vellumet always shows an alarm that stays on screen until you click Stop or "
                                        "open the Timers tab. Turn this off for a silent alarm."),
                         QStringLiteral("When a timer ends")),
                onSwitch(QStringLiteral("showsMenuBarCountdown"), QStringLiteral("Show the countdown"),
                         QStringLiteral("While a timer runs, the time left on the soonest one shows in the "
                                        "Vellumet icon’s tooltip and menu."),
                         menuBar),
                onSwitch(QStringLiteral("listsTimersInMenu"), QStringLiteral("List timers in the Vellumet menu"),
                         QStringLiteral("Click one there to pause or resume it."), menuBar),
            },
        .isOnByDefault = false,
        .isAlwaysOn = false,
    };
}

} // namespace

CapabilityDescriptor timersDescriptor()
{
    static const CapabilityDescriptor shared = makeDescriptor();
    return shared;
}

} // namespace vl::timers
