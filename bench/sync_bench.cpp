// Sync passes over a library of 5,000 snippets of 1 KiB and the keyed collections (settings and
// shortcuts): on the cloud in memory (first pass, unchanged pass, and how far the pass raises the
// peak memory), and on a real pouchdb-server (the upload of the 5,000, and what an unchanged pass
// sends and receives, counted at a proxy in front of the server); the sync passphrase's key
// derivation at the production limits.
#include "bench_application.h"
#include "capabilities/snippets/store/snippet_store.h"
#include "capabilities/snippets/sync/snippets_sync_collection.h"
#include "core/capability_fixture.h"
#include "platform/secrets/secret_store.h"
#include "platform/user_defaults.h"
#include "shortcuts/shortcut_bindings.h"
#include "sync/couch/couch_record_mapping.h"
#include "sync/couch/couch_sync_cloud.h"
#include "sync/couch/sync_content_cipher.h"
#include "sync/fixtures/await_task.h"
#include "sync/fixtures/counting_proxy.h"
#include "sync/fixtures/fake_sync_cloud.h"
#include "sync/settings_sync_collection.h"
#include "sync/shortcuts_sync_collection.h"
#include "sync/sync_engine.h"
#include "sync/sync_store.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <memory>

using namespace vl::sync;

namespace {

constexpr int kSnippets = 5000;

// ---- the peak memory of a stretch of work -------------------------------------------------------

qint64 procStatusKiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key(field);
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// The peak resident size from start() on, less the resident size at start(): what the work in
// between held at its height, the data already made before start() not counted.
class PeakGrowth {
public:
    void start()
    {
        malloc_trim(0);
        QFile refs(QStringLiteral("/proc/self/clear_refs"));
        m_resets = refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
        refs.close();
        m_base = procStatusKiB("VmRSS:");
    }
    // MiB; negative when the system does not let the peak be reset.
    double mebibytes() const
    {
        if (!m_resets || m_base < 0)
            return -1;
        return double(procStatusKiB("VmHWM:") - m_base) / 1024.0;
    }

private:
    qint64 m_base = -1;
    bool m_resets = false;
};

// ---- one computer's sync ----------------------------------------------------------------------

class QuietDecodeReporter final : public vl::shortcuts::ShortcutDecodeReporting {
public:
    void report(vl::shortcuts::ShortcutDecodeStage, vl::shortcuts::ShortcutDecodeCategory) override {}
};

std::vector<vl::snippets::Snippet> snippetLibrary(int count)
{
    std::vector<vl::snippets::Snippet> library;
    library.reserve(count);
    const QDateTime made = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    for (int i = 0; i < count; ++i) {
        vl::snippets::Snippet snippet;
        snippet.id = QUuid::createUuid();
        snippet.name = QStringLiteral("Snippet %1").arg(i);
        snippet.keyword = QStringLiteral(";kw%1").arg(i);
        // 1 KiB of text, different for every snippet.
        snippet.text = QStringLiteral("%1 ").arg(i).leftJustified(1024, QChar(u'a' + i % 26));
        snippet.createdAt = made;
        snippet.updatedAt = made;
        library.push_back(std::move(snippet));
    }
    return library;
}

// The settings, shortcuts and snippets collections as the application makes them, over a folder
// of their own, and an engine over the given cloud.
struct SyncingComputer {
    SyncingComputer(std::shared_ptr<SyncCloud> cloud, int snippetCount)
    {
        static const bool catalogue = [] {
            vl::test::registerFixtureCatalog();
            return true;
        }();
        (void)catalogue;
        defaults = std::make_unique<vl::platform::UserDefaults>(folder.filePath(QStringLiteral("app.json")));
        defaults->set(QStringLiteral("enabledCapabilities"),
                      vl::platform::DefaultsValue(QStringList{QStringLiteral("snippets"), QStringLiteral("timer")}));
        bindings = std::make_unique<vl::shortcuts::ShortcutBindings>(*defaults, vl::core::PluginCompatibility{15}, reporter);
        settings = std::make_unique<SettingsSyncCollection>(*defaults, vl::test::fixtureDescriptors(), 15, [] {});
        shortcuts = std::make_unique<ShortcutsSyncCollection>(*bindings);

        vl::foundation::JSONFileStoreConfiguration file;
        file.path = folder.filePath(QStringLiteral("snippets/snippets.json"));
        file.name = QStringLiteral("snippets");
        file.copiesFolder = folder.filePath(QStringLiteral("copies"));
        file.recovery = vl::foundation::JSONFileRecovery::keepACopy;
        vl::snippets::SnippetStore::Environment environment;
        environment.file = std::make_unique<vl::snippets::SnippetsFile>(file);
        environment.secrets = std::make_shared<vl::snippets::InMemorySnippetSecretStore>();
        environment.journalDefaults = defaults.get();
        library = std::make_unique<vl::snippets::SnippetStore>(std::move(environment));
        library->save(snippetLibrary(snippetCount));
        vl::snippets::SnippetsSyncCollection::Environment syncing;
        syncing.store = library.get();
        snippets = std::make_unique<vl::snippets::SnippetsSyncCollection>(std::move(syncing));

        SyncEngine::Parts parts;
        parts.cloud = std::move(cloud);
        parts.store = std::make_shared<SyncStore>(*defaults);
        parts.collections = {settings.get(), shortcuts.get(), snippets.get()};
        parts.deviceName = []() -> QCoro::Task<QString> { co_return QStringLiteral("Bench"); };
        parts.build = QStringLiteral("1");
        engine = std::make_unique<SyncEngine>(std::move(parts));
    }

