// Launch at login: the autostart entry, its quoting, and registering only the application's own
// build, with failures recorded but not fatal.
#include "app/install/launch_at_login.h"

#include "platform/bundle_info.h"
#include "support/log.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using vl::app::XdgAutostartLoginItem;

namespace vl::test {
namespace {

QString read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST(LaunchAtLoginTest, RegisteringWritesAnAutostartEntryThatStartsThisExecutable)
{
    QTemporaryDir folder;
    const QString autostart = folder.filePath(QStringLiteral("config/autostart"));
    XdgAutostartLoginItem item(autostart, QStringLiteral("/opt/vellumet/bin/vellumet"));
    EXPECT_FALSE(item.isRegistered());

    item.registerMainApplication();

    EXPECT_TRUE(item.isRegistered());
    EXPECT_EQ(item.entryPath(), autostart + QStringLiteral("/vellumet.desktop"));
    const QString entry = read(item.entryPath());
    EXPECT_TRUE(entry.startsWith(QStringLiteral("[Desktop Entry]\n")));
    EXPECT_TRUE(entry.contains(QStringLiteral("\nType=Application\n")));
    EXPECT_TRUE(entry.contains(QStringLiteral("\nExec=\"/opt/vellumet/bin/vellumet\"\n")));

    item.unregisterMainApplication();
    EXPECT_FALSE(item.isRegistered());
    item.unregisterMainApplication(); // nothing to remove
}

TEST(LaunchAtLoginTest, TheExecutablePathIsQuotedForTheExecKey)
{
    const QString entry = XdgAutostartLoginItem::entryText(QStringLiteral("/home/a b/\"x\"/$HOME/`id`/100%/v\\m"));
    EXPECT_TRUE(entry.contains(QStringLiteral("Exec=\"/home/a b/\\\"x\\\"/\\$HOME/\\`id\\`/100%%/v\\\\m\"\n")))
        << entry.toStdString();
}

TEST(LaunchAtLoginTest, TheAutostartFolderFollowsAnAbsoluteConfigHome)
{
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", "/custom/config");
    EXPECT_EQ(XdgAutostartLoginItem::defaultAutostartFolder(), QStringLiteral("/custom/config/autostart"));
    qputenv("XDG_CONFIG_HOME", "relative/config");
    EXPECT_EQ(XdgAutostartLoginItem::defaultAutostartFolder(), QDir::homePath() + QStringLiteral("/.config/autostart"));
    if (saved.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", saved);
}

TEST(LaunchAtLoginTest, OnlyTheApplicationsOwnBuildRegistersAndAFailureIsRecordedNotThrown)
{
    QTemporaryDir folder;
    using platform::BundleInfo;
    const auto bundle = [](const QString& identifier) {
        return BundleInfo::fromValues({{BundleInfo::bundleIdentifierKey, identifier}});
    };

    XdgAutostartLoginItem development(folder.filePath(QStringLiteral("dev")), QStringLiteral("/bin/vellumet"));
    EXPECT_EQ(vl::app::registerLoginItem(bundle(QStringLiteral("app.vellumet.debug")), development), std::nullopt);
    EXPECT_FALSE(development.isRegistered());
    EXPECT_EQ(vl::app::registerLoginItem(BundleInfo::fromValues({}), development), std::nullopt);
    EXPECT_FALSE(development.isRegistered());

    XdgAutostartLoginItem release(folder.filePath(QStringLiteral("release")), QStringLiteral("/bin/vellumet"));
    EXPECT_EQ(vl::app::registerLoginItem(bundle(QStringLiteral("app.vellumet")), release), std::nullopt);
    EXPECT_TRUE(release.isRegistered());

    // A file stands where the autostart folder must be.
    QFile blocker(folder.filePath(QStringLiteral("blocked")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    XdgAutostartLoginItem blocked(blocker.fileName(), QStringLiteral("/bin/vellumet"));
    support::ScopedLogCapture capture;
    const auto failure = vl::app::registerLoginItem(bundle(QStringLiteral("app.vellumet")), blocked);
    ASSERT_TRUE(failure.has_value());
    const QStringList lines = capture.messages(QStringLiteral("permissions"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.front().startsWith(QStringLiteral("failed stage=login-item domain=")));
}

} // namespace
} // namespace vl::test
