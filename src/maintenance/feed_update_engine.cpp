#include "maintenance/feed_update_engine.h"

#include "maintenance/crash_envelope.h"
#include "maintenance/release_version.h"
#include "maintenance/update_archive.h"
#include "maintenance/update_window.h"
#include "maintenance/user_installation.h"
#include "platform/network/network_engine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTimer>

#include <unistd.h>

namespace vl::maintenance {

namespace {

constexpr int dayMilliseconds = 24 * 60 * 60 * 1000;
const QString automaticChecksKey = QStringLiteral("automaticallyChecks");
const QString skippedVersionKey = QStringLiteral("skippedVersion");

QJsonObject readSettings(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

void writeSettings(const QString& path, const QJsonObject& object)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QJsonDocument(object).toJson());
        file.commit();
    }
}

UpdateEngineError cycleError(int code, const QString& description)
{
    return UpdateEngineError{code, std::nullopt, {}, description};
}

// The feed and the releases: redirects followed (five at most), never down to plain http.
platform::HttpRequest feedRequest(const QUrl& url)
{
    platform::HttpRequest request;
    request.url = url;
    request.redirects = platform::HttpRedirects::noLessSafe;
    request.maximumRedirects = 5;
    return request;
}

} // namespace

FeedUpdateEngine::Settings FeedUpdateEngine::Settings::live(const QString& runningVersion, const QByteArray& publicKey)
{
    Settings settings;
    settings.runningVersion = runningVersion;
    settings.publicKey = publicKey;
    settings.home = QDir::homePath();
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (cache.isEmpty())
        cache = settings.home + QStringLiteral("/.cache");
    settings.downloadFolder = cache + QStringLiteral("/Vellumet/updates");
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty())
        config = settings.home + QStringLiteral("/.config");
    settings.settingsFile = config + QStringLiteral("/Vellumet/updates.json");
    settings.host = {runningVersion, osReleaseVersionId(), QSysInfo::currentCpuArchitecture()};
    settings.quit = [] { QCoreApplication::quit(); };
    return settings;
}

FeedUpdateEngine::FeedUpdateEngine(UpdateEngineDelegate& delegate, Settings settings)
    : m_delegate(delegate)
    , m_settings(std::move(settings))
{
}

FeedUpdateEngine::~FeedUpdateEngine()
{
    delete m_window;
}

UpdateWindow* FeedUpdateEngine::window() const
{
    return m_window;
}

void FeedUpdateEngine::start()
{
    if (m_started)
        return;
    m_started = true;
    // The network module opens at the first check.
    m_network = platform::makeHttpSession({.transferTimeout = std::chrono::minutes(2)});
    m_daily = new QTimer(this);
    m_daily->setInterval(dayMilliseconds);
    connect(m_daily, &QTimer::timeout, this, [this] {
        if (automaticallyChecks())
            check(false);
    });
    m_daily->start();
}

bool FeedUpdateEngine::automaticallyChecks() const
{
    return readSettings(m_settings.settingsFile).value(automaticChecksKey).toBool(true);
}

void FeedUpdateEngine::setAutomaticallyChecks(bool on)
{
    QJsonObject object = readSettings(m_settings.settingsFile);
    object.insert(automaticChecksKey, on);
    writeSettings(m_settings.settingsFile, object);
}

QString FeedUpdateEngine::skippedVersion() const
{
    return readSettings(m_settings.settingsFile).value(skippedVersionKey).toString();
}

void FeedUpdateEngine::setSkippedVersion(const QString& version)
{
    QJsonObject object = readSettings(m_settings.settingsFile);
    object.insert(skippedVersionKey, version);
    writeSettings(m_settings.settingsFile, object);
}

void FeedUpdateEngine::showWindow(const std::function<void(UpdateWindow&)>& fill)
{
    if (!m_window)
        m_window = new UpdateWindow;
    fill(*m_window);
    if (m_settings.showsWindows) {
        m_window->show();
        m_window->raise();
        m_window->activateWindow();
    }
}

void FeedUpdateEngine::check(bool userInitiated)
{
    if (!m_started || m_busy)
        return;
    m_installWhenReady = false;
    m_busy = true;
    m_userCheck = userInitiated;
    platform::HttpReply* reply = m_network->send(feedRequest(m_delegate.feedURL()));
    connect(reply, &platform::HttpReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > UpdateFeed::maximumSize)
            reply->abort();
    });
    connect(reply, &platform::HttpReply::finished, this, [this, reply, userInitiated] { feedArrived(reply, userInitiated); });
}

void FeedUpdateEngine::finishCycle(const std::optional<UpdateEngineError>& error)
{
    m_busy = false;
    m_delegate.didFinishUpdateCycle(error);
}

