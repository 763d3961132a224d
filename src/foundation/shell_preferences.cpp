#include "foundation/shell_preferences.h"

#include "core/capability_catalog.h"
#include "foundation/preference_migrations.h"
#include "foundation/sorted_identifiers.h"
#include "platform/user_defaults.h"
#include "support/main_thread.h"
#include "support/observable.h"

#include <algorithm>

namespace vl::foundation {

using core::Capability;
using core::QuickSearchTab;

const QString ShellPreferences::showInDockAndSwitcherKey = QStringLiteral("showInDockAndSwitcher");
const QString ShellPreferences::enabledCapabilitiesKey = QStringLiteral("enabledCapabilities");
const QString ShellPreferences::didCompleteOnboardingKey = QStringLiteral("didCompleteOnboarding");
const QString ShellPreferences::didFillSettingsWindowKey = QStringLiteral("didFillSettingsWindow");
const QString ShellPreferences::setupProgressKey = QStringLiteral("setupProgress");
const QString ShellPreferences::hiddenTabsKey = QStringLiteral("quickSearchHiddenTabs");
const QString ShellPreferences::showsHotkeysTabKey = QStringLiteral("showsHotkeysTab");
const QString ShellPreferences::tabOrderKey = QStringLiteral("quickSearchTabOrder");
const QString ShellPreferences::takesCommandSpaceFromSpotlightOnLaunchKey =
    QStringLiteral("takesCommandSpaceFromSpotlightOnLaunch");
const QString ShellPreferences::foldsSettingsSidebarPluginsKey = QStringLiteral("foldsSettingsSidebarPlugins");
const QString ShellPreferences::lastSettingsPageKey = QStringLiteral("lastSettingsPage");
const QString ShellPreferences::didRequestScreenRecordingKey = QStringLiteral("didRequestScreenRecording");
const QString ShellPreferences::sendsCrashReportsKey = QStringLiteral("sendsCrashReports");
const QString ShellPreferences::didTurnOnAppSwitcherOnEveryDisplayKey =
    QStringLiteral("didTurnOnAppSwitcherOnEveryDisplay");
const QString ShellPreferences::lastLaunchedVersionKey = QStringLiteral("lastLaunchedVersion");

namespace {

// The Shortcut Coach tab: its visibility lives under "showsHotkeysTab" alone.
const QString kShortcutCoachTab = QStringLiteral("keyboardShortcutter");

QuickSearchTab shortcutCoachTab()
{
    return QuickSearchTab{kShortcutCoachTab};
}

std::optional<QString> tokenOf(const std::optional<core::SettingsSection>& section)
{
    if (!section)
        return std::nullopt;
    return section->launchToken;
}

} // namespace

ShellPreferences::ShellPreferences(platform::UserDefaults& defaults, std::set<Capability> enabledCapabilities,
                                   core::PluginCompatibility compatibility, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_compatibility(compatibility)
    , m_storedEnabledCapabilities(std::move(enabledCapabilities))
{
    m_hiddenTabs = readHiddenTabs(defaults);
    m_tabOrder = readTabOrder(defaults);
    m_takesCommandSpaceFromSpotlightOnLaunch = defaults.boolValue(takesCommandSpaceFromSpotlightOnLaunchKey);
    m_didCompleteOnboarding = defaults.boolValue(didCompleteOnboardingKey);
    m_didFillSettingsWindow = defaults.boolValue(didFillSettingsWindowKey);
    m_setupProgress = SetupProgress::load(defaults, setupProgressKey);
    m_foldsSettingsSidebarPlugins = defaults.boolValue(foldsSettingsSidebarPluginsKey);
    if (const auto token = defaults.string(lastSettingsPageKey))
        m_lastSettingsPage = core::SettingsSection::forLaunchToken(*token);
    m_didRequestScreenRecording = defaults.boolValue(didRequestScreenRecordingKey);
    m_sendsCrashReports = readSendsCrashReports(defaults);
    m_didTurnOnAppSwitcherOnEveryDisplay = defaults.boolValue(didTurnOnAppSwitcherOnEveryDisplayKey);
    m_lastLaunchedVersion = defaults.string(lastLaunchedVersionKey);
    m_showInDockAndSwitcher = readShowInDockAndSwitcher(defaults);
}

// ---- static readers ---------------------------------------------------------------------------

bool ShellPreferences::isExistingUser(const platform::UserDefaults& defaults)
{
    return defaults.boolValue(didCompleteOnboardingKey) || defaults.string(lastLaunchedVersionKey).has_value();
}

std::set<QuickSearchTab> ShellPreferences::readHiddenTabs(const platform::UserDefaults& defaults)
{
    std::set<QuickSearchTab> hidden;
    for (const QString& text : defaults.stringArray(hiddenTabsKey).value_or(QStringList{})) {
        if (auto tab = QuickSearchTab::knownTab(text))
            hidden.insert(*tab);
    }
    hidden.erase(shortcutCoachTab());
    if (!defaults.boolValue(showsHotkeysTabKey))
        hidden.insert(shortcutCoachTab());
    return hidden;
}

std::vector<QuickSearchTab> ShellPreferences::readTabOrder(const platform::UserDefaults& defaults)
{
    std::vector<QuickSearchTab> saved;
    for (const QString& text : defaults.stringArray(tabOrderKey).value_or(QStringList{})) {
        if (auto tab = QuickSearchTab::knownTab(text))
            saved.push_back(*tab);
    }
    return QuickSearchTab::orderedTabs(saved);
}

bool ShellPreferences::readSendsCrashReports(const platform::UserDefaults& defaults)
{
    return defaults.contains(sendsCrashReportsKey) ? defaults.boolValue(sendsCrashReportsKey) : true;
}

bool ShellPreferences::readShowInDockAndSwitcher(const platform::UserDefaults& defaults)
{
    return defaults.contains(showInDockAndSwitcherKey) ? defaults.boolValue(showInDockAndSwitcherKey) : true;
}

// ---- properties -------------------------------------------------------------------------------

void ShellPreferences::assignFlag(bool& field, bool value, const QString& key, void (ShellPreferences::*changed)())
{
    support::assertMainThread();
    support::setIfChanged(field, value, this, changed);
    m_defaults.set(key, value);
}

void ShellPreferences::setShowInDockAndSwitcher(bool value)
{
    support::assertMainThread();
    support::setIfChanged(m_showInDockAndSwitcher, value, this, &ShellPreferences::showInDockAndSwitcherChanged);
    if (!m_isReloading)
        m_defaults.set(showInDockAndSwitcherKey, value);
}

void ShellPreferences::setStoredEnabledCapabilities(const std::set<Capability>& value)
{
    support::assertMainThread();
    if (support::setIfChanged(m_storedEnabledCapabilities, value, this,
                              &ShellPreferences::storedEnabledCapabilitiesChanged))
        Q_EMIT quickSearchTabsChanged();
    if (!m_isReloading)
        writeEnabledCapabilities();
}

void ShellPreferences::setDidCompleteOnboarding(bool value)
{
    assignFlag(m_didCompleteOnboarding, value, didCompleteOnboardingKey, &ShellPreferences::didCompleteOnboardingChanged);
}

void ShellPreferences::setDidFillSettingsWindow(bool value)
{
    assignFlag(m_didFillSettingsWindow, value, didFillSettingsWindowKey, &ShellPreferences::didFillSettingsWindowChanged);
}

void ShellPreferences::setSetupProgress(const SetupProgress& value)
{
    support::assertMainThread();
    if (support::setIfChanged(m_setupProgress, value, this, &ShellPreferences::setupProgressChanged))
        SetupProgress::store(m_defaults, setupProgressKey, m_setupProgress);
}

void ShellPreferences::setHiddenTabs(const std::set<QuickSearchTab>& value)
{
    support::assertMainThread();
    if (support::setIfChanged(m_hiddenTabs, value, this, &ShellPreferences::hiddenTabsChanged))
        Q_EMIT quickSearchTabsChanged();
    if (!m_isReloading)
        writeHiddenTabs();
}

void ShellPreferences::setTabOrder(const std::vector<QuickSearchTab>& value)
{
    support::assertMainThread();
    if (support::setIfChanged(m_tabOrder, value, this, &ShellPreferences::tabOrderChanged))
        Q_EMIT quickSearchTabsChanged();
    if (!m_isReloading)
        writeTabOrder();
}

void ShellPreferences::setTakesCommandSpaceFromSpotlightOnLaunch(bool value)
{
    assignFlag(m_takesCommandSpaceFromSpotlightOnLaunch, value, takesCommandSpaceFromSpotlightOnLaunchKey,
               &ShellPreferences::takesCommandSpaceFromSpotlightOnLaunchChanged);
}

void ShellPreferences::setFoldsSettingsSidebarPlugins(bool value)
{
    assignFlag(m_foldsSettingsSidebarPlugins, value, foldsSettingsSidebarPluginsKey,
               &ShellPreferences::foldsSettingsSidebarPluginsChanged);
}

void ShellPreferences::setLastSettingsPage(const std::optional<core::SettingsSection>& value)
{
    support::assertMainThread();
    // Sections are one page when their launch tokens match; a new title or symbol for the same
    // page is neither written nor announced.
    const std::optional<QString> oldToken = tokenOf(m_lastSettingsPage);
    const std::optional<QString> newToken = tokenOf(value);
    m_lastSettingsPage = value;
    if (oldToken == newToken)
        return;
    Q_EMIT lastSettingsPageChanged();
    if (newToken)
        m_defaults.set(lastSettingsPageKey, *newToken);
    else
        m_defaults.remove(lastSettingsPageKey);
}

void ShellPreferences::setDidRequestScreenRecording(bool value)
{
    assignFlag(m_didRequestScreenRecording, value, didRequestScreenRecordingKey,
               &ShellPreferences::didRequestScreenRecordingChanged);
}

void ShellPreferences::setSendsCrashReports(bool value)
{
    assignFlag(m_sendsCrashReports, value, sendsCrashReportsKey, &ShellPreferences::sendsCrashReportsChanged);
}

void ShellPreferences::setDidTurnOnAppSwitcherOnEveryDisplay(bool value)
{
    assignFlag(m_didTurnOnAppSwitcherOnEveryDisplay, value, didTurnOnAppSwitcherOnEveryDisplayKey,
               &ShellPreferences::didTurnOnAppSwitcherOnEveryDisplayChanged);
}

void ShellPreferences::setLastLaunchedVersion(const std::optional<QString>& value)
{
    support::assertMainThread();
    support::setIfChanged(m_lastLaunchedVersion, value, this, &ShellPreferences::lastLaunchedVersionChanged);
    if (value)
        m_defaults.set(lastLaunchedVersionKey, *value);
    else
        m_defaults.remove(lastLaunchedVersionKey);
}

// ---- writing the lists ------------------------------------------------------------------------

void ShellPreferences::writeEnabledCapabilities()
{
    m_defaults.set(enabledCapabilitiesKey,
                   sortedIdentifiers(m_storedEnabledCapabilities, [](Capability c) { return toString(c); }));
}

void ShellPreferences::writeHiddenTabs()
{
    std::set<QuickSearchTab> listed = m_hiddenTabs;
    const bool coachHidden = listed.erase(shortcutCoachTab()) > 0;
    m_defaults.set(showsHotkeysTabKey, !coachHidden);
    m_defaults.set(hiddenTabsKey, sortedIdentifiers(listed, [](const QuickSearchTab& tab) { return tab.rawValue; }));
}

void ShellPreferences::writeTabOrder()
{
    if (m_tabOrder == QuickSearchTab::allTabs()) {
        m_defaults.remove(tabOrderKey);
        return;
    }
    QStringList identifiers;
    for (const QuickSearchTab& tab : m_tabOrder)
        identifiers.append(tab.rawValue);
    m_defaults.set(tabOrderKey, identifiers);
}

// ---- operations -------------------------------------------------------------------------------

void ShellPreferences::setEnabled(Capability capability, bool on)
{
    std::set<Capability> capabilities = m_storedEnabledCapabilities;
    if (on)
        capabilities.insert(capability);
    else
        capabilities.erase(capability);
    setEnabledCapabilities(capabilities);
}

void ShellPreferences::setEnabledCapabilities(const std::set<Capability>& capabilities)
{
    std::set<Capability> normalised = capabilities;
    const std::set<Capability>& alwaysOn = core::CapabilityCatalog::alwaysOn();
    normalised.insert(alwaysOn.begin(), alwaysOn.end());
    std::erase_if(normalised, [this](Capability c) {
        return !core::CapabilityCatalog::isCompatible(c, m_compatibility.macOSMajorVersion);
    });
    setStoredEnabledCapabilities(normalised);
}

void ShellPreferences::reload()
{
    support::assertMainThread();
    m_isReloading = true;
    setShowInDockAndSwitcher(readShowInDockAndSwitcher(m_defaults));

    std::set<Capability> enabled;
    if (const auto identifiers = m_defaults.stringArray(enabledCapabilitiesKey)) {
        for (const QString& text : *identifiers) {
            if (auto capability = core::capabilityFromString(text))
                enabled.insert(*capability);
        }
    } else {
        const std::set<Capability> offByDefault = PreferencesMigrations::offByDefaultCapabilities();
        for (Capability c : support::allCases<Capability>()) {
            if (!offByDefault.contains(c))
                enabled.insert(c);
        }
    }
    setEnabledCapabilities(enabled);

    setHiddenTabs(readHiddenTabs(m_defaults));
    setTabOrder(readTabOrder(m_defaults));
    m_isReloading = false;
}

void ShellPreferences::moveTabs(const std::set<int>& positions, int destination)
{
    const int count = int(m_tabOrder.size());
    if (positions.empty())
        return;
    if (*positions.begin() < 0 || *positions.rbegin() >= count)
        return;
    if (destination < 0 || destination > count)
        return;

    std::vector<QuickSearchTab> moving;
    std::vector<QuickSearchTab> remaining;
    for (int i = 0; i < count; ++i)
        (positions.contains(i) ? moving : remaining).push_back(m_tabOrder[size_t(i)]);
    const auto below = std::count_if(positions.begin(), positions.end(), [&](int p) { return p < destination; });
    const auto insertAt = remaining.begin() + (destination - below);
    remaining.insert(insertAt, moving.begin(), moving.end());

    if (remaining != m_tabOrder)
        setTabOrder(remaining);
}

void ShellPreferences::moveTab(const QuickSearchTab& tab, int places)
{
    const auto found = std::find(m_tabOrder.begin(), m_tabOrder.end(), tab);
    if (found == m_tabOrder.end())
        return;
    const int position = int(found - m_tabOrder.begin());
    const int last = int(m_tabOrder.size()) - 1;
    // Computed in 64 bits: a caller may pass any number of places.
    const int target = int(std::clamp<qint64>(qint64(position) + places, 0, last));
    moveTabs({position}, position < target ? target + 1 : target);
}

void ShellPreferences::setTabShown(const QuickSearchTab& tab, bool shown)
{
    std::set<QuickSearchTab> hidden = m_hiddenTabs;
    if (shown)
        hidden.erase(tab);
    else
        hidden.insert(tab);
    setHiddenTabs(hidden);
}

std::vector<QuickSearchTab> ShellPreferences::visibleQuickSearchTabs() const
{
    return QuickSearchTab::visibleTabs(m_hiddenTabs, m_storedEnabledCapabilities, m_compatibility.macOSMajorVersion,
                                       m_tabOrder);
}

QuickSearchTab ShellPreferences::defaultQuickSearchTab() const
{
    return QuickSearchTab::defaultTab(m_hiddenTabs, m_storedEnabledCapabilities, m_compatibility.macOSMajorVersion,
                                      m_tabOrder);
}

std::vector<QuickSearchTab> ShellPreferences::quickSearchTabBarTabs(const QuickSearchTab& current) const
{
    return QuickSearchTab::tabBarTabs(m_hiddenTabs, current, m_storedEnabledCapabilities,
                                      m_compatibility.macOSMajorVersion, m_tabOrder);
}

} // namespace vl::foundation
