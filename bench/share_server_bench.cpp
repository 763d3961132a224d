// 200 MB in 8 MiB parts through the program's share client to vellumet-share-server over TLS on
// loopback, the server in a process of its own as users run it: the upload rate, and how far the
// client's resident memory grows over its own and the transport's buffers (the bound is three parts
// and 8 MiB); the server's peak beside it.
#include "bench_application.h"
#include "share_server_owner.h"

#include "foundation/ephemeral_http_session.h"
#include "platform/secrets/secret_store.h"
#include "share/http_share_service.h"
#include "share/share_device_token.h"
#include "share/share_http_client.h"
#include "share/share_server_address.h"

#include <benchmark/benchmark.h>

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslKey>
#include <QTemporaryDir>
#include <QTimer>

#include <fstream>

#include <malloc.h>

namespace {

// A field of /proc/<pid>/status in MiB: VmRSS now, VmHWM the peak.
double shareBenchStatusMiB(const std::string& process, const std::string& field)
{
    std::ifstream status("/proc/" + process + "/status");
    std::string word;
    while (status >> word) {
        if (word == field) {
            double kib = 0;
            status >> kib;
            return kib / 1024;
        }
    }
    return 0;
}

// Runs a share call to its end; a failure ends the bench with what the call said.
void shareBenchAwaitVoid(QCoro::Task<void>&& task)
{
    std::string failure;
    QCoro::waitFor([](QCoro::Task<void> inner, std::string* failed) -> QCoro::Task<void> {
        try {
            co_await std::move(inner);
        } catch (const std::exception& error) {
            *failed = error.what();
            if (failed->empty())
                *failed = "unnamed failure";
        } catch (...) {
            *failed = "unnamed failure";
        }
    }(std::move(task), &failure));
    if (!failure.empty())
        throw std::runtime_error("share operation failed: " + failure);
}

template <class T>
T shareBenchAwait(QCoro::Task<T>&& task)
{
    std::optional<T> value;
    shareBenchAwaitVoid([](QCoro::Task<T> inner, std::optional<T>* out) -> QCoro::Task<void> {
        out->emplace(co_await std::move(inner));
    }(std::move(task), &value));
    return std::move(*value);
}

double shareBenchResidentMiB()
{
    return shareBenchStatusMiB("self", "VmRSS:");
}

// vellumet-share-server on a free loopback port with the test certificate; its https port, or 0.
quint16 shareBenchStartServer(QProcess& server, const QString& dataFolder)
{
    const QString tls = QStringLiteral(VL_FIXTURES_DIR "/tls/");
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(QStringLiteral(VL_SHARE_SERVER_EXECUTABLE),
                 {QStringLiteral("--data"), dataFolder, QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                  QStringLiteral("--certificate"), tls + QStringLiteral("server.pem"), QStringLiteral("--key"),
                  tls + QStringLiteral("server.key")});
    return shareServerPort(server);
}

// Argument 1: glibc returns every buffer over 1 MiB to the system when it is freed (a fixed mmap
// threshold), so the growth is what the buffers hold rather than what the allocator keeps for later.
// It is set for the rest of the process: run after argument 0.
void BM_ShareServerUpload200MBInParts(benchmark::State& state)
{
    vl::bench::benchApplication();
    if (state.range(0) == 1)
        mallopt(M_MMAP_THRESHOLD, 1 << 20);
    qputenv("SSL_CERT_FILE", QByteArray(VL_FIXTURES_DIR "/tls/ca.pem"));
    QTemporaryDir folder;
    QProcess server;
    const quint16 port = shareBenchStartServer(server, folder.path());
    if (port == 0) {
        state.SkipWithError("vellumet-share-server did not start");
        return;
    }
    const auto base = vl::share::shareServiceAddress(QStringLiteral("https://localhost:%1").arg(port));
    vl::share::HTTPShareService service(
        *base, std::make_shared<vl::share::NetworkShareHTTPClient>(vl::foundation::EphemeralHTTPSession::make()),
        std::make_shared<vl::share::ShareDeviceToken>(std::make_shared<vl::platform::SimulatedSecretStore>()));
    if (!shareServerOwnerSignUp(service, folder.path())) {
        state.SkipWithError("the owner could not sign up");
        return;
    }

    constexpr qint64 videoBytes = 200'000'000;
    // The file the engine reads a part from at a time.
    QByteArray video(videoBytes, Qt::Uninitialized);
    for (qint64 i = 0; i < videoBytes; i += 4096)
        video[i] = char(i >> 12);
    double growth = 0;
    double uploadSeconds = 0;
    double completeSeconds = 0;
    for (auto _ : state) {
        const QString id = shareBenchAwait(service.createShare(QStringLiteral("Bench"), 60000, false)).id;
        const auto plan = shareBenchAwait(service.startVideo(id, videoBytes));
        std::vector<vl::share::ShareSentPart> parts;
        const double before = shareBenchResidentMiB();
        QElapsedTimer clock;
        clock.start();
        for (qint64 n = 1; n <= plan.partCount; ++n) {
            const qint64 offset = (n - 1) * plan.partBytes;
            QByteArray part(video.constData() + offset, qMin(plan.partBytes, videoBytes - offset));
            parts.push_back({int(n), shareBenchAwait(service.putVideoPart(id, n, std::move(part)))});
            growth = std::max(growth, shareBenchResidentMiB() - before);
        }
        const double upload = double(clock.nsecsElapsed()) / 1e9;
        shareBenchAwaitVoid(service.completeVideo(id, parts));
        completeSeconds += double(clock.nsecsElapsed()) / 1e9 - upload;
        uploadSeconds += upload;
        state.SetIterationTime(upload);
        state.PauseTiming();
        shareBenchAwaitVoid(service.deleteShare(id));
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * videoBytes);
    state.counters["uploadMBps"] = double(state.iterations()) * double(videoBytes) / 1e6 / uploadSeconds;
    state.counters["completeMs"] = completeSeconds * 1000 / double(state.iterations());
    state.counters["rssGrowthMiB"] = growth;
    state.counters["boundMiB"] = 3 * 8 + 8;
    state.counters["serverPeakMiB"] = shareBenchStatusMiB(std::to_string(server.processId()), "VmHWM:");
    server.terminate();
    server.waitForFinished(10000);
}
BENCHMARK(BM_ShareServerUpload200MBInParts)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
