#include "capabilities/translation/translation_module.h"

#include "capabilities/translation/translation_descriptor.h"
#include "foundation/global_shortcut_coordinator.h"

#include "onboarding/first_launch_guide.h"

#include <QPointer>
#include <QStringList>

#include <algorithm>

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
    auto guide = std::make_shared<onboarding::FirstLaunchGuide>();
    guide->tryHint = QStringLiteral("Type a sentence in Quick Search’s Translate tab.");
    const auto panel = m_environment.panelOf ? m_environment.panelOf(context) : std::nullopt;
    if (panel && panel->open)
        guide->tryIt = panel->open;
    guide->notes << directionsNote(m_tab->installedPairs());
    return guide;
}

QString TranslationModule::directionsNote(const std::vector<std::pair<QString, QString>>& pairs)
{
    using language::TranslationLanguages;
    // Each direction once; a pair installed both ways reads as one.
    std::vector<std::pair<QString, QString>> directions;
    for (const auto& [from, to] : pairs) {
        if (!TranslationLanguages::isSupported(from) || !TranslationLanguages::isSupported(to))
            continue;
        const std::pair<QString, QString> direction{TranslationLanguages::normalizedCode(from),
                                                    TranslationLanguages::normalizedCode(to)};
        if (direction.first != direction.second
            && std::find(directions.begin(), directions.end(), direction) == directions.end())
            directions.push_back(direction);
    }
    QStringList named;
    for (const auto& [from, to] : directions) {
        const bool both = std::find(directions.begin(), directions.end(), std::pair(to, from)) != directions.end();
        if (both && to < from)
            continue;
        named << TranslationLanguages::displayName(from) + (both ? QStringLiteral(" ↔ ") : QStringLiteral(" → "))
                     + TranslationLanguages::displayName(to);
    }
    if (named.isEmpty())
        return QStringLiteral("No Apertium language pair is installed: install one (for example apertium-eng-spa) "
                              "to translate.");
    return QStringLiteral("Translates on this computer with Apertium: ") + named.join(QStringLiteral(", "))
           + QStringLiteral(". Other pairs come with their Apertium packages.");
}

} // namespace vl::translation
