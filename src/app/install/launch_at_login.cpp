#include "app/install/launch_at_login.h"

#include "foundation/atomic_file.h"
#include "foundation/failure_log.h"
#include "foundation/file_error.h"
#include "platform/bundle_info.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>

namespace vl::app {

namespace {

// The Exec key's quoting: the whole argument in double quotes, with the four characters that
// keep a meaning inside them escaped by a backslash; a percent sign is doubled, since the key
// reserves it for field codes.
QString quotedExecArgument(const QString& argument)
{
    QString quoted;
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        if (c == u'%')
            quoted += u'%';
        quoted += c;
    }
    return u'"' + quoted + u'"';
}

} // namespace

XdgAutostartLoginItem::XdgAutostartLoginItem(QString autostartFolder, QString executable)
    : m_folder(std::move(autostartFolder))
    , m_executable(std::move(executable))
{
}

XdgAutostartLoginItem XdgAutostartLoginItem::standard()
{
    return XdgAutostartLoginItem(defaultAutostartFolder(), QCoreApplication::applicationFilePath());
}

QString XdgAutostartLoginItem::defaultAutostartFolder()
{
    QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is invalid and must be ignored.
    if (configHome.isEmpty() || QDir::isRelativePath(configHome))
        configHome = QDir::homePath() + QStringLiteral("/.config");
    return configHome + QStringLiteral("/autostart");
}

QString XdgAutostartLoginItem::entryPath() const
{
    return QDir(m_folder).filePath(entryFileName);
}

QString XdgAutostartLoginItem::entryText(const QString& executable)
{
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Vellumet\n"
                          "Comment=Keyboard tools in the tray\n"
                          "Exec=")
        + quotedExecArgument(executable)
        + QStringLiteral("\n"
                         "Terminal=false\n"
                         "X-GNOME-Autostart-enabled=true\n");
}

void XdgAutostartLoginItem::registerMainApplication()
{
    if (!QDir().mkpath(m_folder))
        throw foundation::FileError(foundation::PlatformError::posix(QFileInfo(m_folder).exists() ? EEXIST : EACCES));
    foundation::writeFileAtomically(entryText(m_executable).toUtf8(), entryPath());
}

bool XdgAutostartLoginItem::isRegistered() const
{
    return QFileInfo(entryPath()).isFile();
}

void XdgAutostartLoginItem::unregisterMainApplication()
{
    if (!QFileInfo::exists(entryPath()))
        return;
    if (!QFile::remove(entryPath()))
        throw foundation::FileError(foundation::PlatformError::posix(EACCES));
}

std::optional<foundation::PlatformError> registerLoginItem(const platform::BundleInfo& bundle,
                                                           LoginItemRegistering& loginItem)
{
    if (bundle.bundleIdentifier() != applicationBundleIdentifier)
        return std::nullopt;
    try {
        loginItem.registerMainApplication();
    } catch (const std::exception& error) {
        static const foundation::FailureLog log(QStringLiteral("permissions"));
        log.record(QStringLiteral("login-item"), error);
        return foundation::PlatformError::of(error);
    }
    return std::nullopt;
}

} // namespace vl::app
