#include "maintenance/crash_report_package.h"

#include "maintenance/crash_capture.h"
#include "maintenance/crash_event_scrubber.h"
#include "maintenance/crash_symbolizer.h"
#include "platform/network/network_engine.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QPointer>
#include <QSaveFile>
#include <QThread>
#include <QTimer>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <csignal>
#include <thread>

namespace vl::maintenance {

namespace {

QString signalName(int signal)
{
    switch (signal) {
    case SIGSEGV: return QStringLiteral("SIGSEGV");
    case SIGBUS: return QStringLiteral("SIGBUS");
    case SIGILL: return QStringLiteral("SIGILL");
    case SIGFPE: return QStringLiteral("SIGFPE");
    case SIGABRT: return QStringLiteral("SIGABRT");
    case SIGTRAP: return QStringLiteral("SIGTRAP");
    }
    return QStringLiteral("signal %1").arg(signal);
}

QString retryAfterFile(const QString& cache)
{
    return cache + QStringLiteral("/retry-after");
}

bool writeEnvelope(const QString& cache, const CrashReportEvent& event, const CrashReportsDSN& dsn, QString* written)
{
    const QString folder = cache + QStringLiteral("/envelopes");
    if (!QDir().mkpath(folder))
        return false;
    const QString name = QStringLiteral("%1-%2.envelope")
                             .arg(QDateTime::currentMSecsSinceEpoch(), 13, 10, QLatin1Char('0'))
                             .arg(QString::fromLatin1(event.eventId.toByteArray(QUuid::Id128)));
    QSaveFile file(folder + QLatin1Char('/') + name);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(makeCrashEnvelope(event, dsn));
    if (!file.commit())
        return false;
    QFile::setPermissions(folder + QLatin1Char('/') + name, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (written)
        *written = folder + QLatin1Char('/') + name;
    return true;
}

} // namespace

// Reports a main thread that has not answered for two seconds, once per hang. What the queued
// pings touch is shared with them: a ping still queued when the watchdog goes (reports switched
// off) runs against state that is still there.
class CrashHangWatchdog {
public:
    CrashHangWatchdog(QObject* mainContext, std::function<void(double seconds)> report)
        : m_context(mainContext)
        , m_report(std::move(report))
    {
        m_thread = std::thread([this] { run(); });
    }
    ~CrashHangWatchdog()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    void run()
    {
        using namespace std::chrono;
        auto lastAnswer = steady_clock::now();
        bool reported = false;
        while (!m_stop) {
            const auto answered = std::make_shared<std::atomic<bool>>(false);
            QMetaObject::invokeMethod(m_context, [answered] { *answered = true; }, Qt::QueuedConnection);
            for (int i = 0; i < 5 && !m_stop && !*answered; ++i)
                std::this_thread::sleep_for(milliseconds(100));
            if (*answered) {
                lastAnswer = steady_clock::now();
                reported = false;
                continue;
            }
            const double waited = duration<double>(steady_clock::now() - lastAnswer).count();
            if (waited >= 2.0 && !reported && !m_stop) {
                reported = true;
                m_report(waited);
            }
        }
    }

