#pragma once

// The settings window's change-log page, "Changelog": the state of software updates with the
// controls the user needs (restart to update, check now, automatic checks) and, below, the release
// notes that ship with the application, newest first, the installed release marked. At most ten
// releases are shown; the rest are offered on the product's change-log web page.
//
// A view over the update model and the change log; it stores nothing itself.
// Main thread only.
#include "app/updates/change_log.h"
#include "settings/window/settings_page.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <vector>

class QAbstractButton;

namespace vl::settings {
class SettingsGroup;
class SettingsRowLabel;
class SettingsSwitch;
}

namespace vl::app {

// What the change-log page reads and does of the application's update model (AppUpdates with its
// updater and restart reminder).
class ChangelogUpdatesModel : public QObject {
    Q_OBJECT

public:
    struct Snapshot {
        // The status line of the update status.
        QString statusText;
        // The build has no configured update feed.
        bool isUnavailable = false;
        bool automaticallyChecks = false;
        bool canCheck = false;
        bool canRestart = false;

        friend bool operator==(const Snapshot&, const Snapshot&) = default;
    };

    using QObject::QObject;

    virtual Snapshot snapshot() const = 0;
    virtual void checkForUpdates() = 0;
    virtual void restartToUpdate() = 0;
    virtual void setAutomaticallyChecks(bool on) = 0;
    // The restart reminder's request to restart now.
    virtual void requestRestart() = 0;

Q_SIGNALS:
    void snapshotChanged();
};

// What the page lists, computed once per process in the application; tests hand in their own.
struct ChangelogPageContent {
    std::vector<Changelog::Entry> releases;
    std::optional<QString> installedVersion;
    // The running build's version as the product shows it.
    QString versionDescription;
    QUrl webPage;

    // The running application's.
    static ChangelogPageContent running();
};

class ChangelogSettingsView : public settings::SettingsPage {
    Q_OBJECT

public:
    static constexpr int shownReleases = 10;
    using OpenURL = std::function<void(const QUrl&)>;

    ChangelogSettingsView(ChangelogUpdatesModel& updates, OpenURL openURL,
                          ChangelogPageContent content = ChangelogPageContent::running(), QWidget* parent = nullptr);

    // "<n> more on <host>, with every release's notes".
    static QString olderReleasesSubtitle(int more, const QUrl& webPage);
    // "Opens <address without scheme> in your browser".
    static QString viewAllHelp(const QUrl& webPage);
    // The release notes' Markdown without their title blocks (first-level headings).
    static QString notesWithoutTitle(const QString& markdown);

private:
    void refresh();

    ChangelogUpdatesModel& m_updates;
    OpenURL m_openURL;
    ChangelogPageContent m_content;
    settings::SettingsRowLabel* m_updatesLabel = nullptr;
    QAbstractButton* m_restart = nullptr;
    QAbstractButton* m_check = nullptr;
    settings::SettingsSwitch* m_automatic = nullptr;
    QWidget* m_unavailableNote = nullptr;
};

} // namespace vl::app
