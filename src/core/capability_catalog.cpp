#include "core/capability_catalog.h"

#include "support/precondition.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

namespace vl::core {

namespace {

// The registered list. Readers copy it under the lock and work on the copy, so no other lock
// is ever taken while this one is held.
struct Registration {
    std::mutex lock;
    std::vector<CapabilityDescriptor> registered;
};

Registration& registration()
{
    static Registration shared;
    return shared;
}

std::vector<CapabilityDescriptor> snapshot()
{
    std::vector<CapabilityDescriptor> copy;
    {
        Registration& r = registration();
        const std::lock_guard guard(r.lock);
        copy = r.registered;
    }
    VL_PRECONDITION(!copy.empty(), "the capability catalogue is read before registration");
    return copy;
}

// A table derived from the registered list, built once on first use and read without a lock
// afterwards. Tests may drop it together with the registration.
template <class T>
class DerivedTable {
public:
    template <class Build>
    const T& get(Build build)
    {
        if (const T* ready = m_ready.load(std::memory_order_acquire))
            return *ready;
        const std::lock_guard guard(m_lock);
        if (!m_storage) {
            m_storage = std::make_unique<T>(build(snapshot()));
            m_ready.store(m_storage.get(), std::memory_order_release);
        }
        return *m_storage;
    }

