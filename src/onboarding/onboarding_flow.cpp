#include "onboarding/onboarding_flow.h"

#include "core/capability_catalog.h"
#include "foundation/setup_progress.h"

#include <QCollator>

#include <algorithm>

namespace vl::onboarding {

using core::Capability;

namespace {

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The next run of digits or of other characters, starting at `from`.
QStringView runAt(QStringView text, qsizetype from)
{
    const bool digits = isDigit(text[from]);
    qsizetype end = from;
    while (end < text.size() && isDigit(text[end]) == digits)
        ++end;
    return text.mid(from, end - from);
}

} // namespace

int OnboardingFlow::compareTitles(QStringView a, QStringView b)
{
    // Not every collator of the platform offers a numeric mode (the C locale's does not), so the
    // digit runs are compared here and only the text between them goes to the collator.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        const QStringView left = runAt(a, i);
        const QStringView right = runAt(b, j);
        int order = 0;
        if (isDigit(left.front()) && isDigit(right.front())) {
            // By value: without leading zeros, a longer run is the larger number.
            QStringView l = left;
            QStringView r = right;
            while (l.size() > 1 && l.front() == QLatin1Char('0'))
                l = l.mid(1);
            while (r.size() > 1 && r.front() == QLatin1Char('0'))
                r = r.mid(1);
            order = l.size() != r.size() ? (l.size() < r.size() ? -1 : 1) : l.compare(r);
        } else {
            order = collator.compare(left, right);
        }
        if (order != 0)
            return order < 0 ? -1 : 1;
        i += left.size();
        j += right.size();
    }
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

std::vector<Capability> OnboardingFlow::availableChoices(core::PluginCompatibility compatibility)
{
    std::vector<core::CapabilityDescriptor> offered;
    for (const auto& descriptor : core::CapabilityCatalog::all()) {
        if (!descriptor.isAlwaysOn &&
            core::CapabilityCatalog::isCompatible(descriptor.capability, compatibility.macOSMajorVersion))
            offered.push_back(descriptor);
    }
    std::stable_sort(offered.begin(), offered.end(),
                     [](const auto& a, const auto& b) { return compareTitles(a.title, b.title) < 0; });
    std::vector<Capability> choices;
    for (const auto& descriptor : offered)
        choices.push_back(descriptor.capability);
    return choices;
}

std::vector<OnboardingStep> OnboardingFlow::steps(const std::vector<Capability>& plugins)
{
    std::vector<OnboardingStep> list{OnboardingStep::welcome(), OnboardingStep::quickSearch(),
                                     OnboardingStep::choosePlugins()};
    for (Capability plugin : plugins)
        list.push_back(OnboardingStep::setUp(plugin));
    list.push_back(OnboardingStep::ready());
    return list;
}

OnboardingFlow OnboardingFlow::restore(std::vector<Capability> choices, const std::set<Capability>& enabledCapabilities,
                                       const std::optional<QString>& savedStep, const QStringList& savedChosen,
                                       const QStringList& savedPlugins)
{
    OnboardingFlow flow;
    flow.choices = std::move(choices);
    const auto isOffered = [&](Capability capability) {
        return std::find(flow.choices.begin(), flow.choices.end(), capability) != flow.choices.end();
    };
    const std::optional<OnboardingStep> step = savedStep ? OnboardingStep::fromIdentifier(*savedStep) : std::nullopt;
    if (!step) {
        for (Capability capability : enabledCapabilities) {
            if (isOffered(capability))
                flow.chosen.insert(capability);
        }
        return flow;
    }
    for (const QString& identifier : savedChosen) {
        const auto capability = core::capabilityFromString(identifier);
        if (capability && isOffered(*capability))
            flow.chosen.insert(*capability);
    }
    for (const QString& identifier : savedPlugins) {
        const auto capability = core::capabilityFromString(identifier);
        if (capability && isOffered(*capability) &&
            std::find(flow.plugins.begin(), flow.plugins.end(), *capability) == flow.plugins.end())
            flow.plugins.push_back(*capability);
    }
    const auto list = steps(flow.plugins);
    flow.step = std::find(list.begin(), list.end(), *step) != list.end() ? *step : OnboardingStep::welcome();
    return flow;
}

OnboardingFlow OnboardingFlow::restore(std::vector<Capability> choices, const std::set<Capability>& enabledCapabilities,
                                       const foundation::SetupProgress& progress)
{
    return restore(std::move(choices), enabledCapabilities, progress.step, progress.chosen, progress.plugins);
}

void OnboardingFlow::record(foundation::SetupProgress& progress) const
{
    progress.step = step.identifier();
    progress.chosen.clear();
    for (Capability capability : choices) {
        if (chosen.count(capability))
            progress.chosen.push_back(core::toString(capability));
    }
    progress.plugins.clear();
    for (Capability capability : plugins)
        progress.plugins.push_back(core::toString(capability));
}

void OnboardingFlow::advance()
{
    if (step.kind == OnboardingStep::Kind::choosePlugins) {
        commitChoices();
        return;
    }
    const auto list = steps();
    const auto current = std::find(list.begin(), list.end(), step);
    if (current == list.end() || std::next(current) == list.end())
        return;
    step = *std::next(current);
}

void OnboardingFlow::commitChoices()
{
    plugins.clear();
    for (Capability capability : choices) {
        if (chosen.count(capability))
            plugins.push_back(capability);
    }
    step = plugins.empty() ? OnboardingStep::ready() : OnboardingStep::setUp(plugins.front());
}

void OnboardingFlow::back()
{
    if (step.kind == OnboardingStep::Kind::welcome || step.kind == OnboardingStep::Kind::ready)
        return;
    const auto list = steps();
    const auto current = std::find(list.begin(), list.end(), step);
    if (current == list.end() || current == list.begin())
        return;
    step = *std::prev(current);
}

void OnboardingFlow::skipPlugin()
{
    if (!step.isSetUp() || !step.capability)
        return;
    const Capability skipped = *step.capability;
    const auto position = std::find(plugins.begin(), plugins.end(), skipped);
    chosen.erase(skipped);
    if (position == plugins.end()) {
        step = OnboardingStep::ready();
        return;
    }
    const auto next = plugins.erase(position);
    step = next == plugins.end() ? OnboardingStep::ready() : OnboardingStep::setUp(*next);
}

std::optional<QString> OnboardingFlow::positionText() const
{
    if (!step.isSetUp() || !step.capability)
        return std::nullopt;
    const auto position = std::find(plugins.begin(), plugins.end(), *step.capability);
    if (position == plugins.end())
        return std::nullopt;
    return QString::number(std::distance(plugins.begin(), position) + 1) + QStringLiteral(" of ") +
           QString::number(plugins.size());
}

bool OnboardingFlow::isPast(const OnboardingStep& earlier) const
{
    const std::vector<OnboardingStep> list = steps();
    const auto current = std::find(list.begin(), list.end(), step);
    const auto before = std::find(list.begin(), list.end(), earlier);
    return current != list.end() && before != list.end() && current > before;
}

} // namespace vl::onboarding
