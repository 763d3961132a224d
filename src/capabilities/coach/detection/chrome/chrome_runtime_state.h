#pragma once

// What is known of a Chromium-family browser window at one moment: its tab strip, the shortcuts
// its menus show for the tab commands and the settings command, what the address field shows,
// and the browser's version. The coach reads it at a press and again after the click to confirm
// what the click did.
#include "shortcuts/live_shortcut_observation.h"

#include "foundation/accessibility_snapshot.h"
#include "support/coding.h"

#include <map>
#include <optional>
#include <variant>
#include <vector>

namespace vl::coach {

enum class ChromeRuntimeRequirement { none = 0, tabs = 1, settings = 2 };

struct LiveShortcutResolution {
    enum class Kind { resolved, unavailable, ambiguous };
    Kind kind = Kind::unavailable;
    // resolved: the one matching item's shortcut.
    std::optional<shortcuts::LiveShortcutObservation> observation;

    static LiveShortcutResolution resolved(shortcuts::LiveShortcutObservation observation)
    {
        return {Kind::resolved, std::move(observation)};
    }
    static LiveShortcutResolution unavailable() { return {}; }
    static LiveShortcutResolution ambiguous() { return {Kind::ambiguous, std::nullopt}; }
    bool isResolved() const { return kind == Kind::resolved; }

    // {"resolved": {"_0": {"evidence": ...}}}, {"unavailable": {}}, {"ambiguous": {}}.
    QJsonValue toJson() const;
    static LiveShortcutResolution decode(const support::Decoder& decoder);

    friend bool operator==(const LiveShortcutResolution&, const LiveShortcutResolution&) = default;
};

struct ChromeTabState {
    QString containerToken;
    std::vector<foundation::AXNodeSnapshot> tabs;
    // The tab that was selected when the reader last read this strip of this browser; absent when
    // it never did. Chromium selects a tab as the button goes down, so a press on a tab shows
    // it selected already: this tells that press from one on the tab that was selected before.
    std::optional<QString> previousSelection;
    // The tabs (their tokens, in order) that the reader's last read of this strip found, and where
    // the new-tab button was then; absent when it never read it. Chromium adds a tab as the button
    // of a click on the new-tab button comes up, where that button was, and a quick click is read
    // after that: these tell such a press from one on a tab that was there before.
    std::optional<std::vector<QString>> previousTabs;
    std::optional<foundation::AXFrameSnapshot> previousNewTabButton;

    // The first selected tab (selected, or its value "1").
    const foundation::AXNodeSnapshot* selectedTab() const;
    // The tab added since the last read of this strip, when that is all that changed: the strip
    // holds the tabs last read, in their order, and one more at its end, the selected one.
    const foundation::AXNodeSnapshot* tabAddedSincePreviousRead() const;

    QJsonValue toJson() const;
    static ChromeTabState decode(const support::Decoder& decoder);

    friend bool operator==(const ChromeTabState&, const ChromeTabState&) = default;
};

struct ChromeTabShortcutState {
    LiveShortcutResolution newTab;
    LiveShortcutResolution closeTab;
    // Positions 1 to 9; a position is present only when resolved or ambiguous.
    std::map<int, LiveShortcutResolution> directSelection;

    static const ChromeTabShortcutState& unavailable();
    // The resolution at a position, unavailable when absent.
    LiveShortcutResolution selection(int position) const;

    friend bool operator==(const ChromeTabShortcutState&, const ChromeTabShortcutState&) = default;
};

enum class ChromeNavigationDestination { settings, other, unavailable };
QString toString(ChromeNavigationDestination destination);
std::optional<ChromeNavigationDestination> chromeNavigationDestinationFromString(QStringView text);

struct ChromeRuntimeState {
    std::optional<ChromeTabState> tabs;
    ChromeTabShortcutState tabShortcuts;
    LiveShortcutResolution settingsShortcut;
    ChromeNavigationDestination destination = ChromeNavigationDestination::unavailable;
    std::optional<QString> applicationVersion;

    static const ChromeRuntimeState& unavailable();
    // The browser's own settings page.
    static inline const QString settingsAddress = QStringLiteral("chrome://settings");

    // The browser's settings menu item (identifier, description or title "settings" or
    // "preferences", folded, trimmed of white space, "." and "…").
    static bool isSettingsMenuItem(const foundation::AXNodeSnapshot& node);
    // The address field: a text field whose title, description or identifier, folded and without
    // spaces, contains "addressandsearchbar", "locationbar" or "omnibox".
    static bool isOmnibox(const std::optional<QString>& role, const std::optional<QString>& title,
                          const std::optional<QString>& description, const std::optional<QString>& identifier);
    // What an address field's text means.
    static ChromeNavigationDestination destinationOf(const QString& address);

    friend bool operator==(const ChromeRuntimeState&, const ChromeRuntimeState&) = default;
};

class ChromeRuntimeStateReading {
public:
    virtual ~ChromeRuntimeStateReading() = default;
    // Never fails: what cannot be read comes back absent or unavailable.
    virtual ChromeRuntimeState read(qint32 pid, ChromeRuntimeRequirement requirement) = 0;
};

} // namespace vl::coach

namespace vl::support {
template <>
struct Coding<coach::ChromeNavigationDestination> {
    static coach::ChromeNavigationDestination decode(const Decoder& decoder);
    static QJsonValue encode(coach::ChromeNavigationDestination destination);
};
} // namespace vl::support