    void reset()
    {
        const std::lock_guard guard(m_lock);
        m_ready.store(nullptr, std::memory_order_release);
        m_storage.reset();
    }

private:
    std::mutex m_lock;
    std::unique_ptr<T> m_storage;
    std::atomic<const T*> m_ready{nullptr};
};

using TabEntry = std::pair<Capability, CapabilityTab>;
using ShortcutEntry = std::pair<Capability, PluginShortcut>;

struct CatalogTables {
    DerivedTable<QHash<Capability, CapabilityDescriptor>> descriptorsByCapability;
    DerivedTable<QHash<QuickSearchTab, TabEntry>> tabRegistrations;
    DerivedTable<std::vector<CapabilityTab>> orderedTabs;
    DerivedTable<QHash<SettingsSection, Capability>> sectionOwners;
    DerivedTable<std::vector<SettingsSection>> pluginSections;
    DerivedTable<QHash<CapabilityShortcut, ShortcutEntry>> shortcutDeclarations;
    DerivedTable<std::set<Capability>> alwaysOn;
};

CatalogTables& catalogTables()
{
    static CatalogTables shared;
    return shared;
}

const QHash<QuickSearchTab, TabEntry>& tabRegistrations()
{
    return catalogTables().tabRegistrations.get([](const std::vector<CapabilityDescriptor>& list) {
        QHash<QuickSearchTab, TabEntry> table;
        for (const CapabilityDescriptor& d : list) {
            if (!d.paletteTab)
                continue;
            VL_PRECONDITION(!table.contains(d.paletteTab->tab), "two capabilities declare one Quick Search tab");
            table.insert(d.paletteTab->tab, TabEntry{d.capability, *d.paletteTab});
        }
        return table;
    });
}

const QHash<SettingsSection, Capability>& sectionOwners()
{
    return catalogTables().sectionOwners.get([](const std::vector<CapabilityDescriptor>& list) {
        QHash<SettingsSection, Capability> table;
        for (const CapabilityDescriptor& d : list) {
            if (!d.settingsPage)
                continue;
            VL_PRECONDITION(!table.contains(d.settingsPage->section), "two capabilities declare one settings section");
            table.insert(d.settingsPage->section, d.capability);
        }
        return table;
    });
}

const QHash<CapabilityShortcut, ShortcutEntry>& shortcutDeclarations()
{
    return catalogTables().shortcutDeclarations.get([](const std::vector<CapabilityDescriptor>& list) {
        QHash<CapabilityShortcut, ShortcutEntry> table;
        for (const CapabilityDescriptor& d : list) {
            for (const PluginShortcut& shortcut : d.declaredShortcuts) {
                VL_PRECONDITION(!table.contains(shortcut.id), "two declarations of one global shortcut");
                table.insert(shortcut.id, ShortcutEntry{d.capability, shortcut});
            }
        }
        return table;
    });
}

const CapabilityDescriptor& entry(Capability capability)
{
    const auto& table = CapabilityCatalog::descriptorsByCapability();
    const auto found = table.constFind(capability);
    VL_PRECONDITION(found != table.constEnd(), "a capability without a registered descriptor");
    return *found;
}

} // namespace

void CapabilityCatalog::registerDescriptors(std::vector<CapabilityDescriptor> descriptors)
{
    Registration& r = registration();
    const std::lock_guard guard(r.lock);
    VL_PRECONDITION(r.registered.empty(), "the capability catalogue is registered twice");
    VL_PRECONDITION(!descriptors.empty(), "the capability catalogue is registered with no descriptors");
    r.registered = std::move(descriptors);
}

std::vector<CapabilityDescriptor> CapabilityCatalog::all()
{
    return snapshot();
}

CapabilityDescriptor CapabilityCatalog::descriptor(Capability capability)
{
    return entry(capability);
}

QString CapabilityCatalog::title(Capability capability)
{
    return entry(capability).title;
}

QString CapabilityCatalog::systemImage(Capability capability)
{
    return entry(capability).systemImage;
}

const std::set<Capability>& CapabilityCatalog::alwaysOn()
{
    return catalogTables().alwaysOn.get([](const std::vector<CapabilityDescriptor>& list) {
        std::set<Capability> set;
        for (const CapabilityDescriptor& d : list) {
            if (d.isAlwaysOn)
                set.insert(d.capability);
        }
        return set;
    });
}

bool CapabilityCatalog::isCompatible(Capability capability, int macOSMajorVersion)
{
    const CapabilityDescriptor& declared = entry(capability);
    const std::optional<int>& minimum = declared.minimumMacOS;
    return declared.isAvailable && (!minimum || macOSMajorVersion >= *minimum);
}

std::optional<QString> CapabilityCatalog::requirementText(Capability capability, int macOSMajorVersion)
{
    if (isCompatible(capability, macOSMajorVersion))
        return std::nullopt;
    if (!entry(capability).isAvailable)
        return QStringLiteral("Not available in this version");
    return QStringLiteral("Requires system version ") + QString::number(*entry(capability).minimumMacOS);
}

std::vector<MacPermission> CapabilityCatalog::requiredPermissions(
    const std::set<Capability>& capabilities, const std::function<std::set<MacPermission>(Capability)>& leaveOut)
{
    std::set<MacPermission> needed;
    for (Capability capability : capabilities) {
        const std::set<MacPermission>& declared = entry(capability).requiredPermissions;
        const std::set<MacPermission> spared = leaveOut ? leaveOut(capability) : std::set<MacPermission>{};
        for (MacPermission permission : declared) {
            if (!spared.contains(permission))
                needed.insert(permission);
        }
    }
    std::vector<MacPermission> ordered;
    for (MacPermission permission : support::allCases<MacPermission>()) {
        if (needed.contains(permission))
            ordered.push_back(permission);
    }
    return ordered;
}

const QHash<Capability, CapabilityDescriptor>& CapabilityCatalog::descriptorsByCapability()
{
    return catalogTables().descriptorsByCapability.get([](const std::vector<CapabilityDescriptor>& list) {
        QHash<Capability, CapabilityDescriptor> table;
        for (const CapabilityDescriptor& d : list) {
            VL_PRECONDITION(!table.contains(d.capability), "two descriptors for one capability");
            table.insert(d.capability, d);
        }
        return table;
    });
}

std::optional<std::pair<Capability, CapabilityTab>> CapabilityCatalog::tabRegistration(const QuickSearchTab& tab)
{
    const auto& table = tabRegistrations();
    const auto found = table.constFind(tab);
    if (found == table.constEnd())
        return std::nullopt;
    return *found;
}

const std::vector<CapabilityTab>& CapabilityCatalog::orderedTabs()
{
    return catalogTables().orderedTabs.get([](const std::vector<CapabilityDescriptor>& list) {
        std::vector<CapabilityTab> tabs;
        for (const CapabilityDescriptor& d : list) {
            if (d.paletteTab)
                tabs.push_back(*d.paletteTab);
        }
        // Stable, so tabs with equal placements keep catalogue order.
        std::stable_sort(tabs.begin(), tabs.end(),
                         [](const CapabilityTab& a, const CapabilityTab& b) { return a.placement < b.placement; });
        return tabs;
    });
}

std::optional<Capability> CapabilityCatalog::sectionOwner(const SettingsSection& section)
{
    const auto& table = sectionOwners();
    const auto found = table.constFind(section);
    if (found == table.constEnd())
        return std::nullopt;
    return *found;
}

const std::vector<SettingsSection>& CapabilityCatalog::pluginSections()
{
    return catalogTables().pluginSections.get([](const std::vector<CapabilityDescriptor>& list) {
        std::vector<SettingsSection> sections;
        for (const CapabilityDescriptor& d : list) {
            if (d.settingsPage)
                sections.push_back(d.settingsPage->section);
        }
        return sections;
    });
}

std::optional<std::pair<Capability, PluginShortcut>> CapabilityCatalog::shortcutDeclaration(CapabilityShortcut id)
{
    const auto& table = shortcutDeclarations();
    const auto found = table.constFind(id);
    if (found == table.constEnd())
        return std::nullopt;
    return *found;
}

void CapabilityCatalog::resetForTesting()
{
    {
        Registration& r = registration();
        const std::lock_guard guard(r.lock);
        r.registered.clear();
    }
    CatalogTables& t = catalogTables();
    t.descriptorsByCapability.reset();
    t.tabRegistrations.reset();
    t.orderedTabs.reset();
    t.sectionOwners.reset();
    t.pluginSections.reset();
    t.shortcutDeclarations.reset();
    t.alwaysOn.reset();
}

} // namespace vl::core
