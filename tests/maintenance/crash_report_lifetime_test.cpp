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

QJsonObject onlyPendingEvent(const QString& cache)
{
    const QStringList pending = maintenance::CrashReportPackage::pendingEnvelopes(cache);
    if (pending.size() != 1)
        return {};
    QFile file(pending.first());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return maintenance::crashEnvelopeEvent(file.readAll()).value_or(QJsonObject());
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
    EXPECT_EQ(pluginsOn(onlyPendingEvent(cache.path())), QJsonArray{QStringLiteral("snippets")});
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return !maintenance::CrashReportPackage::pendingEnvelopes(cache.path()).isEmpty(); },
                                60000));
    const QJsonArray on = pluginsOn(onlyPendingEvent(cache.path()));
    EXPECT_EQ(on, QJsonArray::fromStringList(maintenance::CrashReportingService::sortedIdentifiers(
                      {core::Capability::snippets, core::Capability::dictation})));
    service.setSendsCrashReports(false);
}

} // namespace crash_report_lifetime
} // namespace vl::test
