#include "settings/sidebar/settings_sidebar.h"
#include "settings/sidebar/settings_sidebar_model.h"

#include "core/capability_catalog.h"
#include "core/plugin_links.h"
#include "foundation/shell_preferences.h"
#include "settings/plugins/plugins_settings_view.h"

#include <QUrl>

#include <algorithm>

#include <pwd.h>
#include <unistd.h>

namespace vl::settings {

using core::CapabilityCatalog;
using core::SettingsSection;

std::vector<SettingsSidebar::Group> SettingsSidebar::groups(const QString& query)
{
    const QString trimmed = query.trimmed();
    // With a blank search the account page has its own row above the groups.
    std::vector<SettingsSection> builtIns;
    if (!trimmed.isEmpty())
        builtIns.push_back(SettingsSection::account());
    builtIns.insert(builtIns.end(),
                    {SettingsSection::setup(), SettingsSection::permissions(), SettingsSection::changelog()});
    std::vector<SettingsSection> plugins{SettingsSection::plugins()};
    const auto pages = PluginsSettingsView::pluginPages();
    plugins.insert(plugins.end(), pages.begin(), pages.end());

    const auto matches = [&trimmed](const SettingsSection& section) {
        if (trimmed.isEmpty())
            return true;
        QStringList terms{section.title(), section.sidebarTitle()};
        terms << searchKeywords(section);
        return std::any_of(terms.begin(), terms.end(),
                           [&trimmed](const QString& term) { return term.contains(trimmed, Qt::CaseInsensitive); });
    };
    const auto kept = [&matches](const std::vector<SettingsSection>& candidates) {
        std::vector<SettingsSection> result;
        std::copy_if(candidates.begin(), candidates.end(), std::back_inserter(result), matches);
        return result;
    };

    std::vector<Group> result;
    if (auto sections = kept(builtIns); !sections.empty())
        result.push_back(Group{std::nullopt, std::move(sections)});
    if (auto sections = kept(plugins); !sections.empty())
        result.push_back(Group{pluginsGroupTitle(), std::move(sections)});
    return result;
}

QStringList SettingsSidebar::searchKeywords(const SettingsSection& section)
{
    if (section == SettingsSection::account()) {
        // The page has no app switcher here, so neither its words nor the Mac's sync service lead to it.
        return {QStringLiteral("Sync"), QStringLiteral("Crash reports"), QStringLiteral("Files")};
    }
    if (section == SettingsSection::setup()) {
        return {QStringLiteral("Onboarding"), QStringLiteral("Getting Started"), QStringLiteral("Welcome"),
                QStringLiteral("First launch")};
    }
    if (section == SettingsSection::changelog()) {
        // Where updates are checked for and their notes read: someone looking for "update" finds it.
        return {QStringLiteral("Updates"), QStringLiteral("Check for Updates"), QStringLiteral("Release notes"),
                QStringLiteral("What’s New"), QStringLiteral("Version")};
    }
    if (const auto capability = section.capability())
        return CapabilityCatalog::descriptor(*capability).searchKeywords.value_or(QStringList());
    return {};
}

int SettingsSidebar::attentionCount(const SettingsSection& section, const SettingsSidebarModel& model)
{
    if (section == SettingsSection::permissions())
        return model.outstandingPermissionCount(model.shellPreferences().storedEnabledCapabilities());
    if (section == SettingsSection::updateAvailable())
        return model.isUpdateInView() ? 1 : 0;
    if (const auto capability = section.capability())
        return model.settingsBadgeCount(*capability);
    return 0;
}

QString SettingsSidebar::attentionDescription(int count, const SettingsSection& section)
{
    if (section == SettingsSection::permissions())
        return QString::number(count) + QStringLiteral(" permission items need attention");
    if (section == SettingsSection::updateAvailable())
        return count == 1 ? QStringLiteral("1 update") : QString::number(count) + QStringLiteral(" updates");
    return QStringLiteral("Needs attention");
}

QString SettingsSidebar::userName()
{
    static const QString name = [] {
        QString full;
        QString login = qEnvironmentVariable("USER");
        if (const passwd* entry = ::getpwuid(::getuid())) {
            // The GECOS field: the full name, then office and telephone fields after commas.
            if (entry->pw_gecos)
                full = QString::fromLocal8Bit(entry->pw_gecos).section(u',', 0, 0).trimmed();
            if (entry->pw_name)
                login = QString::fromLocal8Bit(entry->pw_name);
        }
        return full.isEmpty() ? login : full;
    }();
    return name;
}

QString SettingsSidebar::initials(const QString& name)
{
    const QStringList words = name.split(u' ', Qt::SkipEmptyParts);
    QString result;
    for (qsizetype i = 0; i < std::min<qsizetype>(2, words.size()); ++i)
        result += words.at(i).left(1).toUpper();
    return result;
}

QString SettingsSidebar::webDomain()
{
    return QUrl(QString::fromLatin1(core::PluginLinks::siteRoot)).host();
}

size_t qHash(const SettingsSidebar::Group& group, size_t seed)
{
    seed = qHashMulti(seed, group.title.has_value(), group.title.value_or(QString()), group.sections.size());
    for (const auto& section : group.sections)
        seed = qHashMulti(seed, section.launchToken);
    return seed;
}

} // namespace vl::settings
