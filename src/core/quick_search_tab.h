#pragma once

// Identifier of a tab of the Quick Search panel, the lookups of what its capability registered
// for it, and the rules that turn the registered tabs, the user's saved order, the hidden tabs
// and the enabled capabilities into the tab lists the panel and the settings show. Any raw value
// is possible; which tabs exist is what the capabilities register.
#include "core/capability.h"
#include "core/quick_search_key_action.h"

#include <QHash>
#include <QString>
#include <QStringView>

#include <optional>
#include <set>
#include <vector>

namespace vl::core {

struct QuickSearchTabLabel;

struct QuickSearchTab {
    QString rawValue;

    const QString& id() const { return rawValue; }
    // The tab the Quick Search capability registers as its own.
    static QuickSearchTab search() { return QuickSearchTab{QStringLiteral("search")}; }

    friend bool operator==(const QuickSearchTab&, const QuickSearchTab&) = default;
    friend bool operator<(const QuickSearchTab& a, const QuickSearchTab& b) { return a.rawValue < b.rawValue; }

    // What the owning capability registered. Defined for registered tabs only: a lookup of any
    // other tab stops the process. Outside text becomes a tab through knownTab().
    Capability capability() const;
    QString name() const;
    QString systemImage() const;
    QString prompt() const;
    std::optional<QString> primaryActionTitle() const;
    std::vector<QuickSearchKeyAction> secondaryActions() const;
    QuickSearchClickAction clickAction() const;
    std::optional<Capability> dataSource() const;

    // Every registered tab in default placement order.
    static std::vector<QuickSearchTab> allTabs();
    // The registered tab with exactly this raw value.
    static std::optional<QuickSearchTab> knownTab(QStringView rawValue);
    // Position in allTabs() counted from 1; one past the last for a tab nobody registered.
    int catalogPosition() const;
    // The tab's label in the given tab list.
    QuickSearchTabLabel label(const std::vector<QuickSearchTab>& tabs) const;

    // Tab lists. The saved order may hold unknown identifiers and repeats; they are dropped.
    // Every registered tab, the saved ones first.
    static std::vector<QuickSearchTab> orderedTabs(const std::vector<QuickSearchTab>& savedOrder);
    // The ordered tabs whose capability is enabled and whose content can be shown: without a data
    // source, with an enabled data source, or listing recordings on a system that records.
    static std::vector<QuickSearchTab> availableTabs(const std::set<Capability>& enabled, int macOSMajorVersion,
                                                     const std::vector<QuickSearchTab>& savedOrder);
    // The available tabs not hidden; the Search tab alone when that leaves nothing.
    static std::vector<QuickSearchTab> visibleTabs(const std::set<QuickSearchTab>& hidden,
                                                   const std::set<Capability>& enabled, int macOSMajorVersion,
                                                   const std::vector<QuickSearchTab>& savedOrder);
    // The visible tabs plus the current tab in its ordered place, even while it is hidden or
    // unavailable.
    static std::vector<QuickSearchTab> tabBarTabs(const std::set<QuickSearchTab>& hidden,
                                                  const QuickSearchTab& current,
                                                  const std::set<Capability>& enabled, int macOSMajorVersion,
                                                  const std::vector<QuickSearchTab>& savedOrder);
    // The first visible tab.
    static QuickSearchTab defaultTab(const std::set<QuickSearchTab>& hidden, const std::set<Capability>& enabled,
                                     int macOSMajorVersion, const std::vector<QuickSearchTab>& savedOrder);

    // Navigation over the list shown in the tab bar.
    // "Ctrl+1" to "Ctrl+9" for the first nine tabs of the list; empty otherwise.
    std::optional<QString> shortcutLabel(const std::vector<QuickSearchTab>& tabs) const;
    // The tab Command and the typed digit selects: one character "1" to "9" within the list.
    static std::optional<QuickSearchTab> forShortcutKey(QStringView typed, const std::vector<QuickSearchTab>& tabs);
    // The tab `offset` places after (negative: before) this one; no wrap-around.
    std::optional<QuickSearchTab> neighbour(int offset, const std::vector<QuickSearchTab>& tabs) const;
};

// The label of a tab in the tab bar.
struct QuickSearchTabLabel {
    std::optional<QString> shortcut; // "Ctrl+" and the position 1 to 9; empty for later tabs
    QString name;

    friend bool operator==(const QuickSearchTabLabel&, const QuickSearchTabLabel&) = default;
};

inline size_t qHash(const QuickSearchTab& tab, size_t seed = 0)
{
    return ::qHash(tab.rawValue, seed);
}

} // namespace vl::core
