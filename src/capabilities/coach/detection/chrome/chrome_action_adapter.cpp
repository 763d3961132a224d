#include "capabilities/coach/detection/chrome/chrome_action_adapter.h"

#include "platform/accessibility/accessibility_names.h"

#include <algorithm>

namespace vl::coach {

using foundation::AccessibilitySnapshot;
using foundation::AXNodeSnapshot;
using shortcuts::CoachingEvent;
using Case = ManualActionKind::Case;

namespace {

QStringList buttonWords(const AXNodeSnapshot& node)
{
    QStringList words;
    for (const auto& text : {node.identifier, node.elementDescription, node.title}) {
        if (text)
            words << text->toLower().remove(u' ');
    }
    return words;
}

bool isTabRole(const AXNodeSnapshot& node)
{
    return node.role == QStringLiteral("AXRadioButton") || node.role == QStringLiteral("AXTab");
}

std::optional<int> majorVersion(const std::optional<QString>& version)
{
    if (!version)
        return std::nullopt;
    bool ok = false;
    const int major = version->section(u'.', 0, 0).toInt(&ok);
    return ok ? std::optional(major) : std::nullopt;
}

// The live shortcut agrees when both sides resolve to the same observation that forms a shortcut.
std::optional<shortcuts::LiveShortcutObservation> agreed(const LiveShortcutResolution& pre,
                                                         const LiveShortcutResolution& post)
{
    if (!pre.isResolved() || !post.isResolved() || pre.observation != post.observation)
        return std::nullopt;
    if (!core::KeyboardShortcutRegistry::canonicalShortcut(pre.observation->evidence))
        return std::nullopt;
    return pre.observation;
}

// Whether the strip holds the tabs its last read found, in their order.
bool stripAsReadBefore(const ChromeTabState& strip)
{
    if (!strip.previousTabs || strip.previousTabs->size() != strip.tabs.size())
        return false;
    for (size_t i = 0; i < strip.tabs.size(); ++i) {
        if ((*strip.previousTabs)[i] != strip.tabs[i].token)
            return false;
    }
    return true;
}

bool contains(const foundation::AXFrameSnapshot& frame, QPointF point)
{
    return point.x() >= frame.x && point.x() <= frame.x + frame.width && point.y() >= frame.y
           && point.y() <= frame.y + frame.height;
}

// The same tabs in the same order.
bool sameTabs(const std::vector<AXNodeSnapshot>& a, const std::vector<AXNodeSnapshot>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const AXNodeSnapshot& x, const AXNodeSnapshot& y) { return x.token == y.token; });
}

CoachingEvent makeEvent(const ManualActionCandidate& candidate, const QString& shortcut,
                        std::optional<core::AXShortcutEvidence> evidence, shortcuts::ShortcutProvenance provenance,
                        const QDateTime& now)
{
    return CoachingEvent{QUuid::createUuid(),  now,      candidate.applicationName,
                         ChromeActionAdapter::actionTitle(candidate.kind), shortcut, std::move(evidence),
                         std::move(provenance), false};
}

} // namespace

const QSet<QString>& ChromeActionAdapter::bundleIdentifiers()
{
    static const QSet<QString> identifiers{QStringLiteral("google-chrome"),    QStringLiteral("chromium"),
                                           QStringLiteral("chromium-browser"), QStringLiteral("org.chromium.Chromium"),
                                           QStringLiteral("com.google.Chrome")};
    return identifiers;
}

QString ChromeActionAdapter::actionTitle(const ManualActionKind& kind)
{
    switch (kind.kind) {
    case Case::chromeNewTab: return QStringLiteral("New Tab");
    case Case::chromeSelectTab: return QStringLiteral("Select Tab ") + QString::number(kind.index);
    case Case::chromeCloseActiveTab: return QStringLiteral("Close Tab");
    case Case::chromeSettings: return QStringLiteral("Settings");
    }
    return {};
}