    // One pass as the service runs it; answers an empty text, or why it failed.
    QString pass()
    {
        try {
            vl::test::awaitTask(engine->run(false));
        } catch (const SyncFailure& failure) {
            return QStringLiteral("the pass failed: ") + failure.category();
        }
        return {};
    }

    QTemporaryDir folder;
    std::unique_ptr<vl::platform::UserDefaults> defaults;
    QuietDecodeReporter reporter;
    std::unique_ptr<vl::shortcuts::ShortcutBindings> bindings;
    std::unique_ptr<SettingsSyncCollection> settings;
    std::unique_ptr<ShortcutsSyncCollection> shortcuts;
    std::unique_ptr<vl::snippets::SnippetStore> library;
    std::unique_ptr<vl::snippets::SnippetsSyncCollection> snippets;
    std::unique_ptr<SyncEngine> engine;
};

// ---- on the cloud in memory -------------------------------------------------------------------

void BM_FirstPass5000(benchmark::State& state)
{
    double peak = 0;
    size_t records = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto cloud = std::make_shared<vl::test::FakeSyncCloud>();
        cloud->zoneExists = true;
        auto computer = std::make_unique<SyncingComputer>(cloud, kSnippets);
        PeakGrowth growth;
        growth.start();
        state.ResumeTiming();
        const QString failed = computer->pass();
        state.PauseTiming();
        peak = std::max(peak, growth.mebibytes());
        records = cloud->records.size();
        if (!failed.isEmpty())
            state.SkipWithError(failed.toStdString().c_str());
        computer.reset();
        cloud.reset();
        state.ResumeTiming();
    }
    if (records < size_t(kSnippets))
        state.SkipWithError("the first pass did not send every snippet");
    state.counters["records"] = double(records);
    state.counters["peak_growth_MiB"] = peak;
}
BENCHMARK(BM_FirstPass5000)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3)->ReportAggregatesOnly(true);

void BM_UnchangedPass5000(benchmark::State& state)
{
    auto cloud = std::make_shared<vl::test::FakeSyncCloud>();
    cloud->zoneExists = true;
    SyncingComputer computer(cloud, kSnippets);
    if (const QString failed = computer.pass(); !failed.isEmpty()) {
        state.SkipWithError(failed.toStdString().c_str());
        return;
    }
    const int sends = cloud->sendCount;
    PeakGrowth growth;
    growth.start();
    for (auto _ : state)
        computer.pass();
    state.counters["peak_growth_MiB"] = growth.mebibytes();
    if (cloud->sendCount != sends)
        state.SkipWithError("an unchanged pass sent something");
}
BENCHMARK(BM_UnchangedPass5000)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

// ---- on pouchdb-server ------------------------------------------------------------------------

const QString kServerUser = QStringLiteral("bench");
const QString kServerPassword = QStringLiteral("bench password");

