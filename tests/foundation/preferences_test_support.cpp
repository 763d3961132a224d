#include "foundation/preferences_test_support.h"

#include "core/capability_catalog.h"
#include "core/capability_fixture.h"

namespace vl::test {

using namespace vl::core;

void registerPreferencesCatalog()
{
    std::vector<CapabilityDescriptor> descriptors = fixtureDescriptors();
    for (CapabilityDescriptor& descriptor : descriptors) {
        if (descriptor.capability != Capability::keyboardShortcutter)
            continue;
        CapabilityTab tab;
        tab.tab = QuickSearchTab{QStringLiteral("keyboardShortcutter")};
        tab.name = QStringLiteral("Shortcut Coach");
        tab.placement = CapabilityTab::Placement::afterTheOthers();
        tab.systemImage = QStringLiteral("keyboard");
        tab.prompt = QStringLiteral("Search coached shortcuts");
        descriptor.paletteTab = tab;
    }
    CapabilityCatalog::resetForTesting();
    CapabilityCatalog::registerDescriptors(descriptors);
}

TemporaryDefaults::TemporaryDefaults()
    : m_defaults(std::make_unique<vl::platform::UserDefaults>(m_dir.filePath(QStringLiteral("app.vellumet.json")),
                                                              QStringLiteral("app.vellumet")))
{
    QObject::connect(m_defaults.get(), &vl::platform::UserDefaults::keyAssigned,
                     [this](const QString& key) { ++m_writes[key]; });
}

int TemporaryDefaults::totalWrites() const
{
    int total = 0;
    for (int count : m_writes)
        total += count;
    return total;
}

std::unique_ptr<vl::platform::UserDefaults> TemporaryDefaults::reopened() const
{
    return std::make_unique<vl::platform::UserDefaults>(m_defaults->filePath(), QStringLiteral("app.vellumet"));
}

std::set<Capability> capabilities(std::initializer_list<Capability> list)
{
    return {list.begin(), list.end()};
}

std::set<Capability> allCapabilities()
{
    const auto cases = support::allCases<Capability>();
    return {cases.begin(), cases.end()};
}

std::string text(const std::set<Capability>& set)
{
    QStringList names;
    for (Capability c : set)
        names.append(toString(c));
    names.sort();
    return names.join(QLatin1Char(',')).toStdString();
}

std::string text(const std::vector<QuickSearchTab>& list)
{
    QStringList names;
    for (const QuickSearchTab& tab : list)
        names.append(tab.rawValue);
    return names.join(QLatin1Char(',')).toStdString();
}

std::string text(const std::set<QuickSearchTab>& set)
{
    return text(std::vector<QuickSearchTab>(set.begin(), set.end()));
}

std::vector<QuickSearchTab> tabs(const QStringList& rawValues)
{
    std::vector<QuickSearchTab> result;
    for (const QString& raw : rawValues)
        result.push_back(QuickSearchTab{raw});
    return result;
}

} // namespace vl::test
