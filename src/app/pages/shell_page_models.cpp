#include "app/pages/shell_page_models.h"

#include "app/composition/app_switcher.h"
#include "app/problem_reports/crash_reporting.h"
#include "app/updates/update_snapshot_publisher.h"
#include "foundation/file_manager.h"
#include "support/main_thread.h"

namespace vl::app {

// ---- change log ---------------------------------------------------------------------------------

AppChangelogUpdatesModel::AppChangelogUpdatesModel(AppUpdates& updates, QObject* parent)
    : ChangelogUpdatesModel(parent)
    , m_updates(updates)
{
    connect(&m_updates, &AppUpdates::snapshotChanged, this, &ChangelogUpdatesModel::snapshotChanged);
}

ChangelogUpdatesModel::Snapshot AppChangelogUpdatesModel::snapshot() const
{
    const UpdateSnapshot& update = m_updates.snapshot();
    Snapshot snapshot;
    // The page shows the status's own line; the status menu is where a known update is named.
    snapshot.statusText = update.status.line();
    snapshot.isUnavailable = update.status.kind == UpdateStatus::Kind::unavailable;
    snapshot.automaticallyChecks = update.automaticallyChecks;
    snapshot.canCheck = update.canCheck;
    snapshot.canRestart = update.canRestart;
    return snapshot;
}

void AppChangelogUpdatesModel::checkForUpdates()
{
    support::assertMainThread();
    m_updates.updater().checkForUpdates();
}

void AppChangelogUpdatesModel::restartToUpdate()
{
    support::assertMainThread();
    m_updates.updater().restartToUpdate();
}

void AppChangelogUpdatesModel::setAutomaticallyChecks(bool on)
{
    support::assertMainThread();
    // The updater publishes the new snapshot, which the page then shows.
    m_updates.updater().setAutomaticallyChecks(on);
}

void AppChangelogUpdatesModel::requestRestart()
{
    support::assertMainThread();
    if (const auto& request = m_updates.reminder().requestRestart)
        request();
    else
        m_updates.updater().restartToUpdate();
}

// ---- account ------------------------------------------------------------------------------------

AppAccountPageModel::AppAccountPageModel(AppSwitcherDisplays& appSwitcher, foundation::ShellPreferences& shell,
                                         CrashReporting& crashReporting, std::function<void(const QUrl&)> showInFinder,
                                         QString productFolder, std::function<void()> reportProblem, QObject* parent)
    : AccountPageModel(parent)
    , m_appSwitcher(appSwitcher)
    , m_shell(shell)
    , m_crashReporting(crashReporting)
    , m_showInFinder(std::move(showInFinder))
    , m_productFolder(std::move(productFolder))
    , m_reportProblem(std::move(reportProblem))
{
    connect(&m_appSwitcher, &AppSwitcherDisplays::showsOnEveryDisplayChanged, this,
            &AccountPageModel::showsOnEveryDisplayChanged);
}

bool AppAccountPageModel::showsOnEveryDisplay() const
{
    return m_appSwitcher.showsOnEveryDisplay();
}

void AppAccountPageModel::setShowsOnEveryDisplay(bool on)
{
    support::assertMainThread();
    m_appSwitcher.setShowsOnEveryDisplay(on);
}

bool AppAccountPageModel::hasCrashReportDestination() const
{
    return m_crashReporting.hasDestination();
}

void AppAccountPageModel::setSendsCrashReports(bool on)
{
    support::assertMainThread();
    m_crashReporting.setSendsCrashReports(on);
}

void AppAccountPageModel::updateCrashReportTags(const std::set<core::Capability>& enabled)
{
    support::assertMainThread();
    m_crashReporting.updateTags(enabled);
}

void AppAccountPageModel::showInFinder(const QString& folder)
{
    support::assertMainThread();
    // An error (the folder exists, say) is not ours to report: revealing shows what there is.
    foundation::FileManager::standard().createFolderWithIntermediates(folder);
    if (m_showInFinder)
        m_showInFinder(QUrl::fromLocalFile(folder));
}

void AppAccountPageModel::reportProblem()
{
    support::assertMainThread();
    if (m_reportProblem)
        m_reportProblem();
}

} // namespace vl::app
