// Crash and problem reporting: the machine's transitions, destinations, the installation
// identifier, the hand-over of pending problem reports, and delivery to a local TLS server
// (one envelope per report, 429 waits, switching reports off deletes crash records only).
#include "maintenance/crash_capture.h"
#include "maintenance/crash_reporting_service.h"

#include "platform/bundle_info.h"
#include "platform/user_defaults.h"

#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QFile>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QHttpServerResponse>
#include <QSslCertificate>
#include <QSslKey>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <thread>

namespace vl::test {
namespace {

using Machine = maintenance::CrashReporterMachine;
using Action = Machine::Action;
using Mode = Machine::Mode;

TEST(CrashReporterMachineTest, SendOnlyEpisodesAndSwitching)
{
    Machine machine;
    EXPECT_EQ(machine.reportProblem(), (Machine::Actions{Action::startSendingOnly, Action::capture, Action::flush}));
    EXPECT_EQ(machine.reportProblem(), (Machine::Actions{Action::capture, Action::flush}));
    EXPECT_EQ(machine.inFlight, 2);
    EXPECT_EQ(machine.sendFinished(), Machine::Actions{});
    EXPECT_EQ(machine.sendFinished(), Machine::Actions{Action::close});
    EXPECT_EQ(machine.mode, Mode::off);

    machine.reportProblem();
    EXPECT_EQ(machine.setEnabled(true), Machine::Actions{});
    EXPECT_EQ(machine.sendFinished(), (Machine::Actions{Action::close, Action::startReporting}));
    EXPECT_EQ(machine.mode, Mode::reporting);
    EXPECT_EQ(machine.reportProblem(), Machine::Actions{Action::capture});
    EXPECT_EQ(machine.inFlight, 0);
    EXPECT_EQ(machine.setEnabled(false), Machine::Actions{Action::close});

    machine.reportProblem();
    machine.setEnabled(true);
    machine.setEnabled(false);
    EXPECT_EQ(machine.sendFinished(), Machine::Actions{Action::close});
    EXPECT_EQ(machine.mode, Mode::off);
    EXPECT_EQ(machine.deliverPending(), (Machine::Actions{Action::startSendingOnly, Action::flush}));
    EXPECT_EQ(machine.deliverPending(), Machine::Actions{});
}

TEST(CrashReportsDSNTest, OnlyAKeyAHostAndAProjectOverHttpsCount)
{
    struct Case {
        const char* text;
        bool valid;
    };
    const Case cases[] = {
        {"https://abc123@reports.example.org/42", true},
        {"https://abc123@127.0.0.1:8443/42", true},
        {"http://abc123@reports.example.org/42", false},
        {" https://abc123@reports.example.org/42", false},
        {"https://reports.example.org/42", false},
        {"https://abc:secret@reports.example.org/42", false},
        {"https://abc@reports.example.org/", false},
        {"https://abc@reports.example.org/42/extra", false},
        {"https://abc@reports.example.org/42?x=1", false},
        {"https://abc@reports.example.org/42#f", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(maintenance::CrashReportsDSN::parse(QString::fromLatin1(c.text)).has_value(), c.valid);
        const auto bundle = platform::BundleInfo::fromValues(
            {{platform::BundleInfo::crashReportsDSNKey, QString::fromLatin1(c.text)}});
        EXPECT_EQ(maintenance::crashReportsDSN(bundle).has_value(), c.valid);
    }
    const auto dsn = *maintenance::CrashReportsDSN::parse(QStringLiteral("https://abc123@127.0.0.1:8443/42"));
    EXPECT_EQ(dsn.envelopeURL().toString(), QStringLiteral("https://127.0.0.1:8443/api/42/envelope/"));
}

class CrashReportingServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("SSL_CERT_FILE", QStringLiteral(VL_FIXTURES_DIR "/tls/ca.pem").toLocal8Bit());
        defaults = std::make_unique<platform::UserDefaults>(config.filePath(QStringLiteral("defaults.json")));
        server.route(QStringLiteral("/api/<arg>/envelope/"), [this](const QString& project, const QHttpServerRequest& request) {
            received.append({project, request.value("X-Sentry-Auth"), request.body()});
            if (tooMany) {
                QHttpServerResponse response(QHttpServerResponse::StatusCode::TooManyRequests);
                response.setHeader("Retry-After", "3600");
                return response;
            }
            return QHttpServerResponse(QHttpServerResponse::StatusCode::Ok);
        });
        QFile cert(QStringLiteral(VL_FIXTURES_DIR "/tls/server.pem"));
        QFile key(QStringLiteral(VL_FIXTURES_DIR "/tls/server.key"));
        ASSERT_TRUE(cert.open(QIODevice::ReadOnly) && key.open(QIODevice::ReadOnly));
        server.sslSetup(QSslCertificate(cert.readAll()), QSslKey(key.readAll(), QSsl::Rsa));
        port = server.listen(QHostAddress::LocalHost, 0);
        ASSERT_NE(port, 0);
        dsn = QStringLiteral("https://k3y@localhost:%1/7").arg(port);
        folders = maintenance::CrashReportFolders::forCache(cache.path());
    }

