#include "capabilities/translation/translation_module.h"

#include "capabilities/translation/translation_descriptor.h"
#include "foundation/global_shortcut_coordinator.h"

#include <QPointer>

namespace vl::translation {

TranslationModule::TranslationModule(std::unique_ptr<TranslateTabContent> tab, Environment environment, QObject* parent)
    : QObject(parent), m_descriptor(translationDescriptor()), m_tab(std::move(tab)),
      m_environment(std::move(environment))
{
}

TranslationModule::~TranslationModule() = default;

void TranslationModule::apply(const app::CapabilityContext& context)
{
    m_panel = m_environment.panelOf ? m_environment.panelOf(context) : std::nullopt;
    if (!context.shortcuts)
        return;
    const QString name = core::toString(core::CapabilityShortcut::translation);
    const auto binding = context.binding(core::CapabilityShortcut::translation);
    if (context.isEnabled(core::Capability::translation) && binding) {
        QPointer<TranslationModule> self(this);
        context.shortcuts->registerShortcut(name, *binding, [self] {
            if (self && self->m_panel && self->m_panel->toggle)
                self->m_panel->toggle();
        });
    } else {
        context.shortcuts->unregisterShortcut(name);
    }
}

void TranslationModule::turnOff(const app::CapabilityContext& context)
{
    const auto panel = m_environment.panelOf ? m_environment.panelOf(context) : std::nullopt;
    if (panel && panel->closeIfShowing)
        panel->closeIfShowing();
    m_tab->cancelWork();
    m_tab->setTranslating(false);
    m_tab->stopReading();
}

std::shared_ptr<const onboarding::FirstLaunchGuide> TranslationModule::setupCard(const app::CapabilityContext& context)
{
    // The onboarding guide lives above the capability libraries.
    (void)context;
    return nullptr;
}

} // namespace vl::translation