void FeedUpdateEngine::feedArrived(platform::HttpReply* reply, bool userInitiated)
{
    reply->deleteLater();
    const QByteArray body = reply->read(UpdateFeed::maximumSize + 1);
    const auto feed = reply->failure() == platform::HttpReply::Failure::none ? UpdateFeed::parse(body) : std::nullopt;
    if (!feed) {
        const auto error = cycleError(UpdateEngineError::downloadFailedCode, reply->failureText());
        m_delegate.didAbortWithError(error);
        if (userInitiated)
            showWindow([](UpdateWindow& window) { window.showFailure(QStringLiteral("The update check failed. Try again.")); });
        finishCycle(error);
        return;
    }
    const QString skipped = skippedVersion();
    // What this installation already holds is not fetched again: a version swapped in and
    // waiting for a restart, or one that was swapped back for failing to start.
    const UserInstallation installation(m_settings.home);
    UpdateFeed::Host host = m_settings.host;
    if (const auto current = installation.currentVersion(); current && *current != m_settings.runningVersion)
        host.installedVersion = current;
    host.refusedVersions = installation.rolledBackVersions();
    const auto choice = feed->choose(host, userInitiated || skipped.isEmpty() ? std::nullopt
                                                                                          : std::optional(skipped));
    if (!choice.item) {
        m_delegate.didNotFindUpdate(*choice.noUpdate);
        if (userInitiated) {
            const int reason = choice.noUpdate->noUpdateReason.value_or(0);
            if (reason == NoUpdateReason::onLatestVersion || reason == NoUpdateReason::onNewerThanLatestVersion) {
                showWindow([this](UpdateWindow& window) { window.showUpToDate(m_settings.runningVersion); });
            } else {
                const QString message = reason == NoUpdateReason::systemIsTooOld
                    ? QStringLiteral("This update requires a newer version of your system")
                    : reason == NoUpdateReason::systemIsTooNew
                    ? QStringLiteral("This update does not support this version of your system")
                    : QStringLiteral("This update requires a computer with an %1 processor")
                          .arg(choice.noUpdate->requiredArchitecture);
                showWindow([message](UpdateWindow& window) { window.showFailure(message); });
            }
        }
        finishCycle(std::nullopt);
        return;
    }
    const UpdateItem item = *choice.item;
    m_delegate.didFindValidUpdate(item);
    if (userInitiated) {
        showWindow([this, item](UpdateWindow& window) {
            window.showAvailable(item, m_settings.runningVersion);
            window.onSkip = [this, item] {
                setSkippedVersion(item.version);
                m_delegate.userMadeChoice(skipVersionChoice, item);
            };
            window.onInstall = [this] {
                // Installs at once when the download is ready, else as soon as it is.
                m_installWhenReady = true;
                if (m_held && installRequested)
                    installRequested();
            };
            window.onVersionHistory = [this, item] { m_delegate.showVersionHistory(item); };
        });
    }
    if (m_automaticallyDownloads || userInitiated)
        download(item);
    else
        finishCycle(std::nullopt);
}

void FeedUpdateEngine::download(const UpdateItem& item)
{
    m_delegate.willDownloadUpdate(item);
    QDir().mkpath(m_settings.downloadFolder);
    const QString path = m_settings.downloadFolder + QLatin1Char('/') + item.version + QStringLiteral(".download");
    auto file = std::make_shared<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_delegate.failedToDownloadUpdate(item, cycleError(UpdateEngineError::downloadFailedCode, file->errorString()));
        finishCycle(std::nullopt);
        return;
    }
    const qint64 limit = std::min(item.enclosureLength, maximumDownload);
    platform::HttpReply* reply = m_network->send(feedRequest(item.enclosureURL));
    auto received = std::make_shared<qint64>(0);
    connect(reply, &platform::HttpReply::readyRead, reply, [reply, file, received, limit] {
        const QByteArray chunk = reply->readAll();
        *received += chunk.size();
        if (*received > limit) {
            reply->abort();
            return;
        }
        file->write(chunk);
    });
    connect(reply, &platform::HttpReply::finished, this, [this, reply, item, path, file, received, limit] {
        file->write(reply->readAll());
        file->close();
        const bool oversized = *received > limit || file->size() > limit;
        if (reply->failure() != platform::HttpReply::Failure::none && !oversized) {
            reply->deleteLater();
            QFile::remove(path);
            m_delegate.failedToDownloadUpdate(item,
                                              cycleError(UpdateEngineError::downloadFailedCode, reply->failureText()));
            finishCycle(std::nullopt);
            return;
        }
        reply->deleteLater();
        checkDownload(item, path);
    });
}

