#include "onboarding/onboarding_step.h"

#include <QHash>

namespace vl::onboarding {

namespace {
const QString setUpPrefix = QStringLiteral("setUp.");
}

QString OnboardingStep::identifier() const
{
    switch (kind) {
    case Kind::welcome: return QStringLiteral("welcome");
    case Kind::quickSearch: return QStringLiteral("quickSearch");
    case Kind::choosePlugins: return QStringLiteral("choosePlugins");
    case Kind::setUp: return setUpPrefix + (capability ? core::toString(*capability) : QString());
    case Kind::ready: return QStringLiteral("ready");
    }
    return QString();
}

std::optional<OnboardingStep> OnboardingStep::fromIdentifier(QStringView identifier)
{
    if (identifier == u"welcome")
        return welcome();
    if (identifier == u"quickSearch")
        return quickSearch();
    if (identifier == u"choosePlugins")
        return choosePlugins();
    if (identifier == u"ready")
        return ready();
    if (identifier.startsWith(setUpPrefix)) {
        if (const auto capability = core::capabilityFromString(identifier.mid(setUpPrefix.size())))
            return setUp(*capability);
    }
    return std::nullopt;
}

size_t qHash(const OnboardingStep& step, size_t seed)
{
    return ::qHash(step.identifier(), seed);
}

std::optional<permissions::ReferenceApp> clashingApp(const OnboardingStep& step)
{
    if (step.kind == OnboardingStep::Kind::quickSearch)
        return permissions::ReferenceApp::alfred;
    if (step == OnboardingStep::setUp(core::Capability::windowManagement))
        return permissions::ReferenceApp::rectangle;
    if (step == OnboardingStep::setUp(core::Capability::dictation))
        return permissions::ReferenceApp::superwhisper;
    return std::nullopt;
}

} // namespace vl::onboarding
