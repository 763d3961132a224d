#include "onboarding/onboarding_set_up.h"

#include "core/capability_catalog.h"
#include "core/shortcut_display.h"
#include "foundation/shell_preferences.h"
#include "onboarding/onboarding_app_model.h"
#include "onboarding/onboarding_intro.h"
#include "onboarding/onboarding_reference_app_row.h"
#include "onboarding/onboarding_try_row.h"
#include "permissions/conflicting_app_detector.h"
#include "permissions/permission_setup_flow.h"
#include "settings/widgets/divided_rows.h"
#include "settings/widgets/permission_row.h"
#include "settings/permission_state_providing.h"
#include "settings/widgets/settings_group.h"
#include "settings/widgets/settings_label.h"
#include "settings/widgets/settings_labeled_content.h"
#include "settings/widgets/settings_note.h"
#include "settings/widgets/settings_row_label.h"

#include <QVBoxLayout>

#include <chrono>

namespace vl::onboarding {

using core::Capability;
using core::MacPermission;

OnboardingSetUp::OnboardingSetUp(OnboardingAppModel& model, Capability capability, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_capability(capability)
    , m_guide(model.setupCard(capability))
{
    setObjectName(QStringLiteral("onboarding.page.setUp.") + core::toString(capability));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(new OnboardingIntro(capability, this));
    m_group = new settings::SettingsGroup(std::nullopt, std::nullopt, nullptr, this);
    column->addWidget(m_group);
    if (m_guide) {
        if (m_guide->later)
            column->addWidget(new settings::SettingsNote(*m_guide->later, std::nullopt, this));
        for (const QString& note : m_guide->notes)
            column->addWidget(new settings::SettingsNote(note, std::nullopt, this));
    }
    rebuildGroup();
    connect(&model, &OnboardingAppModel::changed, this, &OnboardingSetUp::update);
    connect(&model.permissionStates(), &settings::PermissionStateProviding::changed, this, &OnboardingSetUp::update);
    connect(&model.conflicts(), &permissions::ConflictDetector::runningBundleIdentifiersChanged, this,
            &OnboardingSetUp::update);
}

OnboardingSetUp::~OnboardingSetUp()
{
    stop();
}

std::vector<FirstLaunchGuide::Shortcut> OnboardingSetUp::shortcutList(OnboardingAppModel& model,
                                                                      Capability capability,
                                                                      const FirstLaunchGuide* guide)
{
    if (guide && guide->shortcuts)
        return *guide->shortcuts;
    std::vector<FirstLaunchGuide::Shortcut> list;
    const auto descriptor = core::CapabilityCatalog::descriptor(capability);
    const int version = model.shellPreferences().compatibility().macOSMajorVersion;
    for (const core::PluginShortcut& shortcut : descriptor.declaredShortcuts) {
        const bool hasNoDetail = !shortcut.detail || shortcut.detail->isEmpty();
        const bool isAvailable = !shortcut.needsRecording || version >= core::PluginCompatibility::recordingMinimumMajorVersion;
        if (!hasNoDetail || !isAvailable)
            continue;
        if (const auto binding = model.capabilityBinding(shortcut.id))
            list.push_back({shortcut.title, core::ShortcutDisplay::text(*binding)});
    }
    return list;
}

QString OnboardingSetUp::dynamicKey() const
{
    const auto app = m_model.runningConflictingApp(OnboardingStep::setUp(m_capability));
    const std::optional<QString> result = m_guide && m_guide->result ? m_guide->result() : std::nullopt;
    QString key = app ? permissions::toString(*app) : QString();
    key += result ? QStringLiteral("|result") : QStringLiteral("|none");
    // The shortcut rows follow the bindings.
    for (const auto& shortcut : shortcutList(m_model, m_capability, m_guide.get()))
        key += QLatin1Char('|') + shortcut.title + QLatin1Char('=') + shortcut.keys;
    return key;
}

void OnboardingSetUp::rebuildGroup()
{
    m_group->rows()->clear();
    m_tryRow = nullptr;
    m_result = nullptr;
    m_dynamicKey = dynamicKey();
    const auto descriptor = core::CapabilityCatalog::descriptor(m_capability);
    const auto readiness = m_model.permissionReadiness({m_capability});
    QPointer<OnboardingAppModel> model(&m_model);
    const Capability capability = m_capability;
    for (MacPermission permission : readiness.requiredPermissions) {
        m_group->addRow(new settings::PermissionRow(m_model.permissionStates(), permission, std::nullopt,
                                                    descriptor.permissionSentence(permission), [model, capability] {
                                                        if (model)
                                                            model->permissionSetup().start(capability);
                                                    }));
    }
    const auto shortcuts = shortcutList(m_model, m_capability, m_guide.get());
    if (shortcuts.size() >= 2) {
        for (const auto& shortcut : shortcuts) {
            auto* keys = new settings::SettingsLabel(shortcut.keys);
            m_group->addRow(new settings::SettingsLabeledContent(new settings::SettingsRowLabel(shortcut.title), keys));
        }
    }
    if (m_guide) {
        m_tryRow = new OnboardingTryRow(m_guide->tryHint, m_guide->tryIt);
        m_group->addRow(m_tryRow);
        if (const std::optional<QString> result = m_guide->result ? m_guide->result() : std::nullopt) {
            m_result = new settings::SettingsRowLabel(*result);
            m_result->setObjectName(QStringLiteral("onboarding.result"));
            m_group->addRow(m_result);
        }
    }
    if (const auto app = m_model.runningConflictingApp(OnboardingStep::setUp(m_capability)))
        m_group->addRow(new OnboardingReferenceAppRow(m_model.conflicts(), *app));
    update();
}

void OnboardingSetUp::update()
{
    if (dynamicKey() != m_dynamicKey) {
        // Rebuilt on the next turn: the change may come from a click on one of the rows.
        if (!m_rebuildPending) {
            m_rebuildPending = true;
            QMetaObject::invokeMethod(this, [this] {
                m_rebuildPending = false;
                rebuildGroup();
            }, Qt::QueuedConnection);
        }
        return;
    }
    if (m_tryRow) {
        const auto outstanding = m_model.permissionReadiness({m_capability}).outstandingCount();
        m_tryRow->setBlocked(OnboardingTryRow::blockingText(outstanding));
    }
    if (m_result && m_guide && m_guide->result) {
        if (const auto result = m_guide->result())
            m_result->titleLabel()->setText(*result);
    }
}

void OnboardingSetUp::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_didAppear) {
        m_didAppear = true;
        m_model.conflicts().refresh();
    }
    if (m_refreshing)
        return;
    m_refreshing = true;
    tick();
}

void OnboardingSetUp::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    stop();
}

void OnboardingSetUp::tick()
{
    if (!m_refreshing)
        return;
    m_model.refreshForActivation();
    update();
    QPointer<OnboardingSetUp> self(this);
    m_next = m_model.scheduler().schedule(std::chrono::seconds(1), [self] {
        if (self)
            self->tick();
    });
}

void OnboardingSetUp::stop()
{
    m_refreshing = false;
    m_next.cancel();
}

} // namespace vl::onboarding