std::optional<QString> ChromeActionAdapter::defaultShortcut(const ManualActionKind& kind)
{
    switch (kind.kind) {
    case Case::chromeNewTab: return QStringLiteral("⌘T");
    case Case::chromeCloseActiveTab: return QStringLiteral("⌘W");
    case Case::chromeSelectTab:
        return kind.index <= 8 ? QStringLiteral("⌘") + QString::number(kind.index) : QStringLiteral("⌘9");
    case Case::chromeSettings: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<AXNodeSnapshot> ChromeActionAdapter::tabNode(const AccessibilitySnapshot& snapshot)
{
    if (isTabRole(snapshot.hit))
        return snapshot.hit;
    for (const AXNodeSnapshot& ancestor : snapshot.ancestors) {
        if (isTabRole(ancestor))
            return ancestor;
    }
    return std::nullopt;
}

bool ChromeActionAdapter::isCloseTabButton(const AXNodeSnapshot& node)
{
    if (node.role != platform::axRole::button || !node.actions.contains(QStringLiteral("AXPress")))
        return false;
    for (const QString& word : buttonWords(node)) {
        if (word.contains(QStringLiteral("closetab")) || word.contains(QStringLiteral("tab-close"))
            || word == QStringLiteral("close") || word == QStringLiteral("fermer") || word == QStringLiteral("schließen"))
            return true;
    }
    return false;
}

bool ChromeActionAdapter::isNewTabButton(const AXNodeSnapshot& node)
{
    if (node.role != platform::axRole::button)
        return false;
    for (const QString& word : buttonWords(node)) {
        if (word.contains(QStringLiteral("newtab")) || word.contains(QStringLiteral("new-tab"))
            || word == QStringLiteral("nouvelonglet") || word == QStringLiteral("neuertab"))
            return true;
    }
    return false;
}

bool ChromeActionAdapter::matchesCharacterizedVersion(const std::optional<QString>& a, const std::optional<QString>& b,
                                                      const std::optional<QString>& c)
{
    const auto first = majorVersion(a);
    if (!first || majorVersion(b) != first || majorVersion(c) != first)
        return false;
    return *first >= firstCompatibleMajor && *first <= lastCompatibleMajor;
}

std::optional<ManualActionCandidate> ChromeActionAdapter::candidate(const AccessibilitySnapshot& snapshot,
                                                                    const ChromeRuntimeState& runtime, QPointF point)
{
    if (!snapshot.bundleIdentifier || !bundleIdentifiers().contains(*snapshot.bundleIdentifier))
        return std::nullopt;
    const AXNodeSnapshot& hit = snapshot.hit;
    if (hit.enabled == false)
        return std::nullopt;
    // The pressed element's frame, read after the press: one that no longer holds the press point
    // was read after the element moved (Chromium moves the new-tab button as it adds the tab), and
    // tells nothing of where the release lands on it.
    const std::optional<foundation::AXFrameSnapshot> frame =
        hit.frame && contains(*hit.frame, point) ? hit.frame : std::nullopt;
    auto make = [&](ManualActionKind kind) {
        return ManualActionCandidate{std::move(kind), snapshot.applicationName, point, frame, snapshot, runtime};
    };
    if (ChromeRuntimeState::isSettingsMenuItem(hit) && hit.actions.contains(QStringLiteral("AXPress"))) {
        if (hit.enabled != true || !runtime.settingsShortcut.isResolved()
            || runtime.destination != ChromeNavigationDestination::other)
            return std::nullopt;
        return make(ManualActionKind::settings(*runtime.settingsShortcut.observation));
    }
    if (!runtime.tabs)
        return std::nullopt;
    const std::optional<AXNodeSnapshot> tab = tabNode(snapshot);
    if (!tab) {
        if (isNewTabButton(hit) && hit.actions.contains(QStringLiteral("AXPress")))
            return make(ManualActionKind::newTab());
        // On a loaded machine Chromium can answer the hit test of a point on its new-tab button
        // with the strip that holds the button. A press on the strip itself where the last read of
        // the strip found the button, the strip as it was then or grown by the tab such a click
        // adds, was on the button; the looks after the click confirm it as for the button itself.
        const ChromeTabState& strip = *runtime.tabs;
        const auto& button = strip.previousNewTabButton;
        const bool onStrip = hit.token == strip.containerToken || hit.role == platform::axRole::tabGroup;
        if (onStrip && button && contains(*button, point) && (stripAsReadBefore(strip) || strip.tabAddedSincePreviousRead()))
            return ManualActionCandidate{ManualActionKind::newTab(), snapshot.applicationName, point, button, snapshot,
                                         runtime};
        return std::nullopt;
    }
    // Chromium adds a tab as the button of a click on the new-tab button comes up, where that
    // button was, and selects it: a quick click is read after that, over the new tab. A press on
    // the tab added since the last read of the strip, where the new-tab button was then, was on
    // that button, whatever part of the tab lies there: the tab grows from nothing as it opens,
    // so its close button passes under the pointer. Anywhere else such a tab cannot be told from
    // one opened otherwise since that read (a keyboard shortcut, a link): nothing, unless the
    // press was on its close button, which closes it as any active tab's does.
    const bool onCloseButton = isCloseTabButton(hit);
    if (const foundation::AXNodeSnapshot* added = runtime.tabs->tabAddedSincePreviousRead();
        added && added->token == tab->token) {
        const auto& button = runtime.tabs->previousNewTabButton;
        if (button && contains(*button, point))
            return ManualActionCandidate{ManualActionKind::newTab(), snapshot.applicationName, point, button, snapshot,
                                         runtime};
        if (!onCloseButton)
            return std::nullopt;
    }
    if (onCloseButton) {
        if (tab->selected == true)
            return make(ManualActionKind::closeActiveTab(tab->token));
        return std::nullopt;
    }
    // Chromium selects a tab as the button goes down, so the pressed tab shows selected here
    // either way: when the browser's previous reading of this strip found another tab selected,
    // the pressed one was a background tab before this press.
    const auto& before = runtime.tabs->previousSelection;
    const bool selectedBefore = tab->selected == true && (!before || *before == tab->token);
    const auto& tabs = runtime.tabs->tabs;
    const int count = int(tabs.size());
    for (int i = 0; i < count; ++i) {
        if (tabs[size_t(i)].token != tab->token)
            continue;
        const int position = i + 1;
        if (selectedBefore)
            return std::nullopt;
        if (position > 8 && position != count)
            return std::nullopt;
        return make(ManualActionKind::selectTab(tab->token, position, count));
    }
    return std::nullopt;
}

std::optional<CoachingEvent> ChromeActionAdapter::event(const ManualActionCandidate& candidate,
                                                        const ChromeRuntimeState& post, const QDateTime& now)
{
    const ChromeRuntimeState& pre = candidate.preRuntime;
    const ManualActionKind& kind = candidate.kind;
    auto liveOrDefault = [&](const LiveShortcutResolution& before,
                             const LiveShortcutResolution& after) -> std::optional<CoachingEvent> {
        if (const auto live = agreed(before, after)) {
            const auto shortcut = core::KeyboardShortcutRegistry::canonicalShortcut(live->evidence);
            return makeEvent(candidate, shortcut->displayText(), live->evidence, shortcuts::LiveAXProvenance{}, now);
        }
        if (before.kind != LiveShortcutResolution::Kind::unavailable
            || after.kind != LiveShortcutResolution::Kind::unavailable)
            return std::nullopt;
        if (!matchesCharacterizedVersion(candidate.preSnapshot.applicationVersion, pre.applicationVersion,
                                         post.applicationVersion))
            return std::nullopt;
        const std::optional<QString> text = defaultShortcut(kind);
        const auto parsed = text ? core::KeyboardShortcutRegistry::parsedShortcut(*text) : std::nullopt;
        if (!parsed)
            return std::nullopt;
        return makeEvent(candidate, parsed->displayText(), std::nullopt,
                         shortcuts::CharacterizedDefaultProvenance{adapterID, characterizedVersion}, now);
    };
    const bool sameStrip = pre.tabs && post.tabs && pre.tabs->containerToken == post.tabs->containerToken;
    switch (kind.kind) {
    case Case::chromeNewTab: {
        if (!sameStrip)
            return std::nullopt;
        const bool grew = post.tabs->tabs.size() == pre.tabs->tabs.size() + 1;
        // Read after Chromium had acted on the click, the strip at the press held the new tab
        // already: the strip after the click is that one, the new tab still selected.
        const foundation::AXNodeSnapshot* added = pre.tabs->tabAddedSincePreviousRead();
        const foundation::AXNodeSnapshot* selected = post.tabs->selectedTab();
        const bool madeBeforeRead = added && selected && selected->token == added->token
                                    && sameTabs(pre.tabs->tabs, post.tabs->tabs);
        if (!grew && !madeBeforeRead)
            return std::nullopt;
        return liveOrDefault(pre.tabShortcuts.newTab, post.tabShortcuts.newTab);
    }
    case Case::chromeSelectTab: {
        if (!sameStrip || int(post.tabs->tabs.size()) != kind.tabCount)
            return std::nullopt;
        const auto found = std::find_if(post.tabs->tabs.begin(), post.tabs->tabs.end(),
                                        [&](const AXNodeSnapshot& tab) { return tab.token == kind.tabToken; });
        if (found == post.tabs->tabs.end() || found->selected != true)
            return std::nullopt;
        const int key = std::min(kind.index, 9);
        return liveOrDefault(pre.tabShortcuts.selection(key), post.tabShortcuts.selection(key));
    }
    case Case::chromeCloseActiveTab: {
        if (!sameStrip || post.tabs->tabs.size() + 1 != pre.tabs->tabs.size())
            return std::nullopt;
        for (const AXNodeSnapshot& tab : post.tabs->tabs) {
            if (tab.token == kind.tabToken)
                return std::nullopt;
        }
        return liveOrDefault(pre.tabShortcuts.closeTab, post.tabShortcuts.closeTab);
    }
    case Case::chromeSettings: {
        if (post.destination != ChromeNavigationDestination::settings || !post.settingsShortcut.isResolved()
            || post.settingsShortcut.observation != kind.shortcut || !kind.shortcut)
            return std::nullopt;
        const auto shortcut = core::KeyboardShortcutRegistry::canonicalShortcut(kind.shortcut->evidence);
        if (!shortcut)
            return std::nullopt;
        return makeEvent(candidate, shortcut->displayText(), kind.shortcut->evidence, shortcuts::LiveAXProvenance{},
                         now);
    }
    }
    return std::nullopt;
}

} // namespace vl::coach
