#pragma once

// Launch at login. Finishing the set-up registers the application as a login item; on a
// freedesktop desktop that is an autostart entry, "vellumet.desktop" in the user's autostart
// folder ($XDG_CONFIG_HOME/autostart, else ~/.config/autostart), which starts this executable
// when the user logs in.
//
// Only the released application registers itself: a build whose bundle identifier is not the
// application's own (a development or test build) leaves the login items alone.
#include "foundation/platform_error.h"

#include <QString>

#include <optional>

namespace vl::platform {
class BundleInfo;
}

namespace vl::app {

class LoginItemRegistering {
public:
    virtual ~LoginItemRegistering() = default;
    // Makes the application start at login. Throws an exception on failure (for the autostart
    // entry a foundation::FileError).
    virtual void registerMainApplication() = 0;
    virtual bool isRegistered() const = 0;
    // Stops starting at login; nothing when not registered. Throws like registerMainApplication.
    virtual void unregisterMainApplication() = 0;
};

class XdgAutostartLoginItem final : public LoginItemRegistering {
public:
    static inline const QString entryFileName = QStringLiteral("vellumet.desktop");

    // `executable` is what the entry starts (this process's executable in production).
    XdgAutostartLoginItem(QString autostartFolder, QString executable);
    // The user's autostart folder and this executable.
    static XdgAutostartLoginItem standard();
    static QString defaultAutostartFolder();

    QString entryPath() const;
    // The desktop entry for an executable; the path is quoted for the Exec key, so spaces and
    // the characters desktop entries reserve survive.
    static QString entryText(const QString& executable);

    void registerMainApplication() override;
    bool isRegistered() const override;
    void unregisterMainApplication() override;

private:
    QString m_folder;
    QString m_executable;
};

// The application's own bundle identifier, against which the running bundle is compared.
inline const QString applicationBundleIdentifier = QStringLiteral("app.vellumet");

// Registers the login item when the bundle is the application's own; records a failure under the
// stage "login-item" (log category "permissions") and returns it. None when nothing failed or
// nothing was attempted.
std::optional<foundation::PlatformError> registerLoginItem(const platform::BundleInfo& bundle,
                                                           LoginItemRegistering& loginItem);

} // namespace vl::app
