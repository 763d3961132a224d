#include "core/quick_search_tab.h"

#include "core/capability_catalog.h"
#include "core/plugin_vocabulary.h"
#include "support/precondition.h"

#include <algorithm>

namespace vl::core {

namespace {

std::pair<Capability, CapabilityTab> registration(const QuickSearchTab& tab)
{
    auto found = CapabilityCatalog::tabRegistration(tab);
    VL_PRECONDITION(found.has_value(), "the Quick Search tab must be registered by a capability");
    return std::move(*found);
}

bool contains(const std::vector<QuickSearchTab>& tabs, const QuickSearchTab& tab)
{
    return std::find(tabs.begin(), tabs.end(), tab) != tabs.end();
}

std::optional<std::size_t> firstIndex(const std::vector<QuickSearchTab>& tabs, const QuickSearchTab& tab)
{
    const auto found = std::find(tabs.begin(), tabs.end(), tab);
    if (found == tabs.end())
        return std::nullopt;
    return static_cast<std::size_t>(found - tabs.begin());
}

} // namespace

Capability QuickSearchTab::capability() const
{
    return registration(*this).first;
}

QString QuickSearchTab::name() const
{
    return registration(*this).second.name;
}

QString QuickSearchTab::systemImage() const
{
    return registration(*this).second.systemImage;
}

QString QuickSearchTab::prompt() const
{
    return registration(*this).second.prompt;
}

std::optional<QString> QuickSearchTab::primaryActionTitle() const
{
    return registration(*this).second.primaryActionTitle;
}

std::vector<QuickSearchKeyAction> QuickSearchTab::secondaryActions() const
{
    return registration(*this).second.secondaryActions;
}

QuickSearchClickAction QuickSearchTab::clickAction() const
{
    return registration(*this).second.clickAction;
}

std::optional<Capability> QuickSearchTab::dataSource() const
{
    return registration(*this).second.dataSource;
}

std::vector<QuickSearchTab> QuickSearchTab::allTabs()
{
    const auto& ordered = CapabilityCatalog::orderedTabs();
    std::vector<QuickSearchTab> tabs;
    tabs.reserve(ordered.size());
    for (const CapabilityTab& entry : ordered)
        tabs.push_back(entry.tab);
    return tabs;
}

std::optional<QuickSearchTab> QuickSearchTab::knownTab(QStringView rawValue)
{
    QuickSearchTab candidate{rawValue.toString()};
    if (!CapabilityCatalog::tabRegistration(candidate))
        return std::nullopt;
    return candidate;
}

int QuickSearchTab::catalogPosition() const
{
    const auto tabs = allTabs();
    const auto index = firstIndex(tabs, *this);
    return static_cast<int>(index.value_or(tabs.size())) + 1;
}

QuickSearchTabLabel QuickSearchTab::label(const std::vector<QuickSearchTab>& tabs) const
{
    return QuickSearchTabLabel{shortcutLabel(tabs), name()};
}

std::vector<QuickSearchTab> QuickSearchTab::orderedTabs(const std::vector<QuickSearchTab>& savedOrder)
{
    const auto registered = allTabs();
    std::vector<QuickSearchTab> ordered;
    ordered.reserve(registered.size());
    for (const QuickSearchTab& saved : savedOrder) {
        if (contains(registered, saved) && !contains(ordered, saved))
            ordered.push_back(saved);
    }
    for (const QuickSearchTab& tab : registered) {
        if (!contains(ordered, tab))
            ordered.push_back(tab);
    }
    return ordered;
}

std::vector<QuickSearchTab> QuickSearchTab::availableTabs(const std::set<Capability>& enabled, int macOSMajorVersion,
                                                          const std::vector<QuickSearchTab>& savedOrder)
{
    const bool systemRecords = PluginCompatibility{macOSMajorVersion}.supportsRecording();
    std::vector<QuickSearchTab> available;
    for (const QuickSearchTab& tab : orderedTabs(savedOrder)) {
        const auto [owner, registered] = registration(tab);
        if (!enabled.contains(owner))
            continue;
        const bool contentShown = !registered.dataSource || enabled.contains(*registered.dataSource)
            || (registered.listsRecordings && systemRecords);
        if (contentShown)
            available.push_back(tab);
    }
    return available;
}

std::vector<QuickSearchTab> QuickSearchTab::visibleTabs(const std::set<QuickSearchTab>& hidden,
                                                        const std::set<Capability>& enabled, int macOSMajorVersion,
                                                        const std::vector<QuickSearchTab>& savedOrder)
{
    std::vector<QuickSearchTab> visible;
    for (const QuickSearchTab& tab : availableTabs(enabled, macOSMajorVersion, savedOrder)) {
        if (!hidden.contains(tab))
            visible.push_back(tab);
    }
    // The panel always has a tab to show.
    if (visible.empty())
        visible.push_back(search());
    return visible;
}

std::vector<QuickSearchTab> QuickSearchTab::tabBarTabs(const std::set<QuickSearchTab>& hidden,
                                                       const QuickSearchTab& current,
                                                       const std::set<Capability>& enabled, int macOSMajorVersion,
                                                       const std::vector<QuickSearchTab>& savedOrder)
{
    const auto visible = visibleTabs(hidden, enabled, macOSMajorVersion, savedOrder);
    std::vector<QuickSearchTab> bar;
    for (const QuickSearchTab& tab : orderedTabs(savedOrder)) {
        if (tab == current || contains(visible, tab))
            bar.push_back(tab);
    }
    return bar;
}

QuickSearchTab QuickSearchTab::defaultTab(const std::set<QuickSearchTab>& hidden, const std::set<Capability>& enabled,
                                          int macOSMajorVersion, const std::vector<QuickSearchTab>& savedOrder)
{
    const auto visible = visibleTabs(hidden, enabled, macOSMajorVersion, savedOrder);
    return visible.empty() ? search() : visible.front();
}

std::optional<QString> QuickSearchTab::shortcutLabel(const std::vector<QuickSearchTab>& tabs) const
{
    const auto index = firstIndex(tabs, *this);
    if (!index || *index > 8)
        return std::nullopt;
    // Pressed inside the Quick Search window, where Command is Ctrl.
    return QStringLiteral("Ctrl+") + QString::number(*index + 1);
}

std::optional<QuickSearchTab> QuickSearchTab::forShortcutKey(QStringView typed, const std::vector<QuickSearchTab>& tabs)
{
    // One character that reads as a number 1 to 9: a sign alone is not a number.
    if (typed.size() != 1)
        return std::nullopt;
    const char16_t key = typed.front().unicode();
    if (key < u'1' || key > u'9')
        return std::nullopt;
    const std::size_t position = key - u'0';
    if (tabs.size() < position)
        return std::nullopt;
    return tabs[position - 1];
}

std::optional<QuickSearchTab> QuickSearchTab::neighbour(int offset, const std::vector<QuickSearchTab>& tabs) const
{
    const auto index = firstIndex(tabs, *this);
    if (!index)
        return std::nullopt;
    const long long target = static_cast<long long>(*index) + offset;
    if (target < 0 || target >= static_cast<long long>(tabs.size()))
        return std::nullopt;
    return tabs[static_cast<std::size_t>(target)];
}

} // namespace vl::core