    std::unique_ptr<maintenance::CrashReportingService> makeService()
    {
        return std::make_unique<maintenance::CrashReportingService>(*defaults, folders, QStringLiteral("0.1.0"),
                                                                    QStringLiteral("1"));
    }

    static maintenance::CrashReportEvent problem(const QString& text)
    {
        maintenance::CrashReportEvent event;
        event.eventId = QUuid::createUuid();
        event.message = text;
        event.tags = {{QStringLiteral("report"), QStringLiteral("problem")}};
        return event;
    }

    struct Received {
        QString project;
        QByteArray auth;
        QByteArray body;
    };

    QTemporaryDir config;
    QTemporaryDir cache;
    std::unique_ptr<platform::UserDefaults> defaults;
    QHttpServer server;
    quint16 port = 0;
    QString dsn;
    maintenance::CrashReportFolders folders;
    QList<Received> received;
    bool tooMany = false;
};

TEST_F(CrashReportingServiceTest, AProblemReportSentWithReportsOffArrivesOnceScrubbed)
{
    auto service = makeService();
    service->start(dsn, false);
    EXPECT_EQ(service->machine().mode, Mode::off) << "nothing starts while reports are off";
    std::set<core::Capability> enabled{core::Capability::timer, core::Capability::emojiPicker};
    EXPECT_TRUE(service->sendProblemReport(problem(QStringLiteral("\"Timer\" stops; mail me@example.org")), enabled));
    ASSERT_TRUE(QTest::qWaitFor([&] { return service->machine().mode == Mode::off; }, 20000));
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0].project, QStringLiteral("7"));
    EXPECT_TRUE(received[0].auth.contains("sentry_key=k3y"));
    const auto event = maintenance::crashEnvelopeEvent(received[0].body);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->value(QStringLiteral("message")).toObject().value(QStringLiteral("formatted")).toString(),
              QStringLiteral("\"Timer\" stops; mail <email>"));
    EXPECT_EQ(event->value(QStringLiteral("user")).toObject().value(QStringLiteral("id")).toString(), service->installId());
    EXPECT_EQ(event->value(QStringLiteral("contexts")).toObject().value(QStringLiteral("plugins")).toObject()
                  .value(QStringLiteral("on")).toArray(),
              (QJsonArray{QStringLiteral("emojiPicker"), QStringLiteral("timer")}));
    EXPECT_FALSE(received[0].body.contains(QSysInfo::machineHostName().toUtf8()));
    EXPECT_TRUE(maintenance::CrashReportPackage::pendingEnvelopes(folders.problemReports).isEmpty());
}

TEST_F(CrashReportingServiceTest, WithoutAValidDestinationNothingIsSent)
{
    auto service = makeService();
    service->start(QStringLiteral("http://k3y@localhost/7"), true);
    EXPECT_FALSE(service->hasDestination());
    EXPECT_FALSE(service->sendProblemReport(problem(QStringLiteral("x")), {}));
    EXPECT_EQ(service->machine().mode, Mode::off);
}

TEST_F(CrashReportingServiceTest, TooManyRequestsKeepsTheEnvelopeUntilRetryAfter)
{
    tooMany = true;
    auto service = makeService();
    service->start(dsn, false);
    service->sendProblemReport(problem(QStringLiteral("first")), {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return service->machine().mode == Mode::off; }, 20000));
    EXPECT_EQ(received.size(), 1);
    EXPECT_EQ(maintenance::CrashReportPackage::pendingEnvelopes(folders.problemReports).size(), 1);
    tooMany = false;
    service->sendProblemReport(problem(QStringLiteral("second")), {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return service->machine().mode == Mode::off; }, 20000));
    EXPECT_EQ(received.size(), 1) << "nothing is sent before Retry-After has passed";
    EXPECT_EQ(maintenance::CrashReportPackage::pendingEnvelopes(folders.problemReports).size(), 2);
}

