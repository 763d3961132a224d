#pragma once

// Opens the main window (optionally on a settings section) from anywhere, also before the main
// window's scene has installed its opener: then the application is asked to start again, and the
// running instance opens the window on the reopen it receives.
//
// Main thread only.
#include "core/settings_section.h"

#include <QObject>

#include <functional>
#include <optional>

namespace vl::app {

class MainWindowRouter : public QObject {
    Q_OBJECT
public:
    // Asks the desktop to start this application again; the running instance receives it as a
    // reopen.
    using Reopen = std::function<void()>;

    // The shared instance, existing from first use for the rest of the process.
    static MainWindowRouter& shared();

    // Raises the application's visible windows and gives one the keyboard: the window that
    // blocks the others (the onboarding over the settings) last, so that it ends in front.
    static void activateApplicationWindows();

    // `reopen` empty: start the executable again, detached.
    explicit MainWindowRouter(Reopen reopen = {}, QObject* parent = nullptr);

    // Opens or brings forward the main window; installed by the main window.
    std::function<void()> opener;
    // Brings the application to the front after the opener.
    std::function<void()> activate;
    // Used when there is no opener; initially the relaunch action.
    std::function<void(MainWindowRouter&)> openWithoutWindow;
    // The next reopen event is to open the main window.
    bool opensWindowOnNextReopen = false;
    // The settings section the main window is to show.
    std::optional<core::SettingsSection> requestedSection;

    // True when anything could be asked to open the window. With a section, always announces
    // settingsSectionRequested, so an open settings window switches section.
    bool open(const std::optional<core::SettingsSection>& section = std::nullopt);

    // The initial openWithoutWindow: remembers to open the window on the next reopen, then asks
    // for one.
    void relaunch();

Q_SIGNALS:
    // "Vellumet.settingsSectionRequested": show requestedSection.
    void settingsSectionRequested();

private:
    Reopen m_reopen;
};

} // namespace vl::app
