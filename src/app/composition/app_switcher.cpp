#include "app/composition/app_switcher.h"

#include "foundation/dock_settings.h"
#include "foundation/failure_log.h"

namespace vl::app {

AppSwitcherDisplays::AppSwitcherDisplays(foundation::DockSettings& dock, foundation::ShellPreferences& preferences,
                                         RecordFailure recordFailure, QObject* parent)
    : QObject(parent)
    , m_dock(dock)
    , m_preferences(preferences)
    , m_recordFailure(std::move(recordFailure))
{
    m_showsOnEveryDisplay = readPreference();
}

AppSwitcherDisplays::RecordFailure AppSwitcherDisplays::failureLogRecorder()
{
    return [](const QString& stage, const std::exception& error) {
        static const foundation::FailureLog log(QStringLiteral("dock"));
        log.record(stage, error);
    };
}

bool AppSwitcherDisplays::readPreference()
{
    return m_dock.readValue(preferenceKey).value_or(false);
}

void AppSwitcherDisplays::assign(bool value)
{
    if (m_showsOnEveryDisplay == value)
        return;
    m_showsOnEveryDisplay = value;
    Q_EMIT showsOnEveryDisplayChanged();
}

void AppSwitcherDisplays::setShowsOnEveryDisplay(bool on)
{
    assign(readPreference());
    if (on == m_showsOnEveryDisplay)
        return;
    try {
        m_dock.writeBool(on ? std::optional<bool>(true) : std::nullopt, preferenceKey);
    } catch (const std::exception& error) {
        if (m_recordFailure)
            m_recordFailure(writeStage, error);
        return;
    }
    assign(on);
    try {
        m_dock.restartDock();
    } catch (const std::exception& error) {
        // The preference is written; the Dock reads it when it next starts.
        if (m_recordFailure)
            m_recordFailure(restartStage, error);
    }
}

} // namespace vl::app
