#pragma once

// What the coach knows of Chromium-family browsers: which press may start one of four actions
// (select a tab, close the active tab, open a new tab, open the settings), and whether the browser
// state after the click confirms it, with the shortcut the browser's menus show or, for the tab
// actions on the characterised browser versions, the browser's default shortcut.
#include "capabilities/coach/detection/chrome/chrome_runtime_state.h"

#include "shortcuts/coaching_event.h"

#include <QDateTime>
#include <QPointF>
#include <QSet>

namespace vl::coach {

struct ManualActionKind {
    enum class Case { chromeCloseActiveTab, chromeSelectTab, chromeSettings, chromeNewTab };
    Case kind = Case::chromeNewTab;
    QString tabToken;
    int index = 0;
    int tabCount = 0;
    std::optional<shortcuts::LiveShortcutObservation> shortcut;

    static ManualActionKind closeActiveTab(QString token) { return {Case::chromeCloseActiveTab, std::move(token), 0, 0, {}}; }
    static ManualActionKind selectTab(QString token, int index, int count)
    {
        return {Case::chromeSelectTab, std::move(token), index, count, {}};
    }
    static ManualActionKind settings(shortcuts::LiveShortcutObservation shortcut)
    {
        return {Case::chromeSettings, {}, 0, 0, std::move(shortcut)};
    }
    static ManualActionKind newTab() { return {}; }

    friend bool operator==(const ManualActionKind&, const ManualActionKind&) = default;
};

struct ManualActionCandidate {
    ManualActionKind kind;
    QString applicationName;
    QPointF point;
    std::optional<foundation::AXFrameSnapshot> targetFrame;
    foundation::AccessibilitySnapshot preSnapshot;
    ChromeRuntimeState preRuntime;

    friend bool operator==(const ManualActionCandidate&, const ManualActionCandidate&) = default;
};

class ChromeActionAdapter {
public:
    // Desktop ids of Chromium-family browsers on Linux (Debian's packages, Google's, Flatpak's).
    static const QSet<QString>& bundleIdentifiers();
    static inline const QString adapterID = QStringLiteral("chromium-linux-tab-defaults");
    // The version the default tab shortcuts were characterised on.
    static inline const QString characterizedVersion = QStringLiteral("156.0.8078.149");
    // Major versions whose defaults are taken to be the characterised ones.
    static constexpr int firstCompatibleMajor = 120;
    static constexpr int lastCompatibleMajor = 199;

    static std::optional<ManualActionCandidate> candidate(const foundation::AccessibilitySnapshot& snapshot,
                                                          const ChromeRuntimeState& runtime, QPointF point);
    static std::optional<shortcuts::CoachingEvent> event(const ManualActionCandidate& candidate,
                                                         const ChromeRuntimeState& post, const QDateTime& now);

    static std::optional<foundation::AXNodeSnapshot> tabNode(const foundation::AccessibilitySnapshot& snapshot);
    static bool isCloseTabButton(const foundation::AXNodeSnapshot& node);
    static bool isNewTabButton(const foundation::AXNodeSnapshot& node);
    // All three readings present and of one major version in the compatible range.
    static bool matchesCharacterizedVersion(const std::optional<QString>& a, const std::optional<QString>& b,
                                            const std::optional<QString>& c);
    // The title of an action: "New Tab", "Select Tab 3", "Close Tab", "Settings".
    static QString actionTitle(const ManualActionKind& kind);
    // The browser's default shortcut for a tab action; none for the settings.
    static std::optional<QString> defaultShortcut(const ManualActionKind& kind);
};

} // namespace vl::coach