    QObject* m_context; // only the target of queued pings, never touched from this thread
    std::function<void(double)> m_report;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

CrashReportFolders CrashReportFolders::forCache(const QString& cacheFolder)
{
    return {cacheFolder, cacheFolder + QStringLiteral("/Problem reports"), cacheFolder + QStringLiteral("/records")};
}

CrashReportFolders CrashReportFolders::standard()
{
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (cache.isEmpty())
        cache = QDir::homePath() + QStringLiteral("/.cache");
    return forCache(cache + QStringLiteral("/Vellumet/crash-reports"));
}

CrashReportPackage::CrashReportPackage(QObject* parent)
    : QObject(parent)
{
}

CrashReportPackage::~CrashReportPackage()
{
    close();
}

void CrashReportPackage::start(const Options& options)
{
    close();
    m_options = options;
    m_liveContexts = std::make_shared<LiveContexts>();
    m_liveContexts->contexts = options.contexts;
    m_running = true;
    // The network module opens when the first envelope is sent.
    m_network = platform::makeHttpSession();
    QDir().mkpath(m_options.cacheFolder + QStringLiteral("/envelopes"));
    prune();
    if (options.capturesCrashes) {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        QDir().mkpath(options.records);
        QFile::setPermissions(options.records, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const CrashReportFolders folders = CrashReportFolders::forCache(options.cacheFolder);
        CrashCapture::install(options.records + QStringLiteral("/crash.record"),
                              options.records + QStringLiteral("/crash.maps"));
        (void)folders;
#endif
        const CrashReportsDSN dsn = options.dsn;
        const QString cache = options.cacheFolder;
        const QString installId = options.installId;
        const QString release = options.release;
        // The contexts as they are when the hang happens (the plugins are set after the start).
        const auto contexts = m_liveContexts;
        m_watchdog = std::make_unique<CrashHangWatchdog>(this, [dsn, cache, installId, contexts, release](double seconds) {
            CrashReportEvent event;
            event.eventId = QUuid::createUuid();
            event.level = CrashReportEvent::Level::error;
            event.timestamp = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
            event.environment = QStringLiteral("production");
            event.release = release;
            event.exceptions.push_back(CrashException{
                QStringLiteral("App Hanging"),
                QStringLiteral("The main thread did not answer for %1 s").arg(seconds, 0, 'f', 1),
                CrashMechanism{QStringLiteral("AppHang"), std::nullopt, std::nullopt, false}, std::nullopt});
            {
                const std::lock_guard lock(contexts->mutex);
                event.contexts = contexts->contexts;
            }
            scrubCrashEvent(event);
            event.user = CrashUser{installId, std::nullopt};
            writeEnvelope(cache, event, dsn, nullptr);
        });
    }
}

void CrashReportPackage::close()
{
    if (!m_running)
        return;
    m_running = false;
    m_watchdog.reset();
    if (m_options.capturesCrashes)
        CrashCapture::uninstall();
    m_network.reset();
    m_sending.clear(); // their requests ended with the session
}

void CrashReportPackage::setContext(const QString& name, const QJsonObject& value)
{
    m_options.contexts[name] = value;
    if (m_liveContexts) {
        const std::lock_guard lock(m_liveContexts->mutex);
        m_liveContexts->contexts[name] = value;
    }
}

void CrashReportPackage::capture(CrashReportEvent event)
{
    if (!m_running)
        return;
    if (event.timestamp == 0)
        event.timestamp = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    if (event.environment.isEmpty())
        event.environment = QStringLiteral("production");
    if (!event.release && !m_options.release.isEmpty())
        event.release = m_options.release;
    for (const auto& [name, value] : m_options.contexts) {
        if (!event.contexts.count(name))
            event.contexts[name] = value;
    }
    scrubCrashEvent(event);
    event.user = CrashUser{m_options.installId, std::nullopt};
    QString path;
    if (writeEnvelope(m_options.cacheFolder, event, m_options.dsn, &path)) {
        prune();
        Q_EMIT captured(path);
    }
    if (m_options.capturesCrashes)
        flush(15, {});
}

QStringList CrashReportPackage::pendingEnvelopes(const QString& cacheFolder)
{
    QStringList files;
    const QDir folder(cacheFolder + QStringLiteral("/envelopes"));
    for (const QString& name : folder.entryList({QStringLiteral("*.envelope")}, QDir::Files, QDir::Name))
        files.append(folder.filePath(name));
    return files;
}

void CrashReportPackage::prune()
{
    QStringList pending = pendingEnvelopes(m_options.cacheFolder);
    const QDateTime oldest = QDateTime::currentDateTimeUtc().addSecs(-maximumPendingAgeSeconds);
    for (auto it = pending.begin(); it != pending.end();) {
        if (QFileInfo(*it).lastModified() < oldest) {
            QFile::remove(*it);
            it = pending.erase(it);
        } else {
            ++it;
        }
    }
    while (pending.size() > maximumPending)
        QFile::remove(pending.takeFirst());
}

void CrashReportPackage::flush(int timeoutSeconds, std::function<void()> done)
{
    if (m_flushing) {
        m_waitingFlushes.emplace_back(timeoutSeconds, std::move(done));
        return;
    }
    startFlush(timeoutSeconds, std::move(done));
}

void CrashReportPackage::startFlush(int timeoutSeconds, std::function<void()> done)
{
    m_flushing = true;
    auto finished = std::make_shared<bool>(false);
    QPointer<CrashReportPackage> self(this);
    auto finish = [self, finished, done] {
        if (*finished)
            return;
        *finished = true;
        if (self) {
            self->m_flushing = false;
            if (!self->m_waitingFlushes.empty()) {
                auto [timeout, next] = std::move(self->m_waitingFlushes.front());
                self->m_waitingFlushes.erase(self->m_waitingFlushes.begin());
                self->startFlush(timeout, std::move(next));
            }
        }
        if (done)
            done();
    };
    if (!m_running) {
        QTimer::singleShot(0, this, finish);
        return;
    }
    QFile retry(retryAfterFile(m_options.cacheFolder));
    if (retry.open(QIODevice::ReadOnly)) {
        const qint64 until = retry.readAll().trimmed().toLongLong();
        if (QDateTime::currentSecsSinceEpoch() < until) {
            QTimer::singleShot(0, this, finish);
            return;
        }
        retry.close();
        retry.remove();
    }
    QTimer::singleShot(timeoutSeconds * 1000, this, finish);
    auto queue = std::make_shared<QStringList>(pendingEnvelopes(m_options.cacheFolder));
    sendNext(queue, finished, finish);
}

void CrashReportPackage::sendNext(std::shared_ptr<QStringList> queue, std::shared_ptr<bool> finished,
                                  std::function<void()> done)
{
    if (queue->isEmpty() || !m_network || *finished) {
        done();
        return;
    }
    const QString path = queue->takeFirst();
    if (m_sending.contains(path))
        return sendNext(queue, finished, done);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return sendNext(queue, finished, done);
    platform::HttpRequest request;
    request.url = m_options.dsn.envelopeURL();
    request.method = QByteArrayLiteral("POST");
    request.headers = {{"Content-Type", "application/x-sentry-envelope"},
                       {"X-Sentry-Auth", m_options.dsn.authHeader(m_options.release.section(QLatin1Char('@'), 1))}};
    request.body = file.readAll();
    request.redirects = platform::HttpRedirects::noLessSafe;
    platform::HttpReply* reply = m_network->send(request);
    m_sending.insert(path);
    connect(reply, &platform::HttpReply::finished, this, [this, reply, path, queue, finished, done] {
        reply->deleteLater();
        m_sending.remove(path);
        const int status = reply->status().value_or(0);
        if (status == 429) {
            bool ok = false;
            qint64 seconds = reply->header("Retry-After").value_or(QByteArray()).trimmed().toLongLong(&ok);
            if (!ok || seconds <= 0)
                seconds = 60;
            QSaveFile retry(retryAfterFile(m_options.cacheFolder));
            if (retry.open(QIODevice::WriteOnly)) {
                retry.write(QByteArray::number(QDateTime::currentSecsSinceEpoch() + seconds));
                retry.commit();
            }
            done(); // the rest waits for the next flush after that time
            return;
        }
        // Taken, or refused for good (another 4xx): not sent again. Network errors and 5xx stay.
        if ((status >= 200 && status < 300) || (status >= 400 && status < 500))
            QFile::remove(path);
        sendNext(queue, finished, done);
    });
}

CrashReportEvent CrashReportPackage::eventForRecord(const CrashRecord& record, const QString& mapsPath,
                                                   const Options& options)
{
    const SymbolizedCrash symbols =
        CrashSymbolizer::symbolize(record.addresses, mapsPath, CrashSymbolizer::buildSourceRoot());
    CrashReportEvent event;
    event.eventId = QUuid::createUuid();
    event.level = CrashReportEvent::Level::fatal;
    event.timestamp = record.timestamp;
    event.environment = QStringLiteral("production");
    if (!options.release.isEmpty())
        event.release = options.release;
    CrashException exception;
    if (!record.exceptionType.isEmpty()) {
        exception.type = record.exceptionType;
        exception.value = record.exceptionWhat;
        exception.mechanism = CrashMechanism{QStringLiteral("cpp_exception"), std::nullopt, std::nullopt, false};
    } else {
        exception.type = signalName(record.signal);
        exception.value = QString::fromLocal8Bit(strsignal(record.signal));
        exception.mechanism = CrashMechanism{QStringLiteral("signalhandler"), std::nullopt,
                                             QJsonObject{{QStringLiteral("signal"), record.signal}}, false};
    }
    exception.stacktrace = symbols.stacktrace;
    event.exceptions.push_back(exception);
    event.threads.push_back(CrashThread{record.threadId, true, std::nullopt});
    event.debugImages = symbols.images;
    event.contexts = options.contexts;
    event.tags[QStringLiteral("thread")] = record.onMainThread ? QStringLiteral("main") : QStringLiteral("other");
    return event;
}

void CrashReportPackage::processCrashRecord(std::function<void()> done)
{
    const QString records = m_options.records;
    const QString record = records + QStringLiteral("/crash.record");
    const QString maps = records + QStringLiteral("/crash.maps");
    const QString claimedRecord = record + QStringLiteral(".claimed");
    const QString claimedMaps = maps + QStringLiteral(".claimed");
    // A claimed record left behind crashed the symboliser last time: it is dropped.
    QFile::remove(claimedRecord);
    QFile::remove(claimedMaps);
    if (!QFileInfo::exists(record) || !QFile::rename(record, claimedRecord)) {
        QFile::remove(maps);
        if (done)
            QTimer::singleShot(0, this, done);
        return;
    }
    QFile::rename(maps, claimedMaps);
    auto future = QtConcurrent::run([options = m_options, claimedRecord, claimedMaps]() -> std::optional<CrashReportEvent> {
        const auto parsed = CrashRecord::read(claimedRecord);
        if (!parsed)
            return std::nullopt;
        return eventForRecord(*parsed, claimedMaps, options);
    });
    auto* watcher = new QFutureWatcher<std::optional<CrashReportEvent>>(this);
    connect(watcher, &QFutureWatcher<std::optional<CrashReportEvent>>::finished, this,
            [this, watcher, claimedRecord, claimedMaps, done] {
                watcher->deleteLater();
                const auto event = watcher->result();
                QFile::remove(claimedRecord);
                QFile::remove(claimedMaps); // the raw maps never leave the computer
                if (event)
                    capture(*event);
                if (done)
                    done();
            });
    watcher->setFuture(future);
}

void deleteCrashReports(const CrashReportFolders& folders)
{
    QDir(folders.records).removeRecursively();
    for (const QString& path : CrashReportPackage::pendingEnvelopes(folders.cache))
        QFile::remove(path);
}

} // namespace vl::maintenance
