#include "core/capability_descriptor.h"

#include "core/capability_catalog.h"
#include "core/permission_model.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

namespace vl::core {

namespace {

QJsonValue textOrNull(const std::optional<QString>& text)
{
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

int rankOf(PluginPermissionUse::Order order)
{
    switch (order) {
    case PluginPermissionUse::Order::first: return 0;
    case PluginPermissionUse::Order::inCatalogOrder: return 1;
    case PluginPermissionUse::Order::last: return 2;
    }
    return 1;
}

} // namespace

// ---- tab placement ------------------------------------------------------------------------

bool operator<(const CapabilityTab::Placement& a, const CapabilityTab::Placement& b)
{
    if (!a.position)
        return false; // afterTheOthers is before nothing
    if (!b.position)
        return true; // every position is before afterTheOthers
    return *a.position < *b.position;
}

size_t qHash(const CapabilityTab::Placement& placement, size_t seed)
{
    if (placement.position)
        return qHashMulti(seed, 0, *placement.position);
    return qHashMulti(seed, 1);
}

// ---- settings page, critical operation ----------------------------------------------------

std::optional<QString> CapabilitySettingsPage::currentDisableExplanation(int macOSMajorVersion) const
{
    if (macOSMajorVersion < PluginCompatibility::recordingMinimumMajorVersion && disableExplanationWithoutRecording)
        return disableExplanationWithoutRecording;
    return disableExplanation;
}

size_t qHash(const ApplicationCriticalOperation& operation, size_t seed)
{
    if (operation.quitReason)
        return qHashMulti(seed, operation.id, 1, *operation.quitReason);
    return qHashMulti(seed, operation.id, 0);
}

// ---- descriptor ---------------------------------------------------------------------------

std::vector<CapabilityShortcut> CapabilityDescriptor::shortcutIDs() const
{
    std::vector<CapabilityShortcut> ids;
    ids.reserve(declaredShortcuts.size());
    for (const PluginShortcut& shortcut : declaredShortcuts)
        ids.push_back(shortcut.id);
    return ids;
}

std::optional<QString> CapabilityDescriptor::letsText(MacPermission permission) const
{
    for (const auto* uses : {&permissionUses, &manifestOnlyPermissionUses}) {
        for (const PluginPermissionUse& use : *uses) {
            if (use.permission == permission)
                return use.lets;
        }
    }
    return std::nullopt;
}

std::optional<QString> CapabilityDescriptor::permissionSentence(MacPermission permission) const
{
    const auto lets = letsText(permission);
    if (!lets)
        return std::nullopt;
    return QStringLiteral("Lets ") + *lets + QLatin1Char('.');
}

std::vector<PluginPreference> CapabilityDescriptor::topPreferences() const
{
    std::vector<PluginPreference> top;
    std::copy_if(preferences.begin(), preferences.end(), std::back_inserter(top),
                 [](const PluginPreference& p) { return p.placement == PluginPreference::Placement::top; });
    return top;
}

std::vector<std::pair<QString, std::vector<PluginPreference>>> CapabilityDescriptor::preferenceGroups() const
{
    std::vector<std::pair<QString, std::vector<PluginPreference>>> groups;
    for (const PluginPreference& preference : preferences) {
        if (preference.placement == PluginPreference::Placement::top)
            continue;
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](const auto& entry) { return entry.first == preference.group; });
        if (group == groups.end()) {
            groups.emplace_back(preference.group, std::vector<PluginPreference>{});
            group = std::prev(groups.end());
        }
        group->second.push_back(preference);
    }
    return groups;
}

