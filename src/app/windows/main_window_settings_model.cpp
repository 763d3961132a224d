#include "app/windows/main_window_settings_model.h"

#include "app/composition/app_model.h"
#include "app/composition/app_preferences.h"
#include "framework/capability_module.h"
#include "app/windows/main_window_router.h"
#include "app/updates/update_snapshot_publisher.h"

#include "core/capability_catalog.h"
#include "foundation/shell_preferences.h"
#include "settings/permission_state_providing.h"
#include "settings/plugins/plugin_preference_store.h"
#include "settings/plugins/plugin_settings_page.h"
#include "settings/widgets/settings_group.h"
#include "settings/widgets/settings_note.h"
#include "settings/sidebar/settings_sidebar_model.h"
#include "support/precondition.h"
#include "app/capabilities/capability_shortcut_editor.h"
#include "core/plugin_vocabulary.h"
#include "shortcuts/qt_local_key_event_monitor.h"

#include <QVBoxLayout>

namespace vl::app {

MainWindowSettingsAppModel::MainWindowSettingsAppModel(AppModel& model, QObject* parent)
    : settings::SettingsAppModel(parent)
    , m_model(&model)
{
    foundation::ShellPreferences& shell = model.shell();
    connect(&shell, &foundation::ShellPreferences::storedEnabledCapabilitiesChanged, this,
            &settings::SettingsAppModel::changed);
    connect(&shell, &foundation::ShellPreferences::quickSearchTabsChanged, this, &settings::SettingsAppModel::changed);
    connect(&model.permissionStates(), &settings::PermissionStateProviding::changed, this,
            &settings::SettingsAppModel::changed);
}

AppModel& MainWindowSettingsAppModel::model() const
{
    VL_PRECONDITION(!m_model.isNull(), "settings: the application model is gone");
    return *m_model;
}

settings::PluginPreferenceStore& MainWindowSettingsAppModel::pluginPreferences()
{
    return model().preferences().plugins();
}

settings::PermissionStateProviding& MainWindowSettingsAppModel::permissions()
{
    return model().permissionStates();
}

support::Scheduler& MainWindowSettingsAppModel::scheduler()
{
    return model().scheduler();
}

std::set<core::Capability> MainWindowSettingsAppModel::enabledCapabilities() const
{
    return m_model ? m_model->enabledCapabilities() : std::set<core::Capability>();
}

void MainWindowSettingsAppModel::setCapability(core::Capability capability, bool on)
{
    if (m_model)
        m_model->setCapability(capability, on);
}

core::PluginCompatibility MainWindowSettingsAppModel::compatibility() const
{
    return m_model ? m_model->shell().compatibility() : core::PluginCompatibility{};
}

std::vector<core::QuickSearchTab> MainWindowSettingsAppModel::visibleQuickSearchTabs() const
{
    return m_model ? m_model->shell().visibleQuickSearchTabs() : std::vector<core::QuickSearchTab>();
}

std::optional<core::ShortcutBinding> MainWindowSettingsAppModel::capabilityShortcut(core::CapabilityShortcut shortcut) const
{
    if (!m_model)
        return std::nullopt;
    return m_model->preferences().bindingsReader().capabilityBinding(shortcut);
}

int MainWindowSettingsAppModel::attentionCount(const core::SettingsSection& section) const
{
    if (!m_model)
        return 0;
    if (section == core::SettingsSection::permissions())
        return m_model->permissionReadiness(m_model->enabledCapabilities()).outstandingCount();
    if (section == core::SettingsSection::updateAvailable())
        return m_model->updates().isUpdateInView() ? 1 : 0;
    if (const auto capability = section.capability())
        return m_model->capabilities().settingsBadgeCount(*capability, m_model->makeContext());
    return 0;
}

void MainWindowSettingsAppModel::reapplyCapabilityContext()
{
    if (m_model)
        m_model->applyContext();
}

void MainWindowSettingsAppModel::refreshForActivation()
{
    if (m_model)
        m_model->refreshForActivation();
}

void MainWindowSettingsAppModel::openURL(const QUrl& url)
{
    if (m_model)
        m_model->openURL(url);
}

MainWindowSettingsModel::MainWindowSettingsModel(AppModel& model, QObject* parent)
    : settings::SettingsRootModel(parent)
    , m_model(&model)
    , m_appModel(new MainWindowSettingsAppModel(model, this))
{
    connect(&MainWindowRouter::shared(), &MainWindowRouter::settingsSectionRequested, this,
            &settings::SettingsRootModel::settingsSectionRequested);
    connect(&model, &AppModel::isRunningSetupAgainChanged, this, &settings::SettingsRootModel::isRunningSetupAgainChanged);
    connect(&model.permissionStates(), &settings::PermissionStateProviding::changed, this,
            &settings::SettingsSidebarModel::attentionChanged);
    connect(&model.updates(), &AppUpdates::snapshotChanged, this, &settings::SettingsSidebarModel::updateInViewChanged);
}

AppModel& MainWindowSettingsModel::model() const
{
    VL_PRECONDITION(!m_model.isNull(), "settings: the application model is gone");
    return *m_model;
}

foundation::ShellPreferences& MainWindowSettingsModel::shellPreferences() const
{
    return model().shell();
}

int MainWindowSettingsModel::outstandingPermissionCount(const std::set<core::Capability>& capabilities) const
{
    return m_model ? m_model->permissionReadiness(capabilities).outstandingCount() : 0;
}

bool MainWindowSettingsModel::isUpdateInView() const
{
    return m_model && m_model->updates().isUpdateInView();
}

int MainWindowSettingsModel::settingsBadgeCount(core::Capability capability) const
{
    return m_model ? m_model->capabilities().settingsBadgeCount(capability, m_model->makeContext()) : 0;
}

std::optional<core::SettingsSection> MainWindowSettingsModel::openingSettingsSection() const
{
    return m_model ? m_model->openingSettingsSection() : std::nullopt;
}

bool MainWindowSettingsModel::isRunningSetupAgain() const
{
    return m_model && m_model->isRunningSetupAgain();
}

void MainWindowSettingsModel::endSetupRerun()
{
    if (m_model)
        m_model->endSetupRerun();
}

QWidget* MainWindowSettingsModel::makeCapabilitySettingsPage(core::Capability capability)
{
    if (!m_model)
        return nullptr;
    CapabilityModule* module = m_model->capabilities().module(capability);
    if (!module)
        return nullptr;
    const CapabilityPresentation presentation = module->presentation();
    if (presentation.hasSettingsPage())
        return presentation.settingsPage();
    // A module without a page of its own (one not built yet) shows the standard plugin page:
    // its declared preferences, shortcuts and permissions.
    if (!m_keyEvents)
        m_keyEvents = std::make_unique<shortcuts::QtLocalKeyEventMonitor>();
    const ShortcutEditorServices services = shortcutEditorServices(*m_model, m_keyEvents.get());
    settings::PluginSettingsPage::Extras extras;
    extras.custom = settingsNotes(presentation.settingsNotes);
    return new settings::PluginSettingsPage(*m_appModel, capability, CapabilityShortcutEditor::maker(services),
                                            std::move(extras));
}

QWidget* MainWindowSettingsModel::settingsNotes(const std::vector<CapabilityPresentation::Note>& notes)
{
    if (notes.empty())
        return nullptr;
    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("settings.pluginNotes"));
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16); // as the page spaces its groups
    for (const CapabilityPresentation::Note& note : notes) {
        auto* group = new settings::SettingsGroup(note.groupTitle, std::nullopt, nullptr, column);
        auto* label = new settings::SettingsNote(note.text);
        label->setObjectName(QStringLiteral("settings.pluginNote"));
        group->addRow(label);
        layout->addWidget(group);
    }
    return column;
}

std::optional<core::SettingsSection> MainWindowSettingsModel::takeRequestedSection()
{
    return std::exchange(MainWindowRouter::shared().requestedSection, std::nullopt);
}

} // namespace vl::app
