#include "app/updates/update_snapshot_publisher.h"

#include "framework/menu_bar_attention.h"
#include "foundation/shell_preferences.h"

namespace vl::app {

AppUpdates::AppUpdates(UpdateReminderHooks reminder, std::shared_ptr<UpdateControlling> updater,
                       std::shared_ptr<WhatsNewPresenting> whatsNew, MenuBarAttention& attention,
                       foundation::ShellPreferences& preferences, std::function<void()> openVersionHistory,
                       UpdateSnapshot snapshot, QObject* parent)
    : QObject(parent)
    , m_reminder(std::move(reminder))
    , m_updater(std::move(updater))
    , m_whatsNew(std::move(whatsNew))
    , m_attention(attention)
    , m_preferences(preferences)
    , m_openVersionHistory(std::move(openVersionHistory))
    , m_snapshot(std::move(snapshot))
{
}

void AppUpdates::setSnapshot(const UpdateSnapshot& snapshot)
{
    if (!(snapshot == m_snapshot)) {
        m_snapshot = snapshot;
        Q_EMIT snapshotChanged();
    }
    if (m_reminder.evaluate)
        m_reminder.evaluate();
    refreshAttention();
}

void AppUpdates::refreshAttention()
{
    const auto reason = MenuBarAttentionReason::update();
    if (m_snapshot.canRestart)
        m_attention.set(reason, updateReadyPhrase);
    else if (m_snapshot.status.announcesUpdate() || m_snapshot.knownUpdate)
        m_attention.set(reason, updateAvailablePhrase);
    else
        m_attention.clear(reason);
}

void AppUpdates::showWhatsNewIfNeeded(const QString& runningVersion,
                                      const std::function<std::optional<QString>()>& releaseNotes)
{
    const std::optional<QString> last = m_preferences.lastLaunchedVersion();
    m_preferences.setLastLaunchedVersion(runningVersion);
    if (!releaseNotes || !m_preferences.didCompleteOnboarding())
        return;
    if (last && *last == runningVersion)
        return;
    if (const std::optional<QString> notes = releaseNotes())
        m_whatsNew->show(*notes);
}

bool AppUpdates::isUpdateInView() const
{
    return m_snapshot.canRestart || m_snapshot.knownUpdate.has_value() || m_snapshot.status.announcesUpdate();
}

} // namespace vl::app
