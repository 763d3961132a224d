#pragma once

// The settings window's account page, "Account": the signed-in user with an initials avatar, and
// the application-wide settings that belong to no capability: sync, the app switcher on every
// display, crash reports, the product folder and reporting a problem. A view over the root model
// and the models it holds; it stores nothing itself.
//
// Main thread only.
#include "settings/window/settings_page.h"

#include "core/capability.h"

#include <QObject>
#include <QString>
#include <QWidget>

#include <set>

namespace vl::foundation {
class ShellPreferences;
}
namespace vl::settings {
class SettingsSwitch;
class SettingsLabel;
}

namespace vl::app {

// The user the page introduces: the account's full name, or its short name when that is empty.
// Fixed for the life of the process.
struct AccountIdentity {
    QString name;

    // The name split at spaces (empty pieces dropped); the first character of each of the first
    // two pieces, upper-cased, joined without separator. Empty for an empty name.
    static QString initials(const QString& name);
    // The full name when it is not empty, otherwise the short user name.
    static QString displayName(const QString& fullName, const QString& shortName);
    // The current user's, read once (the account database's full name: its comment field up to
    // the first comma).
    static const AccountIdentity& current();
};

// The initials in white, semibold, at 0.38 × size points, centred on the system grey's gradient
// in a circle size × size.
class SettingsAvatar : public QWidget {
    Q_OBJECT

public:
    SettingsAvatar(QString initials, qreal size, QWidget* parent = nullptr);

    QString initials() const { return m_initials; }
    qreal avatarSize() const { return m_size; }
    qreal initialsPointSize() const { return m_size * 0.38; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_initials;
    qreal m_size;
};

// What the account page reads and does of the application model.
class AccountPageModel : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // The app switcher on every display (AppSwitcherDisplays).
    virtual bool showsOnEveryDisplay() const = 0;
    virtual void setShowsOnEveryDisplay(bool on) = 0;

    // The crash-report switch lives in the shell preferences.
    virtual foundation::ShellPreferences& shellPreferences() = 0;
    // Turns crash reporting on or off, and gives the reports the enabled capabilities as tags.
    virtual void setSendsCrashReports(bool on) = 0;
    virtual void updateCrashReportTags(const std::set<core::Capability>& enabled) = 0;
    // The crash-reporting service the reports go to, named in the note.
    virtual QString crashReportingServiceName() const = 0;
    // Whether this build has a destination for reports; without one the switch is disabled.
    virtual bool hasCrashReportDestination() const { return true; }

    // The sync settings groups; null while the application has no sync.
    virtual QWidget* makeSyncSettingsGroups() = 0;
    // The product folder and the action that shows it in the file manager.
    virtual QString productFolder() const = 0;
    virtual void showInFinder(const QString& folder) = 0;
    // Collects the diagnostics and presents the problem report.
    virtual void reportProblem() = 0;

Q_SIGNALS:
    void showsOnEveryDisplayChanged();
};

class AccountView : public settings::SettingsPage {
    Q_OBJECT

public:
    explicit AccountView(AccountPageModel& model, AccountIdentity identity = AccountIdentity::current(),
                         QWidget* parent = nullptr);

    static QString crashReportNote(const QString& serviceName);
    static inline const QString noDestinationNote =
        QStringLiteral("This build has no report destination: crashes are not recorded and nothing is sent.");

    SettingsAvatar* avatar() const { return m_avatar; }

private:
    void refresh();
    void setSendsCrashReports(bool on);

    AccountPageModel& m_model;
    SettingsAvatar* m_avatar = nullptr;
    settings::SettingsSwitch* m_crashReports = nullptr;
};

} // namespace vl::app