TEST_F(CrashReportingServiceTest, PendingProblemReportsMoveToTheFullReporterAndReportsOffDeletesCrashesOnly)
{
    const QString pending = folders.problemReports + QStringLiteral("/envelopes/a.envelope");
    const QString other = folders.problemReports + QStringLiteral("/keep.txt");
    QDir().mkpath(QFileInfo(pending).absolutePath());
    QFile(pending).open(QIODevice::WriteOnly);
    QFile(other).open(QIODevice::WriteOnly);
    EXPECT_TRUE(maintenance::CrashReportingService::hasPendingProblemReports(folders));
    maintenance::CrashReportingService::handOverProblemReports(folders);
    EXPECT_TRUE(QFileInfo::exists(folders.cache + QStringLiteral("/envelopes/a.envelope")));
    EXPECT_TRUE(QFileInfo::exists(other));
    EXPECT_FALSE(maintenance::CrashReportingService::hasPendingProblemReports(folders));

    QDir().mkpath(folders.records);
    QFile(folders.recordFile()).open(QIODevice::WriteOnly);
    QDir().mkpath(folders.problemReports + QStringLiteral("/envelopes"));
    QFile(pending).open(QIODevice::WriteOnly);
    auto service = makeService();
    service->start(dsn, true);
    service->setSendsCrashReports(false);
    EXPECT_FALSE(QFileInfo::exists(folders.recordFile()));
    EXPECT_TRUE(maintenance::CrashReportPackage::pendingEnvelopes(folders.cache).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(other));
}

TEST_F(CrashReportingServiceTest, AnInstallationIdentifierThatIsNotAUUIDIsReplaced)
{
    defaults->set(maintenance::CrashReportingService::installIdKey, QStringLiteral("not-a-uuid"));
    auto service = makeService();
    const QString id = service->installId();
    EXPECT_FALSE(QUuid::fromString(id).isNull());
    EXPECT_EQ(id, id.toUpper());
    EXPECT_EQ(defaults->string(maintenance::CrashReportingService::installIdKey), id);
    EXPECT_EQ(service->installId(), id);
}

TEST(CrashReportingSortTest, CapabilitiesAreSortedByCodePoint)
{
    const auto cases = core::allCasesOf(core::Capability{});
    std::set<core::Capability> all(cases.begin(), cases.end());
    EXPECT_EQ(maintenance::CrashReportingService::sortedIdentifiers(all).join(QLatin1Char(',')),
              QStringLiteral("clipboardHistory,dictation,emojiPicker,keyboardShortcutter,keystrokes,quickSearch,"
                             "screenshotTools,snippets,timer,translation,windowManagement"));
}

} // namespace
} // namespace vl::test

namespace vl::test {
namespace {

maintenance::CrashReportPackage::Options packageOptions(const QString& cache, bool captures)
{
    maintenance::CrashReportPackage::Options options;
    options.dsn = *maintenance::CrashReportsDSN::parse(QStringLiteral("https://k@localhost:1/7"));
    options.cacheFolder = cache;
    options.records = cache + QStringLiteral("/records");
    options.installId = QStringLiteral("ID");
    options.capturesCrashes = captures;
    return options;
}

TEST(CrashReportPackageTest, PendingEnvelopesAreKeptForThirtyDaysAndAtMostThirty)
{
    QTemporaryDir cache;
    const QString folder = cache.filePath(QStringLiteral("envelopes"));
    QDir().mkpath(folder);
    for (int i = 0; i < 35; ++i) {
        QFile file(folder + QStringLiteral("/%1.envelope").arg(1000 + i));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        file.close();
        if (i == 34) {
            // The newest by name, but written 31 days ago.
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addDays(-31), QFileDevice::FileModificationTime));
        }
    }
    maintenance::CrashReportPackage package;
    package.start(packageOptions(cache.path(), false));
    const QStringList pending = maintenance::CrashReportPackage::pendingEnvelopes(cache.path());
    EXPECT_EQ(pending.size(), 30);
    EXPECT_FALSE(pending.contains(folder + QStringLiteral("/1034.envelope"))) << "too old";
    EXPECT_FALSE(pending.contains(folder + QStringLiteral("/1000.envelope"))) << "the oldest go first";
    EXPECT_TRUE(pending.contains(folder + QStringLiteral("/1033.envelope")));
}

