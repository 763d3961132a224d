#pragma once

// The application's side of the two shell settings pages: the change-log page over the update
// model (AppUpdates with its updater and restart reminder), and the account page over the app
// switcher, the shell preferences, crash reporting, the product folder and the problem report.
// Each is built from the objects and actions it needs, not from the application model, so the
// composition can wire it and tests can drive it over real objects.
//
// Main thread only.
#include "app/problem_reports/crash_reporting.h"
#include "app/pages/account_page.h"
#include "app/pages/change_log_page.h"

#include <QString>
#include <QUrl>

#include <functional>

namespace vl::foundation {
class ShellPreferences;
}

namespace vl::app {

class AppSwitcherDisplays;
class AppUpdates;

class AppChangelogUpdatesModel final : public ChangelogUpdatesModel {
    Q_OBJECT

public:
    // `updates` must outlive this object.
    explicit AppChangelogUpdatesModel(AppUpdates& updates, QObject* parent = nullptr);

    Snapshot snapshot() const override;
    void checkForUpdates() override;
    void restartToUpdate() override;
    void setAutomaticallyChecks(bool on) override;
    // The restart reminder's request; without a reminder the updater restarts (or defers the
    // installation while a critical operation runs), so "Check now" never does nothing.
    void requestRestart() override;

private:
    AppUpdates& m_updates;
};

class AppAccountPageModel final : public AccountPageModel {
    Q_OBJECT

public:
    // The name the crash-report note gives the service the reports go to.
    static inline const QString crashReportingService = QStringLiteral("Sentry");

    // The references must outlive this object. `showInFinder` reveals a file or folder in the
    // file manager; `productFolder` is the product's data folder (ProductPaths::vellumetFolder);
    // `reportProblem` collects the diagnostics and presents the problem report.
    AppAccountPageModel(AppSwitcherDisplays& appSwitcher, foundation::ShellPreferences& shell,
                        CrashReporting& crashReporting, std::function<void(const QUrl&)> showInFinder,
                        QString productFolder, std::function<void()> reportProblem, QObject* parent = nullptr);

    bool showsOnEveryDisplay() const override;
    void setShowsOnEveryDisplay(bool on) override;

    foundation::ShellPreferences& shellPreferences() override { return m_shell; }
    void setSendsCrashReports(bool on) override;
    void updateCrashReportTags(const std::set<core::Capability>& enabled) override;
    QString crashReportingServiceName() const override { return crashReportingService; }
    bool hasCrashReportDestination() const override;

    // The sync groups, made by the function the window gives; null without one.
    QWidget* makeSyncSettingsGroups() override { return m_makeSyncGroups ? m_makeSyncGroups() : nullptr; }
    void setSyncSettingsGroups(std::function<QWidget*()> make) { m_makeSyncGroups = std::move(make); }
    QString productFolder() const override { return m_productFolder; }
    // Creates the folder when it is missing (a fresh install has none until a store writes),
    // then reveals it.
    void showInFinder(const QString& folder) override;
    void reportProblem() override;

private:
    AppSwitcherDisplays& m_appSwitcher;
    foundation::ShellPreferences& m_shell;
    CrashReporting& m_crashReporting;
    std::function<void(const QUrl&)> m_showInFinder;
    QString m_productFolder;
    std::function<void()> m_reportProblem;
    std::function<QWidget*()> m_makeSyncGroups;
};

} // namespace vl::app
