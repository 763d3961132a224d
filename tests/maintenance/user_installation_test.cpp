// The per-user installation in a temporary home: a new version is swapped in whole with the old
// one kept, and a version that twice fails to reach ready is swapped back.
#include "maintenance/user_installation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using vl::maintenance::UserInstallation;

namespace vl::test {
namespace {

void stageRelease(UserInstallation& installation, const QString& version)
{
    const auto partial = installation.preparePartial(version);
    ASSERT_TRUE(partial);
    QFile executable(*partial + QStringLiteral("/vellumet"));
    ASSERT_TRUE(executable.open(QIODevice::WriteOnly));
    executable.write(version.toUtf8());
}

// What the launcher starts: current/vellumet, through the installation's launcher script.
QString readLauncher(const UserInstallation& installation)
{
    if (QFileInfo(installation.launcherLink()).symLinkTarget() != installation.launcherScript())
        return {};
    QFile file(installation.currentExecutable());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST(UserInstallationTest, ActivatingSwapsCurrentKeepsThePreviousAndTheLauncherFollows)
{
    QTemporaryDir home;
    UserInstallation installation(home.path());
    stageRelease(installation, QStringLiteral("0.1.0"));
    ASSERT_TRUE(installation.activate(QStringLiteral("0.1.0")));
    installation.confirmReady(QStringLiteral("0.1.0"));
    EXPECT_EQ(installation.currentVersion(), QStringLiteral("0.1.0"));
    EXPECT_EQ(readLauncher(installation), QStringLiteral("0.1.0"));

    stageRelease(installation, QStringLiteral("0.2.0"));
    EXPECT_EQ(readLauncher(installation), QStringLiteral("0.1.0")) << "staging changes nothing that runs";
    ASSERT_TRUE(installation.activate(QStringLiteral("0.2.0")));
    EXPECT_EQ(installation.currentVersion(), QStringLiteral("0.2.0"));
    EXPECT_EQ(installation.previousVersion(), QStringLiteral("0.1.0"));
    EXPECT_EQ(readLauncher(installation), QStringLiteral("0.2.0"));
    EXPECT_TRUE(QFileInfo(installation.versionFolder(QStringLiteral("0.1.0")) + QStringLiteral("/vellumet")).isFile());
    EXPECT_FALSE(QFileInfo::exists(installation.partialFolder(QStringLiteral("0.2.0"))));
    EXPECT_FALSE(QFileInfo::exists(installation.root() + QStringLiteral("/current.new")));
    EXPECT_TRUE(installation.contains(installation.currentExecutable()));
    EXPECT_FALSE(installation.contains(home.filePath(QStringLiteral("elsewhere"))));
}

TEST(UserInstallationTest, ANewVersionThatTwiceFailsToReachReadyIsSwappedBack)
{
    QTemporaryDir home;
    UserInstallation installation(home.path());
    stageRelease(installation, QStringLiteral("0.1.0"));
    ASSERT_TRUE(installation.activate(QStringLiteral("0.1.0")));
    installation.confirmReady(QStringLiteral("0.1.0"));
    stageRelease(installation, QStringLiteral("0.2.0"));
    ASSERT_TRUE(installation.activate(QStringLiteral("0.2.0")));

    EXPECT_EQ(installation.noteStart(QStringLiteral("0.2.0")), std::nullopt) << "first start";
    EXPECT_EQ(installation.noteStart(QStringLiteral("0.2.0")), std::nullopt) << "second start";
    const auto fallback = installation.noteStart(QStringLiteral("0.2.0"));
    ASSERT_TRUE(fallback) << "the third start runs the previous version";
    EXPECT_EQ(*fallback, installation.currentExecutable());
    EXPECT_EQ(installation.currentVersion(), QStringLiteral("0.1.0"));
    EXPECT_EQ(readLauncher(installation), QStringLiteral("0.1.0"));
    EXPECT_EQ(installation.noteStart(QStringLiteral("0.1.0")), std::nullopt) << "the old version is not counted";
}

TEST(UserInstallationTest, ANewVersionThatReachesReadyStays)
{
    QTemporaryDir home;
    UserInstallation installation(home.path());
    for (const char* version : {"0.1.0", "0.2.0"}) {
        stageRelease(installation, QString::fromLatin1(version));
        ASSERT_TRUE(installation.activate(QString::fromLatin1(version)));
    }
    EXPECT_EQ(installation.noteStart(QStringLiteral("0.2.0")), std::nullopt);
    installation.confirmReady(QStringLiteral("0.2.0"));
    for (int start = 0; start < 4; ++start)
        EXPECT_EQ(installation.noteStart(QStringLiteral("0.2.0")), std::nullopt);
    EXPECT_EQ(installation.currentVersion(), QStringLiteral("0.2.0"));
}

TEST(UserInstallationTest, VersionNamesThatAreNotPlainAreRefused)
{
    QTemporaryDir home;
    UserInstallation installation(home.path());
    for (const char* version : {"../x", "a/b", "", ".hidden", "current/.."})
        EXPECT_FALSE(installation.preparePartial(QString::fromLatin1(version))) << version;
}

} // namespace
} // namespace vl::test