TEST(CrashReportPackageTest, AMainThreadHungForTwoSecondsIsReportedOnce)
{
    QTemporaryDir cache;
    maintenance::CrashReportPackage package;
    package.start(packageOptions(cache.path(), true));
    // The main thread does not answer: this is the hang being reported.
    std::this_thread::sleep_for(std::chrono::milliseconds(2600));
    QCoreApplication::processEvents();
    package.close();
    const QStringList pending = maintenance::CrashReportPackage::pendingEnvelopes(cache.path());
    ASSERT_EQ(pending.size(), 1);
    QFile file(pending.first());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto event = maintenance::crashEnvelopeEvent(file.readAll());
    ASSERT_TRUE(event);
    const QJsonObject exception =
        event->value(QStringLiteral("exception")).toObject().value(QStringLiteral("values")).toArray().at(0).toObject();
    EXPECT_EQ(exception.value(QStringLiteral("type")).toString(), QStringLiteral("App Hanging"));
    EXPECT_EQ(event->value(QStringLiteral("user")).toObject().value(QStringLiteral("id")).toString(), QStringLiteral("ID"));
    EXPECT_FALSE(maintenance::CrashCapture::isInstalled()) << "closing removes the crash handler";
}

// A loaded machine may answer a report after the flush that sent it has run out of time; the
// envelope is still on its way and is not sent again by the next flush.
TEST(CrashReportPackageTest, AReportAnsweredAfterItsFlushRanOutIsSentOnce)
{
    qputenv("SSL_CERT_FILE", QStringLiteral(VL_FIXTURES_DIR "/tls/ca.pem").toLocal8Bit());
    QHttpServer server;
    QList<QByteArray> bodies;
    // The server takes each report and answers only when the test says so.
    std::vector<std::unique_ptr<QHttpServerResponder>> unanswered;
    server.route(QStringLiteral("/api/7/envelope/"), [&](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
        bodies.append(request.body());
        unanswered.push_back(std::make_unique<QHttpServerResponder>(std::move(responder)));
    });
    QFile cert(QStringLiteral(VL_FIXTURES_DIR "/tls/server.pem"));
    QFile key(QStringLiteral(VL_FIXTURES_DIR "/tls/server.key"));
    ASSERT_TRUE(cert.open(QIODevice::ReadOnly) && key.open(QIODevice::ReadOnly));
    server.sslSetup(QSslCertificate(cert.readAll()), QSslKey(key.readAll(), QSsl::Rsa));
    const quint16 port = server.listen(QHostAddress::LocalHost, 0);
    ASSERT_NE(port, 0);

    QTemporaryDir cache;
    auto options = packageOptions(cache.path(), false);
    options.dsn = *maintenance::CrashReportsDSN::parse(QStringLiteral("https://k@localhost:%1/7").arg(port));
    maintenance::CrashReportPackage package;
    package.start(options);
    maintenance::CrashReportEvent event;
    event.eventId = QUuid::createUuid();
    event.message = QStringLiteral("late answer");
    package.capture(event);
    ASSERT_EQ(maintenance::CrashReportPackage::pendingEnvelopes(cache.path()).size(), 1);

    // The first flush gives up after its second, with the report sent and not answered.
    bool firstDone = false;
    package.flush(1, [&] { firstDone = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return firstDone && bodies.size() == 1; }, 30000)) << bodies.size();
    // The next flush has nothing to send: the report is on its way.
    bool secondDone = false;
    package.flush(30, [&] { secondDone = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return secondDone; }, 60000));
    EXPECT_EQ(bodies.size(), 1) << "the report went twice";
    // Its answer comes: taken, it is no longer pending.
    ASSERT_FALSE(unanswered.empty());
    unanswered.front()->write(QHttpServerResponder::StatusCode::Ok);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return maintenance::CrashReportPackage::pendingEnvelopes(cache.path()).isEmpty(); }, 30000));
    EXPECT_EQ(bodies.size(), 1);
}

} // namespace
} // namespace vl::test
