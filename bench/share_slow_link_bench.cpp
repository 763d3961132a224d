// A 20 MB take shared through the program's own share services (the upload engine and the share
// client, as the program assembles them) to vellumet-share-server, both on a loopback link shaped
// to a given rate: how long the share took, and what the user is told at its end. Run through
// bench/share_slow_link.sh, which makes a network namespace whose loopback link it shapes with tc
// and runs this program in it; run directly, it measures an unshaped loopback.
//
// Environment: VL_SHARE_SERVER (the server's executable; default the build's), VL_SHARE_LINK (a
// label for the link, printed with the figures).
#include "bench_application.h"
#include "share_server_owner.h"

#include "platform/secrets/secret_store.h"
#include "recording/engine/model/recording_metadata.h"
#include "share/share_link_flow.h"
#include "share/share_record.h"
#include "share/share_service.h"
#include "share/share_services.h"
#include "share/share_upload.h"
#include "support/clock.h"
#include "support/qt_scheduler.h"

#include <benchmark/benchmark.h>

#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>

#include <cstdio>

namespace {

constexpr qint64 kSlowLinkTakeBytes = 20'000'000;

// The server on a free loopback port, over TLS with the tests' certificate or plain; its address
// as the Server row takes it, or none.
std::optional<QString> slowLinkStartServer(QProcess& server, const QString& data, bool tls)
{
    const QString fixtures = QStringLiteral(VL_FIXTURES_DIR "/tls/");
    QStringList arguments{QStringLiteral("--data"), data, QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")};
    if (tls) {
        arguments << QStringLiteral("--certificate") << fixtures + QStringLiteral("server.pem") << QStringLiteral("--key")
                  << fixtures + QStringLiteral("server.key");
    }
    const QByteArray chosen = qgetenv("VL_SHARE_SERVER");
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(chosen.isEmpty() ? QStringLiteral(VL_SHARE_SERVER_EXECUTABLE) : QString::fromLocal8Bit(chosen), arguments);
    const quint16 port = shareServerPort(server);
    if (port == 0)
        return std::nullopt;
    return (tls ? QStringLiteral("https://localhost:") : QStringLiteral("http://127.0.0.1:")) + QString::number(port);
}

// A take folder whose one display movie is `bytes` of noise (shared as it is: the link is what is
// measured, not the re-encode).
QString slowLinkTake(const QString& library, qint64 bytes)
{
    const QDir take(QDir(library).filePath(QStringLiteral("take")));
    take.mkpath(QStringLiteral("."));
    vl::recording::RecordingMetadata meta;
    meta.startedAt = QDateTime::currentDateTimeUtc();
    meta.target = QStringLiteral("display");
    meta.duration = 60;
    meta.displayCount = 1;
    vl::recording::RecordingMetadata::Video video;
    video.file = QStringLiteral("display-1.mp4");
    video.width = 1920;
    video.height = 1080;
    video.tracks = {QStringLiteral("video")};
    video.duration = 60;
    meta.videos.append(video);
    meta.write(take.filePath(QStringLiteral("meta.json")));
    QFile movie(take.filePath(video.file));
    movie.open(QIODevice::WriteOnly);
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (qint64 written = 0; written < bytes; written += block.size()) {
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
        movie.write(block.constData(), qMin<qint64>(block.size(), bytes - written));
    }
    return take.path();
}

// Argument: 1 over TLS, 0 plain (the server behind a proxy on loopback).
void BM_ShareTakeOverShapedLink(benchmark::State& state)
{
    vl::bench::benchApplication();
    const bool tls = state.range(0) == 1;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(QSslCertificate::fromPath(QStringLiteral(VL_FIXTURES_DIR "/tls/ca.pem")));
    QSslConfiguration::setDefaultConfiguration(configuration);
    for (auto _ : state) {
        QTemporaryDir folder;
        QProcess server;
        const QString data = folder.filePath(QStringLiteral("data"));
        const auto address = slowLinkStartServer(server, data, tls);
        if (!address) {
            state.SkipWithError("vellumet-share-server did not start");
            return;
        }
        vl::support::QtScheduler scheduler;
        vl::support::SystemClock clock;
        vl::share::ShareServicesSetup setup;
        setup.vellumetFolder = folder.filePath(QStringLiteral("vellumet"));
        setup.secrets = std::make_shared<vl::platform::SimulatedSecretStore>();
        setup.scheduler = &scheduler;
        setup.clock = &clock;
        setup.serverText = *address;
        setup.exportVideo = vl::share::ShareUpload::copyingExport();
        const QString library = folder.filePath(QStringLiteral("recordings"));
        setup.recordingsFolders = [library] { return QStringList{library}; };
        vl::share::ShareServices services(setup);
        const QString take = slowLinkTake(library, kSlowLinkTakeBytes);
        if (!shareServerOwnerSignUp(*services.service(), data)) {
            state.SkipWithError("the owner could not sign up");
            return;
        }
        std::optional<vl::share::ShareRecord> ended;
        services.upload().onEnd = [&ended](const vl::share::ShareRecord& record) { ended = record; };
        QElapsedTimer took;
        took.start();
        const vl::share::ShareOutcome outcome = QCoro::waitFor(services.upload().share(take, false));
        // A share made is uploaded by the engine's runner, which tells its end.
        if (outcome.record) {
            QEventLoop loop;
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
                if (ended)
                    loop.quit();
            });
            poll.start(100);
            loop.exec();
        }
        const double seconds = double(took.elapsed()) / 1000;
        state.SetIterationTime(seconds);
        const QString told = ended ? vl::share::ShareLinkFlow::endText(*ended)
                                   : QStringLiteral("Couldn’t share: ")
                + vl::share::reason(outcome.failure.value_or(vl::share::ShareFailure::unexpected)) + u'.';
        std::printf("%s %s: %.0f s, %.1f kB/s; told \"%s\"\n", qgetenv("VL_SHARE_LINK").constData(),
                    tls ? "TLS" : "plain", seconds, double(kSlowLinkTakeBytes) / 1000 / seconds, qPrintable(told));
        std::fflush(stdout);
        state.counters["shared"] = ended && !ended->failure ? 1 : 0;
        state.counters["seconds"] = seconds;
        server.terminate();
        server.waitForFinished(10000);
    }
}
BENCHMARK(BM_ShareTakeOverShapedLink)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