int plainRequest(const QUrl& url, const QByteArray& method, const QByteArray& body, bool authorised)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    if (authorised)
        request.setRawHeader("Authorization", "Basic " + (kServerUser + u':' + kServerPassword).toUtf8().toBase64());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setTransferTimeout(10000);
    QNetworkReply* reply = body.isEmpty() ? manager.sendCustomRequest(request, method)
                                          : manager.sendCustomRequest(request, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    return status;
}

// The pinned pouchdb-server (scripts/bench installs it into the build folder), in memory on
// 127.0.0.1 in a fresh folder, with one admin.
class BenchSyncServer {
public:
    ~BenchSyncServer()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000))
                m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // Empty when it runs; otherwise why not.
    QString start()
    {
        const QString program = QStringLiteral(VL_SYNC_SERVER_DIR "/node_modules/pouchdb-server/bin/pouchdb-server");
        if (!QFileInfo::exists(program))
            return QStringLiteral("pouchdb-server is not installed in " VL_SYNC_SERVER_DIR " (scripts/bench installs it)");
        {
            QTcpServer probe;
            if (!probe.listen(QHostAddress::LocalHost, 0))
                return QStringLiteral("no free port");
            m_port = probe.serverPort();
        }
        m_process.setWorkingDirectory(m_folder.path());
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.setStandardOutputFile(m_folder.filePath(QStringLiteral("server.log")));
        m_process.start(QStringLiteral("node"), {program, QStringLiteral("--in-memory"), QStringLiteral("--host"),
                                                 QStringLiteral("127.0.0.1"), QStringLiteral("--port"), QString::number(m_port)});
        if (!m_process.waitForStarted(10000))
            return QStringLiteral("node did not start");
        QElapsedTimer waited;
        waited.start();
        while (plainRequest(address(), "GET", {}, false) == 0) {
            if (m_process.state() != QProcess::Running || waited.elapsed() > 30000)
                return QStringLiteral("pouchdb-server did not answer");
            QEventLoop pause;
            QTimer::singleShot(100, &pause, &QEventLoop::quit);
            pause.exec();
        }
        const int admin = plainRequest(address().resolved(QUrl(QStringLiteral("_config/admins/") + kServerUser)), "PUT",
                                       '"' + kServerPassword.toUtf8() + '"', false);
        if (admin != 200)
            return QStringLiteral("could not make the admin (status %1)").arg(admin);
        return {};
    }

    QUrl address() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_port)); }
    quint16 port() const { return m_port; }

private:
    QTemporaryDir m_folder;
    QProcess m_process;
    quint16 m_port = 0;
};

BenchSyncServer* benchServer(QString* error)
{
    static BenchSyncServer* server = nullptr;
    static QString startError;
    if (!server) {
        server = new BenchSyncServer;
        startError = server->start();
    }
    *error = startError;
    return server;
}

// A computer signed in to the server (through `address`, the server's or a proxy's) with a
// database of its own, whose zone exists.
struct ServerComputer {
    ServerComputer(const QUrl& address, QString name, int snippetCount) : database(std::move(name))
    {
        CouchSyncCloud::Options options;
        options.defaults = &cloudDefaults;
        options.secrets = &secrets;
        options.limits = SyncContentCipher::Limits::minimum();
        options.database = database;
        cloud = std::make_shared<CouchSyncCloud>(options);
        computer = std::make_unique<SyncingComputer>(cloud, snippetCount);
        const auto signedIn = vl::test::awaitTask(
            cloud->signIn(address.toString(), kServerUser, kServerPassword, QStringLiteral("bench passphrase")));
        if (signedIn != CouchSyncCloud::SignInResult::signedIn) {
            error = QStringLiteral("could not sign in");
            return;
        }
        try {
            vl::test::awaitTask(cloud->createZone());
        } catch (const SyncFailure& failure) {
            error = QStringLiteral("could not make the zone: ") + failure.category();
            return;
        }
        // The service reads the account before every pass; after the first read it is cached.
        if (!vl::test::awaitTask(cloud->account()).isAvailable())
            error = QStringLiteral("the account is not available");
    }

    QString database;
    QTemporaryDir folder;
    vl::platform::UserDefaults cloudDefaults{folder.filePath(QStringLiteral("cloud.json"))};
    vl::platform::SimulatedSecretStore secrets;
    std::shared_ptr<CouchSyncCloud> cloud;
    std::unique_ptr<SyncingComputer> computer;
    QString error;
};

