// Updates and crash reports: installing the crash handler, symbolising 64 frames of the real
// executable, reading a 200-item feed, scrubbing a 64-frame event and verifying 100 MiB.
#include "maintenance/crash_capture.h"
#include "maintenance/crash_event_scrubber.h"
#include "maintenance/crash_symbolizer.h"
#include "maintenance/update_archive.h"
#include "maintenance/update_feed.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sodium.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

void BM_CrashHandlerInstall(benchmark::State& state)
{
    QTemporaryDir folder;
    const QString record = folder.filePath(QStringLiteral("crash.record"));
    const QString maps = folder.filePath(QStringLiteral("crash.maps"));
    for (auto _ : state) {
        vl::maintenance::CrashCapture::install(record, maps);
        state.PauseTiming();
        vl::maintenance::CrashCapture::uninstall();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CrashHandlerInstall)->Unit(benchmark::kMicrosecond);

// 64 functions of the executable, mapped as the kernel would map it at a fixed base.
void BM_SymboliseSixtyFourFramesOfTheExecutable(benchmark::State& state)
{
    const QString executable = QStringLiteral(VL_VELLUMET_EXECUTABLE);
    QProcess nm;
    nm.start(QStringLiteral("nm"), {QStringLiteral("--defined-only"), executable});
    nm.waitForFinished(60000);
    std::vector<quint64> functions;
    for (const QByteArray& line : nm.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() == 3 && (fields[1] == "T" || fields[1] == "t"))
            functions.push_back(fields[0].toULongLong(nullptr, 16));
    }
    if (functions.size() < 64) {
        state.SkipWithError("no symbols");
        return;
    }
    struct stat info{};
    stat(QFile::encodeName(executable).constData(), &info);
    constexpr quint64 base = 0x555555554000ULL;
    QTemporaryDir folder;
    const QString maps = folder.filePath(QStringLiteral("crash.maps"));
    QFile file(maps);
    file.open(QIODevice::WriteOnly);
    file.write(QStringLiteral("%1-%2 r-xp 00000000 %3:%4 %5 %6\n")
                   .arg(base, 0, 16)
                   .arg(base + static_cast<quint64>(QFileInfo(executable).size()) + 0x10000000, 0, 16)
                   .arg(major(info.st_dev), 2, 16, QLatin1Char('0'))
                   .arg(minor(info.st_dev), 2, 16, QLatin1Char('0'))
                   .arg(info.st_ino)
                   .arg(executable)
                   .toUtf8());
    file.close();
    std::vector<std::uint64_t> addresses;
    for (size_t i = 0; i < 64; ++i)
        addresses.push_back(base + functions[i * functions.size() / 64] + 4);
    for (auto _ : state) {
        const auto symbols = vl::maintenance::CrashSymbolizer::symbolize(addresses, maps, {});
        int named = 0;
        int withLines = 0;
        for (const auto& frame : symbols.stacktrace.frames) {
            named += frame.function ? 1 : 0;
            withLines += frame.line ? 1 : 0;
        }
        state.counters["named"] = named;
        state.counters["with_lines"] = withLines;
        // A few picked addresses fall on stubs between functions; nearly all must be named.
        if (named < 56)
            state.SkipWithError("frames were not named");
    }
}
BENCHMARK(BM_SymboliseSixtyFourFramesOfTheExecutable)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReadAndChooseFromATwoHundredItemFeed(benchmark::State& state)
{
    QString items;
    const QString signature = QString::fromLatin1(QByteArray(64, 's').toBase64());
    for (int i = 0; i < 200; ++i)
        items += QStringLiteral("<item><title>Vellumet 1.%1.0</title><vl:version>1.%1.0</vl:version>"
                                "<vl:minimumSystemVersion>11</vl:minimumSystemVersion><vl:architecture>x86_64</vl:architecture>"
                                "<description><![CDATA[# Vellumet 1.%1.0\n- Faster\n- Smaller\n]]></description>"
                                "<enclosure url=\"https://updates.example/vellumet-1.%1.0.tar.gz\" length=\"48000000\" "
                                "vl:edSignature=\"%2\"/></item>")
                     .arg(i)
                     .arg(signature);
    const QByteArray document = (QStringLiteral("<?xml version=\"1.0\"?><rss version=\"2.0\" xmlns:vl=\"x\"><channel>")
                                 + items + QStringLiteral("</channel></rss>"))
                                    .toUtf8();
    const vl::maintenance::UpdateFeed::Host host{QStringLiteral("1.50.0"), QStringLiteral("12"), QStringLiteral("x86_64")};
    for (auto _ : state) {
        const auto feed = vl::maintenance::UpdateFeed::parse(document);
        benchmark::DoNotOptimize(feed->choose(host));
    }
}
BENCHMARK(BM_ReadAndChooseFromATwoHundredItemFeed)->Unit(benchmark::kMillisecond);

void BM_ScrubASixtyFourFrameEvent(benchmark::State& state)
{
    vl::maintenance::CrashReportEvent event;
    event.message = QStringLiteral("cannot open \"Budget\" at /home/alice/Documents/budget.ods");
    vl::maintenance::CrashException exception;
    exception.type = QStringLiteral("SIGSEGV");
    exception.value = QStringLiteral("Segmentation fault reading /home/alice/.config/x");
    vl::maintenance::CrashStackTrace trace;
    for (int i = 0; i < 64; ++i) {
        vl::maintenance::CrashFrame frame;
        frame.imagePath = i % 2 ? QStringLiteral("/home/alice/.local/opt/vellumet/0.1.0/vellumet")
                                : QStringLiteral("/usr/lib/x86_64-linux-gnu/libQt6Core.so.6");
        frame.fileName = QStringLiteral("src/maintenance/crash_capture.cpp");
        frame.function = QStringLiteral("vl::maintenance::(anonymous namespace)::crashHandler(int, siginfo_t*, void*)");
        trace.frames.push_back(frame);
    }
    exception.stacktrace = trace;
    event.exceptions.push_back(exception);
    const vl::maintenance::CrashEventScrubber scrubber(QStringLiteral("/home/alice"), QStringLiteral("alice"));
    for (auto _ : state) {
        vl::maintenance::CrashReportEvent copy = event;
        benchmark::DoNotOptimize(scrubber.scrub(copy));
    }
}
BENCHMARK(BM_ScrubASixtyFourFrameEvent)->Unit(benchmark::kMillisecond);

void BM_VerifyOneHundredMiB(benchmark::State& state)
{
    if (sodium_init() < 0) {
        state.SkipWithError("libsodium");
        return;
    }
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("update.tar.gz"));
    QByteArray content(100 * 1024 * 1024, 'v');
    for (qsizetype i = 0; i < content.size(); i += 4096)
        content[i] = static_cast<char>(i / 4096);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(content);
    file.close();
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(publicKey, secretKey);
    QByteArray signature(crypto_sign_BYTES, 0);
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(content.constData()), static_cast<size_t>(content.size()),
                         secretKey);
    const QByteArray key(reinterpret_cast<const char*>(publicKey), sizeof publicKey);
    for (auto _ : state) {
        if (!vl::maintenance::verifyUpdateSignature(path, signature, key))
            state.SkipWithError("did not verify");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * content.size());
}
BENCHMARK(BM_VerifyOneHundredMiB)->Unit(benchmark::kMillisecond);

} // namespace
