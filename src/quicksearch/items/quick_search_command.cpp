#include "quicksearch/items/quick_search_command.h"

#include "core/capability_catalog.h"
#include "quicksearch/items/search_words.h"

#include <QSet>

namespace vl::quicksearch {

using core::CapabilityCatalog;

std::vector<QuickSearchCommand> QuickSearchCommand::buildAll()
{
    std::vector<QuickSearchCommand> commands{vellumetSettings(), plugins()};
    for (const auto& descriptor : CapabilityCatalog::all()) {
        if (descriptor.searchKeywords)
            commands.push_back(forCapability(descriptor.capability));
    }
    return commands;
}

const std::vector<QuickSearchCommand>& QuickSearchCommand::all()
{
    static const std::vector<QuickSearchCommand> commands = buildAll();
    return commands;
}

QString QuickSearchCommand::id() const
{
    switch (kind) {
    case Kind::vellumetSettings: return QStringLiteral("vellumetSettings");
    case Kind::capability: return core::toString(*capability);
    case Kind::plugins: return QStringLiteral("plugins");
    case Kind::action: return action->action.id;
    }
    return {};
}

QString QuickSearchCommand::accessibilityIdentifier() const
{
    if (kind == Kind::action)
        return QStringLiteral("quickSearch.action.") + id();
    return QStringLiteral("quickSearch.command.") + id();
}

QString QuickSearchCommand::title() const
{
    switch (kind) {
    case Kind::vellumetSettings: return QStringLiteral("Vellumet Settings");
    case Kind::capability: return CapabilityCatalog::title(*capability);
    case Kind::plugins: return QStringLiteral("Plugins");
    case Kind::action: return action->title;
    }
    return {};
}

QStringList QuickSearchCommand::keywords() const
{
    switch (kind) {
    case Kind::vellumetSettings: return {QStringLiteral("preferences"), QStringLiteral("prefs")};
    case Kind::capability: return CapabilityCatalog::descriptor(*capability).searchKeywords.value_or(QStringList{});
    case Kind::plugins: return {QStringLiteral("plugin"), QStringLiteral("extensions")};
    case Kind::action: return action->action.keywords;
    }
    return {};
}

QString QuickSearchCommand::usageKey() const
{
    return (kind == Kind::action ? QStringLiteral("action:") : QStringLiteral("command:")) + id();
}

std::optional<QuickSearchCommand::Match> QuickSearchCommand::match(const QString& query) const
{
    const QStringList queryWords = searchWords(query);
    if (queryWords.isEmpty())
        return std::nullopt;
    const QStringList titleList = searchWords(title());
    const QSet<QString> titleWords(titleList.begin(), titleList.end());
    QSet<QString> allWords = titleWords;
    for (const QString& keyword : keywords()) {
        for (const QString& word : splitIntoWords(foldForSearch(keyword)))
            allWords.insert(word);
    }
    for (const QString& queryWord : queryWords) {
        const bool begins = std::any_of(allWords.begin(), allWords.end(),
                                        [&](const QString& word) { return word.startsWith(queryWord); });
        if (!begins)
            return std::nullopt;
    }
    const auto allIn = [&](const QSet<QString>& words) {
        return std::all_of(queryWords.begin(), queryWords.end(),
                           [&](const QString& queryWord) { return words.contains(queryWord); });
    };
    if (allIn(titleWords))
        return Match::name;
    if (allIn(allWords))
        return Match::keyword;
    return Match::prefix;
}

QuickSearchCommand::Destination QuickSearchCommand::destination(const std::set<core::Capability>& enabled) const
{
    switch (kind) {
    case Kind::capability: {
        const auto descriptor = CapabilityCatalog::descriptor(*capability);
        if (enabled.contains(*capability) && descriptor.paletteTab)
            return {Destination::Kind::paletteTab, descriptor.paletteTab->tab, {}, {}};
        if (descriptor.settingsPage)
            return {Destination::Kind::settings, {}, descriptor.settingsPage->section, {}};
        return {Destination::Kind::settings, {}, {}, {}};
    }
    case Kind::vellumetSettings: return {Destination::Kind::settings, {}, {}, {}};
    case Kind::plugins: return {Destination::Kind::settings, {}, core::SettingsSection::plugins(), {}};
    case Kind::action: return {Destination::Kind::action, {}, {}, action};
    }
    return {};
}

QString QuickSearchCommand::Destination::help() const
{
    switch (kind) {
    case Kind::paletteTab: return QStringLiteral("Shows the %1 tab").arg(tab->name());
    case Kind::settings:
        if (!section)
            return QStringLiteral("Opens Settings");
        return QStringLiteral("Opens %1 in Settings").arg(section->title());
    case Kind::action: return QStringLiteral("Closes Quick Search, then runs %1").arg(action->title);
    }
    return {};
}

std::optional<QString> QuickSearchCommand::shortcut(const std::set<core::Capability>& enabled,
                                                     const std::vector<core::QuickSearchTab>& shownTabs) const
{
    switch (kind) {
    case Kind::capability: {
        const auto descriptor = CapabilityCatalog::descriptor(*capability);
        if (!enabled.contains(*capability) || !descriptor.paletteTab)
            return std::nullopt;
        return descriptor.paletteTab->tab.shortcutLabel(shownTabs);
    }
    case Kind::action: return action->shortcut;
    case Kind::vellumetSettings: return QStringLiteral("⌘,");
    case Kind::plugins: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<QString> QuickSearchCommand::commandKey() const
{
    if (kind == Kind::vellumetSettings)
        return QStringLiteral(",");
    return std::nullopt;
}

std::optional<QuickSearchCommand> QuickSearchCommand::forCommandKey(const std::optional<QString>& key)
{
    if (!key)
        return std::nullopt;
    for (const auto& command : all()) {
        if (command.commandKey() == key)
            return command;
    }
    return std::nullopt;
}

} // namespace vl::quicksearch