QString newDatabase()
{
    static int counter = 0;
    return QStringLiteral("bench-%1").arg(++counter);
}

void BM_UploadToServer5000(benchmark::State& state)
{
    QString error;
    BenchSyncServer* server = benchServer(&error);
    if (!error.isEmpty()) {
        state.SkipWithError(error.toStdString().c_str());
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto computer = std::make_unique<ServerComputer>(server->address(), newDatabase(), kSnippets);
        if (!computer->error.isEmpty()) {
            state.SkipWithError(computer->error.toStdString().c_str());
            return;
        }
        state.ResumeTiming();
        const QString failed = computer->computer->pass();
        state.PauseTiming();
        if (!failed.isEmpty())
            state.SkipWithError(failed.toStdString().c_str());
        computer.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_UploadToServer5000)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);

void BM_UnchangedPassOnServer(benchmark::State& state)
{
    QString error;
    BenchSyncServer* server = benchServer(&error);
    if (!error.isEmpty()) {
        state.SkipWithError(error.toStdString().c_str());
        return;
    }
    vl::test::CountingProxy proxy(server->port());
    ServerComputer computer(proxy.address(), newDatabase(), kSnippets);
    if (!computer.error.isEmpty()) {
        state.SkipWithError(computer.error.toStdString().c_str());
        return;
    }
    if (const QString failed = computer.computer->pass(); !failed.isEmpty()) {
        state.SkipWithError(failed.toStdString().c_str());
        return;
    }
    // The pass after the upload reads the upload back: the feed's position was taken before it.
    proxy.reset();
    if (const QString failed = computer.computer->pass(); !failed.isEmpty()) {
        state.SkipWithError(failed.toStdString().c_str());
        return;
    }
    state.counters["readback_requests"] = double(proxy.requests.size());
    state.counters["readback_bytes"] = double(proxy.up + proxy.down);
    qint64 most = 0;
    QStringList requests;
    for (auto _ : state) {
        proxy.reset();
        // As the service's iteration: the account (cached), then the engine's pass.
        benchmark::DoNotOptimize(vl::test::awaitTask(computer.cloud->account()));
        const QString failed = computer.computer->pass();
        if (!failed.isEmpty()) {
            state.SkipWithError(failed.toStdString().c_str());
            return;
        }
        most = std::max(most, proxy.up + proxy.down);
        requests = proxy.requests;
    }
    state.counters["requests"] = double(requests.size());
    state.counters["bytes_both_ways"] = double(most);
    const QString database = QStringLiteral("/") + computer.database + u'/';
    const QStringList twoReads{QStringLiteral("GET ") + database + CouchRecordMapping::kMarkerID,
                               QStringLiteral("GET ") + database + QStringLiteral("_changes")};
    const bool onlyTwoReads = requests == twoReads;
    state.SetLabel(requests.join(QStringLiteral(", ")).toStdString());
    if (!onlyTwoReads) {
        const std::string error = "an unchanged pass did more than read the marker and one page of changes: " +
                                  requests.join(QStringLiteral(", ")).toStdString();
        state.SkipWithError(error.c_str());
    }
    else if (most > 2048)
        state.SkipWithError("an unchanged pass moved more than 2 KiB");
}
BENCHMARK(BM_UnchangedPassOnServer)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

// ---- the passphrase and the content -----------------------------------------------------------

void BM_KeyDerivationModerate(benchmark::State& state)
{
    const QByteArray salt = SyncContentCipher::makeSalt();
    for (auto _ : state)
        benchmark::DoNotOptimize(SyncContentCipher::deriveKey(QStringLiteral("passphrase"), salt,
                                                              SyncContentCipher::Limits::moderate()));
}
BENCHMARK(BM_KeyDerivationModerate)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_SealAndOpen1KiB(benchmark::State& state)
{
    const SyncContentCipher cipher(QByteArray(32, 'k'));
    const QByteArray plain(1024, 'p');
    const QByteArray associated = SyncContentCipher::associatedData(QStringLiteral("zone"), QStringLiteral("snippets.x"), 1, false);
    for (auto _ : state)
        benchmark::DoNotOptimize(cipher.open(cipher.seal(plain, associated), associated));
}
BENCHMARK(BM_SealAndOpen1KiB);

} // namespace

int main(int argc, char** argv)
{
    // The connection sends through the build's network module.
    vl::bench::useBuildEngines();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