QJsonValue CapabilityDescriptor::toJson() const
{
    QJsonObject manifest;
    manifest.insert(QStringLiteral("capability"), toString(capability));
    manifest.insert(QStringLiteral("title"), title);
    manifest.insert(QStringLiteral("summary"),
                    settingsPage ? QJsonValue(settingsPage->summary) : QJsonValue(QJsonValue::Null));
    manifest.insert(QStringLiteral("category"), toString(category));
    manifest.insert(QStringLiteral("systemImage"), systemImage);
    manifest.insert(QStringLiteral("tint"), toString(tint));

    if (paletteTab) {
        const std::vector<CapabilityTab>& ordered = CapabilityCatalog::orderedTabs();
        const auto found = std::find_if(ordered.begin(), ordered.end(),
                                        [&](const CapabilityTab& tab) { return tab.tab == paletteTab->tab; });
        // A tab the catalogue does not list goes after every listed one.
        const qint64 position = qint64(found - ordered.begin()) + 1;
        manifest.insert(QStringLiteral("paletteTab"),
                        QJsonObject{{QStringLiteral("token"), paletteTab->tab.rawValue},
                                    {QStringLiteral("name"), paletteTab->name},
                                    {QStringLiteral("defaultPosition"), position}});
    } else {
        manifest.insert(QStringLiteral("paletteTab"), QJsonValue(QJsonValue::Null));
    }

    QJsonArray shortcuts;
    for (const PluginShortcut& shortcut : declaredShortcuts) {
        shortcuts.append(QJsonObject{
            {QStringLiteral("id"), toString(shortcut.id)},
            {QStringLiteral("title"), shortcut.title},
            {QStringLiteral("defaultBinding"),
             shortcut.defaultBinding ? QJsonValue(shortcut.defaultBinding->displayName) : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("detail"), textOrNull(shortcut.detail)},
        });
    }
    manifest.insert(QStringLiteral("shortcuts"), shortcuts);

    QJsonArray permissions;
    for (MacPermission permission : support::allCases<MacPermission>()) {
        if (!requiredPermissions.contains(permission))
            continue;
        permissions.append(QJsonObject{{QStringLiteral("permission"), core::title(permission)},
                                       {QStringLiteral("lets"), textOrNull(letsText(permission))}});
    }
    manifest.insert(QStringLiteral("permissions"), permissions);

    QJsonArray optional;
    for (const auto* list : {&optionalPermissions, &manifestOnlyOptionalPermissions}) {
        for (const PluginOptionalPermission& entry : *list) {
            optional.append(QJsonObject{{QStringLiteral("permission"), core::title(entry.permission)},
                                        {QStringLiteral("reason"), entry.reason},
                                        {QStringLiteral("lets"), textOrNull(letsText(entry.permission))}});
        }
    }
    manifest.insert(QStringLiteral("optionalPermissions"), optional);

    manifest.insert(QStringLiteral("minimumMacOS"),
                    minimumMacOS ? QJsonValue(*minimumMacOS) : QJsonValue(QJsonValue::Null));
    manifest.insert(QStringLiteral("keywords"), QJsonArray::fromStringList(searchKeywords.value_or(QStringList{})));
    manifest.insert(QStringLiteral("shipsOff"), !isOnByDefault);
    manifest.insert(QStringLiteral("isDefault"), defaultCapabilitySet().contains(capability));

    QStringList requiredRawValues;
    for (Capability dependency : dependencies)
        requiredRawValues.append(toString(dependency));
    requiredRawValues.sort(); // plain text order, independent of the set's case order
    manifest.insert(QStringLiteral("requires"), QJsonArray::fromStringList(requiredRawValues));
    return manifest;
}

// ---- catalogue-wide -----------------------------------------------------------------------

QString usesSummary(MacPermission permission)
{
    std::vector<std::pair<int, QString>> uses;
    for (const CapabilityDescriptor& descriptor : CapabilityCatalog::all()) {
        for (const PluginPermissionUse& use : descriptor.permissionUses) {
            if (use.permission == permission)
                uses.emplace_back(rankOf(use.order), use.lets);
        }
    }
    // Stable: within one order the catalogue order stays.
    std::stable_sort(uses.begin(), uses.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    if (uses.empty())
        return {};
    QString sentence = QStringLiteral("Lets ");
    if (uses.size() == 1)
        return sentence + uses.front().second + QLatin1Char('.');
    for (size_t i = 0; i + 1 < uses.size(); ++i) {
        if (i > 0)
            sentence += QStringLiteral(", ");
        sentence += uses[i].second;
    }
    return sentence + QStringLiteral(", and ") + uses.back().second + QLatin1Char('.');
}

const std::set<Capability>& defaultCapabilitySet()
{
    static const std::set<Capability> set{Capability::quickSearch,      Capability::clipboardHistory,
                                          Capability::screenshotTools,  Capability::dictation,
                                          Capability::windowManagement, Capability::keyboardShortcutter,
                                          Capability::snippets};
    return set;
}

} // namespace vl::core
