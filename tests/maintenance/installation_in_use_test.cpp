// A per-user installation never touches a version that is in use: installing again the version
// "current" names, the running one or the one a rollback returns to leaves its folder as it was,
// even when the installing process is killed midway. A version that cannot even reach its own
// code is counted by the launcher, swapped back, and never offered again; what is installed and
// waits for a restart is not fetched again. The checks of a download run off the main thread.
#include "maintenance/feed_update_engine.h"
#include "maintenance/update_feed.h"
#include "maintenance/user_installation.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <sodium.h>

#include <csignal>
#include <map>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vl::test {
namespace installation_in_use {

using maintenance::UpdateFeed;
using maintenance::UpdateItem;
using maintenance::UserInstallation;

constexpr int inUseFileCount = 2002;

// A release folder of many files, as a real one has, so that a removal takes a while.
void stageManyFiles(UserInstallation& installation, const QString& version)
{
    const auto partial = installation.preparePartial(version);
    ASSERT_TRUE(partial);
    for (int i = 0; i < inUseFileCount; ++i) {
        QFile file(*partial + QStringLiteral("/part-%1").arg(i, 4, 10, QLatin1Char('0')));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(version.toUtf8());
    }
    QFile executable(*partial + QStringLiteral("/vellumet"));
    ASSERT_TRUE(executable.open(QIODevice::WriteOnly));
    executable.write("#!/bin/sh\necho " + version.toUtf8() + "\n");
    executable.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Each file of the folder with its inode: the same names on the same inodes mean untouched.
std::map<QString, ino_t> inodesOf(const QString& folder)
{
    std::map<QString, ino_t> inodes;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot)) {
        struct stat status {};
        if (::lstat(QFile::encodeName(folder + QLatin1Char('/') + name).constData(), &status) == 0)
            inodes[name] = status.st_ino;
    }
    struct stat status {};
    if (::lstat(QFile::encodeName(folder).constData(), &status) == 0)
        inodes[QStringLiteral(".")] = status.st_ino;
    return inodes;
}

// The entries of `before` that are gone or on another inode now.
int changedEntries(const std::map<QString, ino_t>& before, const QString& folder)
{
    const auto now = inodesOf(folder);
    int changed = 0;
    for (const auto& [name, inode] : before) {
        const auto found = now.find(name);
        changed += found == now.end() || found->second != inode ? 1 : 0;
    }
    return changed + int(now.size() > before.size() ? now.size() - before.size() : 0);
}

TEST(InstallationInUseTest, InstallingAVersionInUseLeavesItsFolderWholeEvenWhenKilled)
{
    struct Case {
        const char* name;
        QStringList installed;        // activated in this order; all but the last confirmed
        QString running;
        QString target;               // installed again
    };
    const Case cases[] = {
        {"the running version, current", {QStringLiteral("0.1.0")}, QStringLiteral("0.1.0"), QStringLiteral("0.1.0")},
        {"installed, waiting for a restart", {QStringLiteral("0.1.0"), QStringLiteral("0.2.0")}, QStringLiteral("0.1.0"),
         QStringLiteral("0.2.0")},
        {"the running version, no longer current", {QStringLiteral("0.1.0"), QStringLiteral("0.2.0")},
         QStringLiteral("0.1.0"), QStringLiteral("0.1.0")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        UserInstallation installation(home.path());
        for (const QString& version : c.installed) {
            stageManyFiles(installation, version);
            ASSERT_TRUE(installation.activate(version));
            if (version != c.installed.last())
                installation.confirmReady(version);
        }
        const auto currentBefore = installation.currentVersion();
        const QString folder = installation.versionFolder(c.target);
        const auto before = inodesOf(folder);
        ASSERT_EQ(before.size(), size_t(inUseFileCount + 2));

        // Another process downloads the same version again and installs it; it is killed the
        // moment anything in the folder in use changes (or ends on its own).
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            UserInstallation again(home.path());
            const auto partial = again.preparePartial(c.target);
            for (int i = 0; partial && i < inUseFileCount; ++i) {
                QFile file(*partial + QStringLiteral("/part-%1").arg(i, 4, 10, QLatin1Char('0')));
                if (file.open(QIODevice::WriteOnly))
                    file.write("again");
            }
            ::_exit(again.activate(c.target, c.running) ? 0 : 1);
        }
        int status = 0;
        bool killed = false;
        QElapsedTimer waited;
        waited.start();
        while (::waitpid(child, &status, WNOHANG) == 0) {
            if (!killed && changedEntries(before, folder) > 0) {
                ::kill(child, SIGKILL);
                killed = true;
            }
            ASSERT_LT(waited.elapsed(), 120000) << "the installing process never ended";
        }
        EXPECT_FALSE(killed) << "the folder in use changed while the install ran";
        EXPECT_EQ(changedEntries(before, folder), 0) << "of " << before.size();
        EXPECT_EQ(installation.currentVersion(), currentBefore);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "the install is refused";
        EXPECT_FALSE(QFileInfo::exists(installation.versionFolder(c.target) + QStringLiteral(".stale")));
    }
}

