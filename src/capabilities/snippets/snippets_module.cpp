#include "capabilities/snippets/snippets_module.h"

#include "capabilities/snippets/snippets_descriptor.h"
#include "foundation/global_shortcut_coordinator.h"
#include "platform/user_defaults.h"
#include "support/log.h"

#include <QPointer>

namespace vl::snippets {

SnippetsSettings::SnippetsSettings(platform::UserDefaults& defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_expandsKeywords(defaults.boolValue(expandsKeywordsKey()))
{
}

void SnippetsSettings::setExpandsKeywords(bool expands)
{
    if (!m_isReloading)
        m_defaults.set(expandsKeywordsKey(), platform::DefaultsValue(expands));
    if (m_expandsKeywords == expands)
        return;
    m_expandsKeywords = expands;
    Q_EMIT expandsKeywordsChanged();
}

void SnippetsSettings::reload()
{
    m_isReloading = true;
    setExpandsKeywords(m_defaults.boolValue(expandsKeywordsKey()));
    m_isReloading = false;
}

SnippetsModule::SnippetsModule(Environment environment, QObject* parent)
    : QObject(parent)
    , m_descriptor(snippetsDescriptor())
    , m_environment(std::move(environment))
{
    // A change of the switch takes effect at once, with the last context the module saw.
    connect(m_environment.settings.get(), &SnippetsSettings::expandsKeywordsChanged, this, [this] {
        if (m_context)
            updateExpansionListening(*m_context);
    });
}

SnippetsModule::~SnippetsModule() = default;

void SnippetsModule::apply(const app::CapabilityContext& context)
{
    m_context = context;
    m_panel = m_environment.panelOf ? m_environment.panelOf(context) : std::nullopt;
    if (context.shortcuts) {
        const QString name = core::toString(core::CapabilityShortcut::snippets);
        const auto binding = context.binding(core::CapabilityShortcut::snippets);
        if (context.isEnabled(core::Capability::snippets) && binding) {
            QPointer<SnippetsModule> self(this);
            context.shortcuts->registerShortcut(name, *binding, [self] {
                if (self && self->m_panel && self->m_panel->toggle)
                    self->m_panel->toggle();
            });
        } else {
            context.shortcuts->unregisterShortcut(name);
        }
    }
    updateExpansionListening(context);
}

void SnippetsModule::turnOff(const app::CapabilityContext& context)
{
    const auto panel = m_environment.panelOf ? m_environment.panelOf(context) : m_panel;
    if (panel && panel->closeIfShowing)
        panel->closeIfShowing();
    m_environment.expansion->setListening(false);
}

void SnippetsModule::refresh(const app::CapabilityContext& context)
{
    m_context = context;
    updateExpansionListening(context);
}

std::vector<core::MacPermission> SnippetsModule::missingExpansionPermissions(const app::CapabilityContext& context) const
{
    if (!m_environment.settings->expandsKeywords() || !m_environment.missingPermissions)
        return {};
    return m_environment.missingPermissions(context);
}

void SnippetsModule::updateExpansionListening(const app::CapabilityContext& context)
{
    const bool enabled = context.isEnabled(core::Capability::snippets);
    const bool wanted = m_environment.settings->expandsKeywords();
    // Permissions are read only for expansion that is on: reading accessibility starts the
    // accessibility bus, which Snippets turned off must not do.
    const bool allowed = enabled && wanted
        && (!m_environment.missingPermissions || m_environment.missingPermissions(context).empty());
    const bool was = m_environment.expansion->isListening();
    m_environment.expansion->setListening(enabled && wanted && allowed);
    if (was != m_environment.expansion->isListening()) {
        static const support::Log log(QStringLiteral("snippets"));
        log.info(QStringLiteral("keyword expansion enabled=%1 wanted=%2 allowed=%3 listening=%4")
                     .arg(int(enabled))
                     .arg(int(wanted))
                     .arg(int(allowed))
                     .arg(int(m_environment.expansion->isListening())));
    }
}

int SnippetsModule::settingsBadgeCount(const app::CapabilityContext& context)
{
    int count = int(missingExpansionPermissions(context).size());
    if (!m_environment.store->libraryState().isWritable())
        ++count;
    return count;
}

std::shared_ptr<const onboarding::FirstLaunchGuide> SnippetsModule::setupCard(const app::CapabilityContext& context)
{
    (void)context;
    return nullptr;
}

} // namespace vl::snippets
