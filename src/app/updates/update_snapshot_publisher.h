#pragma once

// AppUpdates: keeps the updater's latest snapshot for the settings pages and the status menu,
// re-evaluates the restart reminder on every snapshot, keeps the update phrase of the menu-bar
// attention in step, and shows What's New once per new version at launch.
//
// Main thread only.
#include "app/updates/update_snapshot.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vl::foundation {
class ShellPreferences;
}

namespace vl::app {

class MenuBarAttention;

// The restart reminder's operations; the reminder itself belongs to the update engine, which
// this build does not have yet, so each may be empty.
struct UpdateReminderHooks {
    std::function<void()> start;
    std::function<void()> evaluate;
    std::function<void()> requestRestart;
};

class AppUpdates : public QObject {
    Q_OBJECT

public:
    static inline const QString updateReadyPhrase = QStringLiteral("update ready");
    static inline const QString updateAvailablePhrase = QStringLiteral("update available");

    // `attention` and `preferences` must outlive this object.
    AppUpdates(UpdateReminderHooks reminder, std::shared_ptr<UpdateControlling> updater,
               std::shared_ptr<WhatsNewPresenting> whatsNew, MenuBarAttention& attention,
               foundation::ShellPreferences& preferences, std::function<void()> openVersionHistory,
               UpdateSnapshot snapshot, QObject* parent = nullptr);

    const UpdateSnapshot& snapshot() const { return m_snapshot; }
    // Stores the snapshot (observers hear of it only when it differs), then re-evaluates the
    // reminder and the attention phrase in any case.
    void setSnapshot(const UpdateSnapshot& snapshot);
    // "update ready" while a restart installs an update, "update available" while one is known,
    // no phrase otherwise.
    void refreshAttention();
    // Once per version, and never on a fresh install: shows the release notes, which are read only
    // then (the change log is parsed whole). Always stores the running version as the last
    // launched one.
    void showWhatsNewIfNeeded(const QString& runningVersion,
                              const std::function<std::optional<QString>()>& releaseNotes);

    // Whether the settings sidebar shows the update entry.
    bool isUpdateInView() const;

    const UpdateReminderHooks& reminder() const { return m_reminder; }
    UpdateControlling& updater() const { return *m_updater; }
    WhatsNewPresenting& whatsNew() const { return *m_whatsNew; }
    const std::function<void()>& openVersionHistory() const { return m_openVersionHistory; }

Q_SIGNALS:
    void snapshotChanged();

private:
    UpdateReminderHooks m_reminder;
    std::shared_ptr<UpdateControlling> m_updater;
    std::shared_ptr<WhatsNewPresenting> m_whatsNew;
    MenuBarAttention& m_attention;
    foundation::ShellPreferences& m_preferences;
    std::function<void()> m_openVersionHistory;
    UpdateSnapshot m_snapshot;
};

} // namespace vl::app