UpdateItem inUseItem(const QString& version)
{
    UpdateItem item;
    item.version = version;
    item.enclosureURL = QUrl(QStringLiteral("https://localhost/vellumet-%1.tar.gz").arg(version));
    item.enclosureLength = 1;
    item.signature = QByteArray(64, 's');
    return item;
}

TEST(InstallationInUseTest, WhatIsInstalledOrSwappedBackIsNotOfferedAgain)
{
    struct Case {
        const char* name;
        QStringList listed;
        std::optional<QString> installed;
        QStringList refused;
        std::optional<QString> offered;
    };
    const QString v2 = QStringLiteral("0.2.0");
    const QString v3 = QStringLiteral("0.3.0");
    const Case cases[] = {
        {"newer than the running one", {v2}, std::nullopt, {}, v2},
        {"installed, waiting for a restart", {v2}, v2, {}, std::nullopt},
        {"newer than the installed one", {v2, v3}, v2, {}, v3},
        {"swapped back", {v2}, std::nullopt, {v2}, std::nullopt},
        {"the newest swapped back, an older one stands", {v2, v3}, std::nullopt, {v3}, v2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateFeed feed;
        for (const QString& version : c.listed)
            feed.items.push_back(inUseItem(version));
        UpdateFeed::Host host{QStringLiteral("0.1.0"), QStringLiteral("12"), QSysInfo::currentCpuArchitecture()};
        host.installedVersion = c.installed;
        host.refusedVersions = c.refused;
        const auto choice = feed.choose(host);
        EXPECT_EQ(choice.item ? std::optional(choice.item->version) : std::nullopt, c.offered);
    }
}

void stageInUseScript(UserInstallation& installation, const QString& version, const QByteArray& script)
{
    const auto partial = installation.preparePartial(version);
    ASSERT_TRUE(partial);
    QFile executable(*partial + QStringLiteral("/vellumet"));
    ASSERT_TRUE(executable.open(QIODevice::WriteOnly));
    executable.write(script);
    executable.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST(InstallationInUseTest, AVersionThatFailsBeforeItsCodeRunsIsSwappedBackAndRemembered)
{
    QTemporaryDir home;
    UserInstallation installation(home.path());
    stageInUseScript(installation, QStringLiteral("0.1.0"), "#!/bin/sh\necho \"0.1.0 counted=$VL_LAUNCHER_COUNTED_START\"\n");
    ASSERT_TRUE(installation.activate(QStringLiteral("0.1.0")));
    installation.confirmReady(QStringLiteral("0.1.0"));
    // As a missing library does: the loader gives up before any code of the version runs.
    stageInUseScript(installation, QStringLiteral("0.2.0"),
                "#!/bin/sh\necho 'vellumet: error while loading shared libraries: libgone.so.1' >&2\nexit 127\n");
    ASSERT_TRUE(installation.activate(QStringLiteral("0.2.0"), QStringLiteral("0.1.0")));

    const auto start = [&] {
        QProcess process;
        process.start(installation.launcherLink(), {});
        EXPECT_TRUE(process.waitForFinished(30000));
        return std::pair{process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()).trimmed()};
    };
    EXPECT_EQ(start().first, 127) << "first start";
    EXPECT_EQ(start().first, 127) << "second start";
    EXPECT_EQ(start(), (std::pair{0, QStringLiteral("0.1.0 counted=1")})) << "the third start runs the previous version";
    EXPECT_EQ(installation.currentVersion(), QStringLiteral("0.1.0"));
    EXPECT_EQ(installation.rolledBackVersions(), QStringList{QStringLiteral("0.2.0")});
    EXPECT_EQ(installation.pendingVersion(), std::nullopt);
    EXPECT_EQ(start(), (std::pair{0, QStringLiteral("0.1.0 counted=1")})) << "and stays";

    UpdateFeed feed;
    feed.items.push_back(inUseItem(QStringLiteral("0.2.0")));
    UpdateFeed::Host host{QStringLiteral("0.1.0"), QStringLiteral("12"), QSysInfo::currentCpuArchitecture()};
    host.refusedVersions = installation.rolledBackVersions();
    EXPECT_FALSE(feed.choose(host).item) << "the version swapped back is not offered again";
}

class CheckRecordingDelegate final : public maintenance::UpdateEngineDelegate {
public:
    QUrl feedURL() override { return {}; }
    void didFindValidUpdate(const UpdateItem&) override {}
    void willDownloadUpdate(const UpdateItem&) override {}
    void didDownloadUpdate(const UpdateItem&) override { ++downloaded; }
    void failedToDownloadUpdate(const UpdateItem&, const maintenance::UpdateEngineError& error) override
    {
        failure = error;
    }
    bool willInstallUpdateOnQuit(const UpdateItem&, std::function<void()>) override { return false; }
    bool shouldPostponeRelaunch(const UpdateItem&, std::function<void()>) override { return false; }
    void didNotFindUpdate(const maintenance::UpdateEngineError&) override {}
    void didAbortWithError(const maintenance::UpdateEngineError&) override {}
    void userMadeChoice(int, const UpdateItem&) override {}
    void didFinishUpdateCycle(const std::optional<maintenance::UpdateEngineError>&) override {}
    bool shouldPresentScheduledUpdate(const UpdateItem&, bool) override { return false; }
    void showVersionHistory(const UpdateItem&) override {}

    std::optional<maintenance::UpdateEngineError> failure;
    int downloaded = 0;
};

TEST(InstallationInUseTest, ALargeDownloadIsCheckedWhileTheMainThreadStaysResponsive)
{
    QTemporaryDir home;
    const qint64 size = maintenance::FeedUpdateEngine::maximumDownload;
    const QString path = home.filePath(QStringLiteral("0.2.0.download"));
    {
        // Sparse: the whole length is read and hashed, little of it takes room on the disk.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(size));
    }
    // A real key and a well-formed signature of other bytes: the whole file is hashed before the
    // signature is found wrong.
    ASSERT_GE(sodium_init(), 0);
    QByteArray publicKey(crypto_sign_PUBLICKEYBYTES, 0);
    QByteArray secretKey(crypto_sign_SECRETKEYBYTES, 0);
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(publicKey.data()),
                        reinterpret_cast<unsigned char*>(secretKey.data()));
    QByteArray signature(crypto_sign_BYTES, 0);
    const QByteArray other = "another release";
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(other.constData()), size_t(other.size()),
                         reinterpret_cast<const unsigned char*>(secretKey.constData()));
    CheckRecordingDelegate delegate;
    maintenance::FeedUpdateEngine::Settings settings;
    settings.runningVersion = QStringLiteral("0.1.0");
    settings.publicKey = publicKey;
    settings.home = home.path();
    settings.downloadFolder = home.path();
    settings.settingsFile = home.filePath(QStringLiteral("updates.json"));
    settings.showsWindows = false;
    maintenance::FeedUpdateEngine engine(delegate, settings);
    UpdateItem item = inUseItem(QStringLiteral("0.2.0"));
    item.enclosureLength = size;
    item.signature = signature;

    qint64 longestStall = 0;
    QElapsedTimer sinceLastTurn;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestStall = std::max(longestStall, sinceLastTurn.restart());
    });
    ticker.start();
    sinceLastTurn.start();
    QElapsedTimer checking;
    checking.start();
    engine.checkDownload(item, path);
    EXPECT_TRUE(QTest::qWaitFor([&] { return delegate.failure.has_value(); }, 120000));
    longestStall = std::max(longestStall, sinceLastTurn.elapsed());
    const qint64 checked = checking.elapsed();
    ASSERT_TRUE(delegate.failure);
    EXPECT_EQ(delegate.failure->code, maintenance::UpdateEngineError::verificationFailedCode);
    EXPECT_EQ(delegate.failure->description, QStringLiteral("signature"));
    EXPECT_EQ(delegate.downloaded, 0);
    EXPECT_FALSE(QFileInfo::exists(path)) << "the refused download is removed";
    // Hashed on the main thread, the loop would stand still for the whole check (seconds); a
    // loaded machine holds it back now and then, never for a quarter of the check.
    EXPECT_LT(longestStall, checked / 4) << "the main thread stalled " << longestStall << " ms of " << checked;
}

} // namespace installation_in_use
} // namespace vl::test
