#pragma once

// AppSwitcherDisplays: the one Dock preference "appswitcher-all-displays" (the application
// switcher on every display). The application turns it on once per user at its first start,
// lists it among the set-up's changes, and the account page can turn it off again. Writing it
// restarts the Dock so that the change takes effect; failures only reach the failure log.
//
// Main thread only.
#include <QObject>
#include <QString>

#include <exception>
#include <functional>

namespace vl::foundation {
class DockSettings;
class ShellPreferences;
} // namespace vl::foundation

namespace vl::app {

class AppSwitcherDisplays : public QObject {
    Q_OBJECT

public:
    using RecordFailure = std::function<void(const QString& stage, const std::exception& error)>;

    static inline const QString preferenceKey = QStringLiteral("appswitcher-all-displays");
    static inline const QString writeStage = QStringLiteral("app-switcher-write");
    static inline const QString restartStage = QStringLiteral("dock-restart");

    // Reads the preference at once. `dock` and `preferences` must outlive this object.
    AppSwitcherDisplays(foundation::DockSettings& dock, foundation::ShellPreferences& preferences,
                        RecordFailure recordFailure, QObject* parent = nullptr);

    // The failure recorder of the composition: the failure log of the category "dock".
    static RecordFailure failureLogRecorder();

    bool showsOnEveryDisplay() const { return m_showsOnEveryDisplay; }
    // Re-reads the preference, then writes and restarts the Dock only when the wanted value
    // differs. On: stores true; off: removes the key. A failed write keeps the old value.
    void setShowsOnEveryDisplay(bool on);

    foundation::ShellPreferences& preferences() const { return m_preferences; }

Q_SIGNALS:
    void showsOnEveryDisplayChanged();

private:
    void assign(bool value);
    bool readPreference();

    bool m_showsOnEveryDisplay = false;
    foundation::DockSettings& m_dock;
    foundation::ShellPreferences& m_preferences;
    RecordFailure m_recordFailure;
};

} // namespace vl::app