void FeedUpdateEngine::failVerification(const UpdateItem& item, const QString& path, const QString& partial,
                                        const QString& why)
{
    QFile::remove(path);
    if (!partial.isEmpty())
        QDir(partial).removeRecursively();
    m_delegate.failedToDownloadUpdate(item, cycleError(UpdateEngineError::verificationFailedCode, why));
    if (m_userCheck && m_window)
        m_window->showFailure(QStringLiteral("The downloaded update failed verification and was not installed"));
    finishCycle(std::nullopt);
}

namespace {

struct PreparedUpdate {
    QString failure; // empty: unpacked and checked
    QString partial; // the folder that was unpacked into, if any
};

// Everything that reads the download: the length, the signature over every byte, the archive
// and what the release says of itself. Runs on a worker: it reads and writes up to gigabytes.
PreparedUpdate prepareDownloadedUpdate(const UpdateItem& item, const QString& path, const QString& home,
                                       const QByteArray& publicKey, const QString& runningVersion)
{
    if (QFileInfo(path).size() != item.enclosureLength)
        return {QStringLiteral("length"), {}};
    if (!verifyUpdateSignature(path, item.signature, publicKey))
        return {QStringLiteral("signature"), {}};
    const UserInstallation installation(home);
    const auto partial = installation.preparePartial(item.version);
    if (!partial)
        return {QStringLiteral("version name"), {}};
    if (extractUpdateArchive(path, *partial) != UpdateArchiveRefusal::none)
        return {QStringLiteral("archive"), *partial};
    const auto info = UpdateReleaseInfo::read(*partial);
    const auto offered = ReleaseVersion::parse(item.version);
    const auto running = ReleaseVersion::parse(runningVersion);
    const auto unpacked = info ? ReleaseVersion::parse(info->version) : std::nullopt;
    if (!info || info->version != item.version || !offered || !unpacked || !running || !(*unpacked > *running)
        || info->installation != QLatin1String("user"))
        return {QStringLiteral("release info"), *partial};
    return {{}, *partial};
}

} // namespace

void FeedUpdateEngine::checkDownload(const UpdateItem& item, const QString& path)
{
    auto* watcher = new QFutureWatcher<PreparedUpdate>(this);
    connect(watcher, &QFutureWatcher<PreparedUpdate>::finished, this, [this, watcher, item, path] {
        watcher->deleteLater();
        const PreparedUpdate prepared = watcher->result();
        if (!prepared.failure.isEmpty())
            return failVerification(item, path, prepared.partial, prepared.failure);
        QFile::remove(path);
        m_delegate.didDownloadUpdate(item);
        m_held = m_delegate.willInstallUpdateOnQuit(item, [this, item] { install(item); });
        finishCycle(std::nullopt);
        if (m_held && m_installWhenReady && installRequested)
            installRequested();
    });
    watcher->setFuture(QtConcurrent::run(prepareDownloadedUpdate, item, path, m_settings.home, m_settings.publicKey,
                                         m_settings.runningVersion));
}

void FeedUpdateEngine::install(const UpdateItem& item)
{
    UserInstallation installation(m_settings.home);
    if (!installation.activate(item.version, m_settings.runningVersion)) {
        m_delegate.didAbortWithError(cycleError(UpdateEngineError::installationFailedCode, QStringLiteral("install")));
        return;
    }
    // Through the launcher, which counts the new version's starts before any of its code runs.
    const auto relaunch = [this, executable = installation.launcherScript()] {
        UpdateRelaunch::request(executable);
        if (m_settings.quit)
            m_settings.quit();
    };
    if (!m_delegate.shouldPostponeRelaunch(item, relaunch))
        relaunch();
}

namespace {
std::optional<QString>& relaunchTarget()
{
    static std::optional<QString> target;
    return target;
}
} // namespace

void UpdateRelaunch::request(const QString& executable)
{
    relaunchTarget() = executable;
}

std::optional<QString> UpdateRelaunch::requested()
{
    return relaunchTarget();
}

void UpdateRelaunch::exec(const QString& executable, char** argv)
{
    const QByteArray path = QFile::encodeName(executable);
    std::vector<char*> arguments;
    arguments.push_back(const_cast<char*>(path.constData()));
    for (char** argument = argv + 1; argument && *argument; ++argument)
        arguments.push_back(*argument);
    arguments.push_back(nullptr);
    ::execv(path.constData(), arguments.data());
    ::_exit(127);
}

void UpdateRelaunch::execIfRequested(char** argv)
{
    if (const auto target = requested())
        exec(*target, argv);
}

} // namespace vl::maintenance
