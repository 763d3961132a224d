#include "capabilities/coach/detection/detection_pipeline.h"

#include "capabilities/coach/detection/chrome/chrome_action_adapter.h"

#include "platform/accessibility/accessibility_names.h"
#include "support/log.h"

#include <algorithm>
#include <utility>

namespace vl::coach {

using shortcuts::PointerSample;

DetectionPipeline::DetectionPipeline(foundation::AccessibilityClient accessibility,
                                     std::shared_ptr<shortcuts::StandardWindowControlMonitor> windowControlMonitor,
                                     std::shared_ptr<ClickTargetProbing> clickTargets,
                                     std::shared_ptr<foundation::AccessibilitySnapshotting> snapshotter,
                                     std::shared_ptr<ChromeRuntimeStateReading> chromeRuntimeReader)
    : m_accessibility(std::move(accessibility))
    , m_windowControlMonitor(std::move(windowControlMonitor))
    , m_clickTargets(std::move(clickTargets))
    , m_snapshotter(std::move(snapshotter))
    , m_chromeRuntimeReader(std::move(chromeRuntimeReader))
{
}

std::optional<platform::AccessibilityElement> DetectionPipeline::clickTarget(const PointerSample& sample,
                                                                            const QSet<quint64>& clickThroughWindows)
{
    if (sample.phase != PointerSample::Phase::down && sample.phase != PointerSample::Phase::up)
        return std::nullopt;
    // Every press and release asks again the applications that had stopped answering.
    m_accessibility.forgetAll();
    const std::optional<qint32> pid = m_clickTargets->processIdentifier(sample.location, clickThroughWindows);
    if (!pid)
        return std::nullopt;
    return m_accessibility.elementAtPosition(*pid, sample.location);
}

namespace {

// How long before a press a menu may have been seen closed and still count as open at the press:
// the press reaches the queue late on a loaded machine, and the reading that found the menu
// closed may have begun after the press but before the press was timed.
constexpr double kClosedBeforePressSlack = 1.0;

// How long a menu's items must read the same before the menu counts as read: GTK shows a menu's
// items over more than one turn of its event loop, and a loaded machine spreads those turns out.
constexpr double kMenuSettledAfter = 0.12;

const support::Log& menuLog()
{
    static const support::Log log(QStringLiteral("shortcut-coach"));
    return log;
}

} // namespace

bool DetectionPipeline::opensMenu(const foundation::AccessibilitySnapshot& snapshot)
{
    namespace role = platform::axRole;
    const QString hit = snapshot.hit.role.value_or(QString());
    if (hit == role::menu || hit == role::menuBarItem || hit == role::popUpButton || hit == role::comboBox)
        return true;
    // A title in a menu bar that reads as an item (Qt's).
    return hit == role::menuItem && !snapshot.ancestors.empty()
           && snapshot.ancestors.front().role.value_or(QString()) == role::menuBar;
}

const DetectionPipeline::FollowedMenu::Item* DetectionPipeline::itemReadBefore(const FollowedMenu& menu,
                                                                                const PointerSample& press)
{
    if (menu.closedSince && *menu.closedSince < press.timestamp - kClosedBeforePressSlack)
        return nullptr;
    // The innermost (last read) item under the point.
    for (auto it = menu.items.rbegin(); it != menu.items.rend(); ++it) {
        if (it->frame.contains(press.location))
            return &*it;
    }
    return nullptr;
}

DetectionPipeline::MenuReading DetectionPipeline::readOpenMenu(double now)
{
    if (!m_menu)
        return MenuReading::none;
    const auto read = m_accessibility.showingMenuItems(m_menu->pid, m_menu->openedAt);
    // A reading that did not tell changes nothing: the menu is read again.
    if (!read) {
        menuLog().debug(QStringLiteral("menu reading told nothing"));
        if (m_menu->items.empty())
            return MenuReading::notShowing;
        return m_menu->settled ? MenuReading::showing : MenuReading::filling;
    }
    const auto& found = *read;
    if (found.empty()) {
        if (m_menu->items.empty())
            return MenuReading::notShowing;
        if (!m_menu->closedSince)
            m_menu->closedSince = now;
        return MenuReading::closed;
    }
    m_menu->closedSince.reset();
    // Items already read keep their snapshot; new ones (a submenu that opened) are read now.
    std::vector<FollowedMenu::Item> items;
    for (const auto& [element, frame] : found) {
        const auto known = std::find_if(m_menu->items.begin(), m_menu->items.end(),
                                        [&](const FollowedMenu::Item& item) { return item.frame == frame; });
        if (known != m_menu->items.end()) {
            items.push_back(*known);
        } else if (auto snapshot = m_snapshotter->snapshot(element)) {
            items.push_back({frame, std::move(*snapshot)});
        }
    }
    // A menu shows before all its items do (GTK maps the menu's window, then its items, later
    // still on a loaded machine): a reading whose items differ from the last one's may have caught
    // it half filled, so it is read again soon, and the menu counts as read only once its items
    // have read the same for a while.
    const bool same = items.size() == m_menu->items.size()
                      && std::equal(items.begin(), items.end(), m_menu->items.begin(),
                                    [](const FollowedMenu::Item& a, const FollowedMenu::Item& b) {
                                        return a.frame == b.frame;
                                    });
    m_menu->items = std::move(items);
    if (!same) {
        m_menu->settled = false;
        m_menu->itemsReadSince = now;
        menuLog().debug(QStringLiteral("menu filling items=%1").arg(m_menu->items.size()));
        return MenuReading::filling;
    }
    if (!m_menu->settled) {
        if (now - m_menu->itemsReadSince < kMenuSettledAfter)
            return MenuReading::filling;
        m_menu->settled = true;
        menuLog().info(QStringLiteral("menu read items=%1").arg(m_menu->items.size()));
    }
    return MenuReading::showing;
}

DetectionObservation DetectionPipeline::observe(const PointerSample& sample, const QSet<quint64>& clickThroughWindows,
                                                bool releaseSnapshot)
{
    const std::optional<platform::AccessibilityElement> target = clickTarget(sample, clickThroughWindows);
    if (m_windowControlMonitor)
        m_windowControlMonitor->handleSample(sample, target);
    if (m_finderTrashMonitor)
        m_finderTrashMonitor->handle(sample, target);
    if (sample.phase == PointerSample::Phase::up && (releaseSnapshot || m_pressReadBrowser) && target)
        return {m_snapshotter->snapshot(*target), std::nullopt};
    if (sample.phase != PointerSample::Phase::down)
        return {};
    m_pressReadBrowser = false;
    // Every press ends the menu followed: it chose an item, or closed the menu.
    const std::optional<FollowedMenu> menu = std::exchange(m_menu, std::nullopt);
    DetectionObservation observation{target ? m_snapshotter->snapshot(*target) : std::nullopt, std::nullopt};
    // A quick click: the item was gone when the press was read, and the menu's items read while
    // it showed answer for it.
    if (menu && (!observation.snapshot || observation.snapshot->hit.role != platform::axRole::menuItem)) {
        if (const FollowedMenu::Item* item = itemReadBefore(*menu, sample)) {
            observation.snapshot = item->snapshot;
            menuLog().info(QStringLiteral("menu item read before the press"));
            return observation;
        }
    }
    if (observation.snapshot && opensMenu(*observation.snapshot)) {
        m_menu = FollowedMenu{observation.snapshot->pid, sample.location, {}, std::nullopt, false, 0.0};
        observation.followsMenu = true;
    }
    if (!target)
        return observation;
    const auto& snapshot = observation.snapshot;
    if (!snapshot || !m_chromeRuntimeReader || !snapshot->bundleIdentifier
        || !ChromeActionAdapter::bundleIdentifiers().contains(*snapshot->bundleIdentifier))
        return observation;
    m_pressReadBrowser = true;
    const ChromeRuntimeRequirement requirement = ChromeRuntimeState::isSettingsMenuItem(snapshot->hit)
                                                     ? ChromeRuntimeRequirement::settings
                                                     : ChromeRuntimeRequirement::tabs;
    observation.runtime = m_chromeRuntimeReader->read(snapshot->pid, requirement);
    return observation;
}

ChromeRuntimeState DetectionPipeline::readPostObservation(qint32 pid, ChromeRuntimeRequirement requirement)
{
    m_accessibility.forget(pid);
    if (!m_chromeRuntimeReader)
        return ChromeRuntimeState::unavailable();
    return m_chromeRuntimeReader->read(pid, requirement);
}

} // namespace vl::coach
