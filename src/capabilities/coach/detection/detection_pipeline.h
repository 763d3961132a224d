#pragma once

// The half of the coach's detector that asks other applications: which process owns the window
// under a press or release, which accessibility element is there, and a snapshot of it with its
// ancestors. It also hands every sample, with the element under it, to the window-button monitor.
//
// Runs on the detection queue only; the accessibility requests go through the detection client
// (a quarter-second timeout with a patient second look for late answers, the program's own
// process never asked, unresponsive applications skipped until the next press or release).
#include "capabilities/coach/detection/chrome/chrome_runtime_state.h"
#include "capabilities/coach/detection/click_target_probe.h"
#include "capabilities/coach/detection/finder_trash_monitor.h"

#include "shortcuts/pointer_sample.h"
#include "shortcuts/window_control_click_monitor.h"

#include "foundation/accessibility_client.h"
#include "foundation/accessibility_snapshotter.h"

#include <QPointF>
#include <QRectF>

#include <memory>
#include <optional>
#include <vector>

namespace vl::coach {

// What the detection queue found for one sample.
struct DetectionObservation {
    // For a press with a readable target: the element under the pointer.
    std::optional<foundation::AccessibilitySnapshot> snapshot;
    // For a press in a Chromium-family browser: its state at that moment.
    std::optional<ChromeRuntimeState> runtime;
    // The press may have opened a menu, whose items the pipeline now reads (readOpenMenu).
    bool followsMenu = false;

    friend bool operator==(const DetectionObservation&, const DetectionObservation&) = default;
};

class DetectionPipeline {
public:
    DetectionPipeline(foundation::AccessibilityClient accessibility,
                      std::shared_ptr<shortcuts::StandardWindowControlMonitor> windowControlMonitor,
                      std::shared_ptr<ClickTargetProbing> clickTargets,
                      std::shared_ptr<foundation::AccessibilitySnapshotting> snapshotter,
                      std::shared_ptr<ChromeRuntimeStateReading> chromeRuntimeReader = nullptr);

    // `releaseSnapshot`: for a release, also snapshot what is under it (a click being followed
    // must end in the application it began in).
    DetectionObservation observe(const shortcuts::PointerSample& sample, const QSet<quint64>& clickThroughWindows,
                                 bool releaseSnapshot = false);
    // What a reading of the menu the last press opened found.
    enum class MenuReading {
        none,       // no menu is followed (another press came since)
        notShowing, // its items do not show yet
        filling,    // it shows, but its items changed lately (they may still be appearing)
        showing,    // its items show and are read (they have read the same for a while)
        closed,     // it showed and has closed
    };
    // Reads the items of the menu that the last press opened, with a snapshot of each, so that a
    // press on one of them is known even when the menu has closed before the press is read (a
    // quick click: a menu item is gone once the button rises). `now` is the uptime the reading
    // starts at, on the samples' clock.
    MenuReading readOpenMenu(double now);

    // The browser's state after a click; the process is asked again even if it stopped answering.
    ChromeRuntimeState readPostObservation(qint32 pid, ChromeRuntimeRequirement requirement);
    std::optional<platform::AccessibilityElement> clickTarget(const shortcuts::PointerSample& sample,
                                                             const QSet<quint64>& clickThroughWindows);

    const foundation::AccessibilityClient& accessibility() const { return m_accessibility; }
    const std::shared_ptr<shortcuts::StandardWindowControlMonitor>& windowControlMonitor() const
    {
        return m_windowControlMonitor;
    }
    // Also hands every sample to the Trash-drag monitor.
    void setFinderTrashMonitor(std::shared_ptr<FinderTrashMonitor> monitor) { m_finderTrashMonitor = std::move(monitor); }
    const std::shared_ptr<FinderTrashMonitor>& finderTrashMonitor() const { return m_finderTrashMonitor; }

private:
    foundation::AccessibilityClient m_accessibility;
    std::shared_ptr<shortcuts::StandardWindowControlMonitor> m_windowControlMonitor;
    std::shared_ptr<ClickTargetProbing> m_clickTargets;
    std::shared_ptr<foundation::AccessibilitySnapshotting> m_snapshotter;
    std::shared_ptr<ChromeRuntimeStateReading> m_chromeRuntimeReader;
    std::shared_ptr<FinderTrashMonitor> m_finderTrashMonitor;
    // The last press was read as a browser's: its release is snapshotted whatever the main
    // thread knew when it sent the release (the press's reading may still be on its way there).
    bool m_pressReadBrowser = false;

    // The menu the last press opened, and its items as last read.
    struct FollowedMenu {
        struct Item {
            QRectF frame;
            foundation::AccessibilitySnapshot snapshot;
        };
        qint32 pid = 0;
        QPointF openedAt;
        std::vector<Item> items;
        // The uptime of the first reading that found it closed.
        std::optional<double> closedSince;
        // The items have read the same for long enough: the menu is read.
        bool settled = false;
        // The uptime of the reading that first found the items as they now are.
        double itemsReadSince = 0;
    };
    // The item read before the press under its point; null when none.
    static const FollowedMenu::Item* itemReadBefore(const FollowedMenu& menu, const shortcuts::PointerSample& press);
    static bool opensMenu(const foundation::AccessibilitySnapshot& snapshot);
    std::optional<FollowedMenu> m_menu;
};

} // namespace vl::coach
