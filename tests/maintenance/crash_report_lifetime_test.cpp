// The crash reporter across its own lifetime: switching reports off while the hang watchdog's
// pings still wait in the queue frees nothing they touch (run under AddressSanitizer), and the
// reports made after the start name the capabilities the composition switched on later.
#include "maintenance/crash_envelope.h"
#include "maintenance/crash_report_package.h"
#include "maintenance/crash_reporting_service.h"

#include "platform/user_defaults.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace vl::test {
namespace crash_report_lifetime {

maintenance::CrashReportPackage::Options watchedOptions(const QString& cache)
{
    maintenance::CrashReportPackage::Options options;
    options.dsn = *maintenance::CrashReportsDSN::parse(QStringLiteral("https://k@localhost:1/7"));
    options.cacheFolder = cache;
    options.records = cache + QStringLiteral("/records");
    options.installId = QStringLiteral("ID");
    options.capturesCrashes = true;
    return options;
}

bool isHangReport(const QJsonObject& event)
{
    const QJsonArray exceptions =
        event.value(QStringLiteral("exception")).toObject().value(QStringLiteral("values")).toArray();
    return !exceptions.isEmpty() &&
           exceptions.first().toObject().value(QStringLiteral("type")).toString() == QLatin1String("App Hanging");
}

enum class PendingKind { hang, other };

// The one pending event of a kind ({} when there are none or several). On a loaded machine the
// test's main thread can stall long enough for the watchdog to report a hang of its own beside the
// crash being checked: that report is right, and is not the one a crash test reads.
QJsonObject onlyPendingEvent(const QString& cache, PendingKind kind)
{
    QJsonObject found;
    int count = 0;
    for (const QString& path : maintenance::CrashReportPackage::pendingEnvelopes(cache)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QJsonObject event = maintenance::crashEnvelopeEvent(file.readAll()).value_or(QJsonObject());
        if (isHangReport(event) == (kind == PendingKind::hang)) {
            found = event;
            ++count;
        }
    }
    return count == 1 ? found : QJsonObject();
}

QJsonArray pluginsOn(const QJsonObject& event)
{
    return event.value(QStringLiteral("contexts")).toObject().value(QStringLiteral("plugins")).toObject().value(
        QStringLiteral("on")).toArray();
}

TEST(CrashReportLifetimeTest, SwitchingReportsOffWithPingsQueuedFreesNothingTheyTouch)
{
    QTemporaryDir cache;
    for (int round = 0; round < 3; ++round) {
        maintenance::CrashReportPackage package;
        package.start(watchedOptions(cache.path()));
        // The main thread is busy for a moment, as any long step is: the watchdog's pings queue.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        package.close();
        // The queued pings run now, after the watchdog is gone.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        EXPECT_FALSE(package.isRunning());
    }
}

TEST(CrashReportLifetimeTest, AHangReportNamesTheCapabilitiesSetAfterTheStart)
{
    QTemporaryDir cache;
    maintenance::CrashReportPackage package;
    package.start(watchedOptions(cache.path()));
    package.setContext(QStringLiteral("plugins"), QJsonObject{{QStringLiteral("on"), QJsonArray{QStringLiteral("snippets")}}});
    // The main thread does not answer: this is the hang being reported.
    std::this_thread::sleep_for(std::chrono::milliseconds(2600));
    QCoreApplication::processEvents();
    package.close();
    EXPECT_EQ(pluginsOn(onlyPendingEvent(cache.path(), PendingKind::hang)), QJsonArray{QStringLiteral("snippets")});
}

TEST(CrashReportLifetimeTest, TheLastRunsCrashIsReportedWithTheCapabilitiesTheCompositionSets)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's own fault handler stands in front of the crash capture";
#endif
    QTemporaryDir cache;
    QTemporaryDir config;
    const auto folders = maintenance::CrashReportFolders::forCache(cache.path());
    ASSERT_TRUE(QDir().mkpath(folders.records));
    QProcess child;
    child.start(QStringLiteral(VL_CRASH_CHILD), {QStringLiteral("main-null"), folders.records});
    ASSERT_TRUE(child.waitForFinished(20000));
    ASSERT_TRUE(QFileInfo::exists(folders.recordFile()));

    platform::UserDefaults defaults(config.filePath(QStringLiteral("defaults.json")));
    maintenance::CrashReportingService service(defaults, folders, QStringLiteral("0.1.0"), QStringLiteral("1"));
    service.start(QStringLiteral("https://k3y@localhost:1/7"), true);
    // The composition names what is on only after the reporter started.
    service.updateTags({core::Capability::snippets, core::Capability::dictation});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !onlyPendingEvent(cache.path(), PendingKind::other).isEmpty(); }, 60000));
    const QJsonArray on = pluginsOn(onlyPendingEvent(cache.path(), PendingKind::other));
    EXPECT_EQ(on, QJsonArray::fromStringList(maintenance::CrashReportingService::sortedIdentifiers(
                      {core::Capability::snippets, core::Capability::dictation})));
    service.setSendsCrashReports(false);
}

} // namespace crash_report_lifetime
} // namespace vl::test
