#include "capabilities/coach/detection/chrome/system_chrome_runtime_state_reader.h"

#include "capabilities/coach/detection/chrome/chrome_action_adapter.h"
#include "platform/accessibility/accessibility_names.h"

#include <deque>
#include <set>

namespace vl::coach {

using foundation::AXNodeSnapshot;
using platform::AccessibilityValue;
namespace axAttribute = platform::axAttribute;

namespace {

bool isTabLike(const AXNodeSnapshot& node)
{
    return node.role == QStringLiteral("AXRadioButton") || node.role == QStringLiteral("AXTab");
}

LiveShortcutResolution resolveTitles(const std::vector<std::pair<QString, shortcuts::LiveShortcutObservation>>& items,
                                     const QString& title)
{
    std::vector<shortcuts::LiveShortcutObservation> kept;
    for (const auto& [itemTitle, observation] : items) {
        if (itemTitle.toLower() == title)
            kept.push_back(observation);
    }
    if (kept.size() == 1)
        return LiveShortcutResolution::resolved(kept.front());
    return kept.empty() ? LiveShortcutResolution::unavailable() : LiveShortcutResolution::ambiguous();
}

} // namespace

SystemChromeRuntimeStateReader::SystemChromeRuntimeStateReader(foundation::AccessibilityClient accessibility,
                                                               VersionLookup version)
    : m_accessibility(std::move(accessibility))
    , m_version(std::move(version))
{
}

std::optional<QString> SystemChromeRuntimeStateReader::text(const QString& attribute, const Element& element) const
{
    const auto value = m_accessibility.attributeValue(attribute, element);
    return value ? value->string() : std::nullopt;
}

std::vector<platform::AccessibilityElement> SystemChromeRuntimeStateReader::children(const Element& element) const
{
    const auto value = m_accessibility.attributeValue(axAttribute::children, element);
    if (!value)
        return {};
    const auto list = value->elements();
    return list ? std::vector<Element>(list->begin(), list->end()) : std::vector<Element>{};
}

void SystemChromeRuntimeStateReader::walk(
    const Element& root, int limit, const std::function<bool(const Element&, const std::vector<Element>&)>& visit) const
{
    std::deque<Element> queue{root};
    std::set<QString> visited;
    while (!queue.empty() && int(visited.size()) < limit) {
        const Element element = queue.front();
        queue.pop_front();
        if (!visited.insert(element.token()).second)
            continue;
        // Every read is a message to the browser: each element's children are asked for once, and
        // once the visitor has found what it looks for nothing further is read.
        std::vector<Element> below = children(element);
        if (visit(element, below))
            return;
        for (Element& child : below)
            queue.push_back(std::move(child));
    }
}

AXNodeSnapshot SystemChromeRuntimeStateReader::nodeSnapshot(const Element& element) const
{
    AXNodeSnapshot node;
    node.token = element.token();
    const auto value = m_accessibility.attributeValue(axAttribute::value, element);
    std::optional<bool> numericTruth;
    if (value) {
        if (auto string = value->string())
            node.value = string;
        else if (auto number = value->number()) {
            node.value = value->numberText();
            numericTruth = *number != 0;
        }
    }
    node.role = text(axAttribute::role, element);
    node.subrole = text(axAttribute::subrole, element);
    node.title = text(axAttribute::title, element);
    node.elementDescription = text(axAttribute::description, element);
    node.identifier = text(axAttribute::identifier, element);
    const auto selected = m_accessibility.attributeValue(axAttribute::selected, element);
    node.selected = selected && selected->boolean() ? selected->boolean() : numericTruth;
    const auto enabled = m_accessibility.attributeValue(axAttribute::enabled, element);
    node.enabled = enabled ? enabled->boolean() : std::nullopt;
    return node;
}

std::optional<ChromeTabState> SystemChromeRuntimeStateReader::tabStripOf(const Element& element,
                                                                         const std::vector<Element>& below) const
{
    std::vector<AXNodeSnapshot> tabs;
    bool anySelected = false;
    for (const Element& child : below) {
        // The role first: most children are no tabs, and need nothing more read.
        const auto role = text(axAttribute::role, child);
        if (role != QStringLiteral("AXRadioButton") && role != QStringLiteral("AXTab"))
            continue;
        AXNodeSnapshot node = nodeSnapshot(child);
        if (!isTabLike(node) || !coversAnArea(child))
            continue;
        anySelected = anySelected || node.selected == true || node.value == QStringLiteral("1");
        tabs.push_back(std::move(node));
    }
    if (!anySelected)
        return std::nullopt;
    return ChromeTabState{element.token(), std::move(tabs), std::nullopt};
}

std::optional<ChromeTabState> SystemChromeRuntimeStateReader::readTabStrip(qint32 pid, const Element& window)
{
    std::optional<Element> known;
    {
        std::lock_guard lock(m_mutex);
        const auto place = m_stripPlaces.find(pid);
        if (place != m_stripPlaces.end() && place->second.windowToken == window.token())
            known = place->second.strip;
    }
    if (known) {
        if (auto strip = tabStripOf(*known, children(*known)))
            return strip;
    }
    std::optional<ChromeTabState> found;
    std::optional<Element> strip;
    walk(window, tabStripLimit, [&](const Element& element, const std::vector<Element>& below) {
        found = tabStripOf(element, below);
        if (found)
            strip = element;
        return found.has_value();
    });
    std::lock_guard lock(m_mutex);
    if (!strip) {
        m_stripPlaces.erase(pid);
        return std::nullopt;
    }
    if (m_stripPlaces.find(pid) == m_stripPlaces.end() && m_stripPlaces.size() >= rememberedProcesses)
        m_stripPlaces.erase(m_stripPlaces.begin());
    m_stripPlaces.insert_or_assign(pid, StripPlace{window.token(), *strip});
    return found;
}

bool SystemChromeRuntimeStateReader::coversAnArea(const Element& element) const
{
    // A tab whose size cannot be read counts: only one known to be empty is left out.
    const auto size = m_accessibility.sizeValue(axAttribute::size, element);
    return !size || (size->width() > 0 && size->height() > 0);
}

ChromeTabShortcutState SystemChromeRuntimeStateReader::readTabShortcuts(const Element& application) const
{
    const auto bar = m_accessibility.attributeValue(axAttribute::menuBar, application);
    const auto menuBar = bar ? bar->element() : std::nullopt;
    if (!menuBar)
        return ChromeTabShortcutState::unavailable();
    std::vector<std::pair<QString, shortcuts::LiveShortcutObservation>> items;
    std::deque<Element> queue{*menuBar};
    int taken = 0;
    while (!queue.empty() && taken < tabShortcutLimit) {
        const Element element = queue.front();
        queue.pop_front();
        ++taken;
        const auto enabled = m_accessibility.attributeValue(axAttribute::enabled, element);
        const auto title = text(axAttribute::title, element);
        if (text(axAttribute::role, element) == platform::axRole::menuItem && enabled && enabled->boolean() == true
            && title) {
            if (auto observation = shortcuts::LiveShortcutObservation::from(m_accessibility.menuItemShortcut(element)))
                items.emplace_back(*title, *observation);
        }
        for (const Element& child : children(element))
            queue.push_back(child);
    }
    ChromeTabShortcutState state;
    for (int n = 1; n <= 9; ++n) {
        const QString wanted = QStringLiteral("⌘") + QString::number(n);
        std::vector<shortcuts::LiveShortcutObservation> matches;
        for (const auto& [title, observation] : items) {
            const auto shortcut = core::KeyboardShortcutRegistry::canonicalShortcut(observation.evidence);
            if (shortcut && shortcut->displayText() == wanted)
                matches.push_back(observation);
        }
        if (matches.size() == 1)
            state.directSelection[n] = LiveShortcutResolution::resolved(matches.front());
        else if (matches.size() > 1)
            state.directSelection[n] = LiveShortcutResolution::ambiguous();
    }
    state.newTab = resolveTitles(items, QStringLiteral("new tab"));
    state.closeTab = resolveTitles(items, QStringLiteral("close tab"));
    return state;
}

LiveShortcutResolution SystemChromeRuntimeStateReader::settingsShortcut(const Element& application) const
{
    const auto bar = m_accessibility.attributeValue(axAttribute::menuBar, application);
    const auto menuBar = bar ? bar->element() : std::nullopt;
    if (!menuBar)
        return LiveShortcutResolution::unavailable();
    std::vector<std::pair<std::optional<bool>, core::AXShortcutEvidence>> settings;
    walk(*menuBar, menuLimit, [&](const Element& element, const std::vector<Element>&) {
        const AXNodeSnapshot node = nodeSnapshot(element);
        if (ChromeRuntimeState::isSettingsMenuItem(node))
            settings.emplace_back(node.enabled, m_accessibility.menuItemShortcut(element));
        return false;
    });
    if (settings.size() > 1)
        return LiveShortcutResolution::ambiguous();
    if (settings.empty() || settings.front().first != true)
        return LiveShortcutResolution::unavailable();
    const auto observation = shortcuts::LiveShortcutObservation::from(settings.front().second);
    return observation ? LiveShortcutResolution::resolved(*observation) : LiveShortcutResolution::unavailable();
}

ChromeNavigationDestination SystemChromeRuntimeStateReader::findDestination(const Element& window) const
{
    ChromeNavigationDestination destination = ChromeNavigationDestination::unavailable;
    walk(window, addressLimit, [&](const Element& element, const std::vector<Element>&) {
        if (!ChromeRuntimeState::isOmnibox(text(axAttribute::role, element), text(axAttribute::title, element),
                                           text(axAttribute::description, element),
                                           text(axAttribute::identifier, element)))
            return false;
        if (const auto address = text(axAttribute::value, element))
            destination = ChromeRuntimeState::destinationOf(*address);
        return destination != ChromeNavigationDestination::unavailable;
    });
    return destination;
}

ChromeRuntimeState SystemChromeRuntimeStateReader::read(qint32 pid, ChromeRuntimeRequirement requirement)
{
    if (requirement == ChromeRuntimeRequirement::none)
        return ChromeRuntimeState::unavailable();
    const Element application = m_accessibility.applicationElement(pid);
    const auto focused = m_accessibility.attributeValue(axAttribute::focusedWindow, application);
    const auto window = focused ? focused->element() : std::nullopt;
    if (!window)
        return ChromeRuntimeState::unavailable();
    ChromeRuntimeState state;
    state.applicationVersion = m_version ? m_version(pid) : std::nullopt;
    if (requirement == ChromeRuntimeRequirement::tabs) {
        state.tabs = readTabStrip(pid, *window);
        if (state.tabs)
            rememberStrip(pid, *state.tabs, newTabButtonFrame(pid));
        state.tabShortcuts = readTabShortcuts(application);
    } else {
        state.settingsShortcut = settingsShortcut(application);
        state.destination = findDestination(*window);
    }
    return state;
}

std::optional<foundation::AXFrameSnapshot> SystemChromeRuntimeStateReader::frameOf(const Element& element) const
{
    const auto position = m_accessibility.pointValue(axAttribute::position, element);
    const auto size = m_accessibility.sizeValue(axAttribute::size, element);
    if (!position || !size || size->width() <= 0 || size->height() <= 0)
        return std::nullopt;
    return foundation::AXFrameSnapshot{position->x(), position->y(), size->width(), size->height()};
}

std::optional<foundation::AXFrameSnapshot> SystemChromeRuntimeStateReader::newTabButtonFrame(qint32 pid)
{
    std::optional<StripPlace> place;
    {
        std::lock_guard lock(m_mutex);
        if (const auto found = m_stripPlaces.find(pid); found != m_stripPlaces.end())
            place = found->second;
    }
    if (!place)
        return std::nullopt;
    // The button found last time is asked for its place alone; a strip beside which none was
    // found is not searched again.
    if (place->newTabButton) {
        if (auto frame = frameOf(*place->newTabButton))
            return frame;
    } else if (place->newTabButtonSought) {
        return std::nullopt;
    }
    const auto remember = [&](const std::optional<Element>& button) {
        std::lock_guard lock(m_mutex);
        const auto found = m_stripPlaces.find(pid);
        if (found == m_stripPlaces.end() || found->second.strip.token() != place->strip.token())
            return;
        found->second.newTabButtonSought = true;
        found->second.newTabButton = button;
    };
    // Chromium keeps the button beside the strip, a child of one of the strip's two nearest
    // ancestors.
    Element level = place->strip;
    for (int up = 0; up < 2; ++up) {
        const auto value = m_accessibility.attributeValue(axAttribute::parent, level);
        const auto parent = value ? value->element() : std::nullopt;
        if (!parent)
            break;
        for (const Element& child : children(*parent)) {
            AXNodeSnapshot node;
            node.role = text(axAttribute::role, child);
            if (node.role != platform::axRole::button)
                continue;
            node.title = text(axAttribute::title, child);
            node.elementDescription = text(axAttribute::description, child);
            node.identifier = text(axAttribute::identifier, child);
            if (!ChromeActionAdapter::isNewTabButton(node))
                continue;
            const auto frame = frameOf(child);
            if (!frame)
                continue;
            remember(child);
            return frame;
        }
        level = *parent;
    }
    remember(std::nullopt);
    return std::nullopt;
}

void SystemChromeRuntimeStateReader::rememberStrip(qint32 pid, ChromeTabState& strip,
                                                   const std::optional<foundation::AXFrameSnapshot>& newTabButton)
{
    const AXNodeSnapshot* selected = strip.selectedTab();
    std::vector<QString> tokens;
    for (const AXNodeSnapshot& tab : strip.tabs)
        tokens.push_back(tab.token);
    std::lock_guard lock(m_mutex);
    const auto last = m_lastStrips.find(pid);
    if (last != m_lastStrips.end() && last->second.containerToken == strip.containerToken) {
        strip.previousSelection = last->second.selectedToken;
        strip.previousTabs = last->second.tabTokens;
        strip.previousNewTabButton = last->second.newTabButton;
    }
    if (last == m_lastStrips.end() && m_lastStrips.size() >= rememberedProcesses)
        m_lastStrips.erase(m_lastStrips.begin());
    m_lastStrips[pid] = LastStrip{strip.containerToken, selected ? std::optional(selected->token) : std::nullopt,
                                  std::move(tokens), newTabButton};
}

} // namespace vl::coach
