#pragma once

// The panel commands the Search tab lists beside applications and files: the Settings and Plugins
// commands, one command per capability that declares search keywords, and the capability actions
// offered as commands. Plain values; every operation is a pure function of its inputs.
#include "core/capability.h"
#include "core/plugin_vocabulary.h"
#include "core/quick_search_tab.h"
#include "core/settings_section.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <set>
#include <vector>

namespace vl::quicksearch {

// A capability action offered as a command.
struct QuickSearchAction {
    core::Capability capability = core::Capability::quickSearch;
    core::PluginAction action;
    QString title;
    std::optional<QString> shortcut;

    friend bool operator==(const QuickSearchAction&, const QuickSearchAction&) = default;
};

struct QuickSearchCommand {
    enum class Kind { vellumetSettings, capability, plugins, action };
    // How a command matched the query; the order is also the index of the base score.
    enum class Match { name, keyword, prefix };

    struct Destination {
        enum class Kind { paletteTab, settings, action };
        Kind kind = Kind::settings;
        std::optional<core::QuickSearchTab> tab;        // paletteTab
        std::optional<core::SettingsSection> section;   // settings, when a section is given
        std::optional<QuickSearchAction> action;        // action

        // The row's help and accessibility hint.
        QString help() const;

        friend bool operator==(const Destination&, const Destination&) = default;
    };

    Kind kind = Kind::vellumetSettings;
    std::optional<core::Capability> capability; // capability
    std::optional<QuickSearchAction> action;    // action

    static QuickSearchCommand vellumetSettings() { return {Kind::vellumetSettings, {}, {}}; }
    static QuickSearchCommand plugins() { return {Kind::plugins, {}, {}}; }
    static QuickSearchCommand forCapability(core::Capability c) { return {Kind::capability, c, {}}; }
    static QuickSearchCommand forAction(QuickSearchAction a) { return {Kind::action, {}, std::move(a)}; }

    // Settings, Plugins, then one command per catalogue descriptor (in catalogue order) whose
    // search keywords are present, even when empty. Built once on first use; the catalogue must
    // be registered before.
    static const std::vector<QuickSearchCommand>& all();
    // The same list, built afresh from the catalogue as it stands.
    static std::vector<QuickSearchCommand> buildAll();

    QString id() const;
    QString accessibilityIdentifier() const;
    QString title() const;
    QStringList keywords() const;
    // "command:" or "action:" followed by the id: the key of the usage store.
    QString usageKey() const;

    std::optional<Match> match(const QString& query) const;
    Destination destination(const std::set<core::Capability>& enabled) const;
    std::optional<QString> shortcut(const std::set<core::Capability>& enabled,
                                    const std::vector<core::QuickSearchTab>& shownTabs) const;
    // The one key that runs a command with Command while the panel is open: "," for Settings.
    std::optional<QString> commandKey() const;
    // The command of `all()` whose command key is the given key.
    static std::optional<QuickSearchCommand> forCommandKey(const std::optional<QString>& key);

    friend bool operator==(const QuickSearchCommand&, const QuickSearchCommand&) = default;
};

} // namespace vl::quicksearch
