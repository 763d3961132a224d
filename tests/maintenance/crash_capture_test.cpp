// Crashes of real child processes: the record they leave is symbolised with the child's own
// debug information and becomes an event without home paths or the user's name.
#include "maintenance/crash_capture.h"
#include "maintenance/crash_envelope.h"
#include "maintenance/crash_event_scrubber.h"
#include "maintenance/crash_report_package.h"

#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace vl::test {
namespace {

struct CrashRun {
    int signal = 0;
    std::optional<maintenance::CrashRecord> record;
    QString maps;
};

CrashRun runChild(const QString& mode, const QTemporaryDir& folder, const QString& home)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    child.setProcessEnvironment(environment);
    child.start(QStringLiteral(VL_CRASH_CHILD), {mode, folder.path()});
    EXPECT_TRUE(child.waitForFinished(20000));
    CrashRun run;
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << "the process still ends by its signal";
    run.record = maintenance::CrashRecord::read(folder.filePath(QStringLiteral("crash.record")));
    run.maps = folder.filePath(QStringLiteral("crash.maps"));
    return run;
}

QStringList functionsOf(const maintenance::CrashStackTrace& trace)
{
    QStringList names;
    for (const auto& frame : trace.frames)
        names.append(frame.function.value_or(QString()));
    return names;
}

QString eventText(const maintenance::CrashReportEvent& event)
{
    return QString::fromUtf8(QJsonDocument(event.toJson()).toJson());
}

TEST(CrashCaptureTest, ANullWriteOnAThreadGivesTheFaultingFramesAndNoPersonalData)
{
    QTemporaryDir folder;
    const CrashRun run = runChild(QStringLiteral("thread-null"), folder, QStringLiteral("/home/alice"));
    ASSERT_TRUE(run.record);
    EXPECT_EQ(run.record->signal, SIGSEGV);
    EXPECT_FALSE(run.record->onMainThread);
    ASSERT_FALSE(run.record->addresses.empty());
    EXPECT_LE(run.record->addresses.size(), 64u);
    QFile maps(run.maps);
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    EXPECT_EQ(maps.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions{});

    maintenance::CrashReportPackage::Options options;
    options.release = QStringLiteral("vellumet@0.1.0");
    auto event = maintenance::CrashReportPackage::eventForRecord(*run.record, run.maps, options);
    ASSERT_EQ(event.exceptions.size(), 1u);
    EXPECT_EQ(event.exceptions[0].type, QStringLiteral("SIGSEGV"));
    const auto& trace = *event.exceptions[0].stacktrace;
    ASSERT_GE(trace.frames.size(), 2u);
    // Outermost first: the innermost frame is the faulting write itself, its caller next.
    const QStringList functions = functionsOf(trace);
    EXPECT_TRUE(functions.last().contains(QStringLiteral("writeThroughNull"))) << functions.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(functions.contains(QStringLiteral("(anonymous namespace)::crashOnThisThread()")))
        << functions.join(QLatin1Char('\n')).toStdString();
    const auto& innermost = trace.frames.back();
    EXPECT_EQ(innermost.fileName, QStringLiteral("tests/maintenance/crash_child/crash_child.cpp"));
    EXPECT_TRUE(innermost.line.has_value());
    EXPECT_FALSE(event.debugImages.empty());
    EXPECT_FALSE(event.debugImages.front().codeId.isEmpty()) << "build ids go with the frames";

    maintenance::CrashEventScrubber(QStringLiteral("/home/alice"), QStringLiteral("alice")).scrub(event);
    const QString text = eventText(event);
    EXPECT_FALSE(text.contains(QStringLiteral("/home/"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("alice")));
    EXPECT_FALSE(text.contains(QStringLiteral("maps"))) << "the raw maps never become part of the event";
}

TEST(CrashCaptureTest, AnUncaughtExceptionKeepsItsTypeAndScrubbedText)
{
    QTemporaryDir folder;
    const CrashRun run = runChild(QStringLiteral("exception"), folder, QStringLiteral("/home/alice"));
    ASSERT_TRUE(run.record);
    EXPECT_EQ(run.record->signal, SIGABRT);
    EXPECT_TRUE(run.record->onMainThread);
    EXPECT_EQ(run.record->exceptionType, QStringLiteral("std::runtime_error"));
    EXPECT_EQ(run.record->exceptionWhat, QStringLiteral("cannot open /home/alice/Documents/secret.txt"));

    auto event = maintenance::CrashReportPackage::eventForRecord(*run.record, run.maps, {});
    EXPECT_TRUE(functionsOf(*event.exceptions[0].stacktrace).join(QLatin1Char(' ')).contains(QStringLiteral("openSecretFile")));
    maintenance::CrashEventScrubber(QStringLiteral("/home/alice"), QStringLiteral("alice")).scrub(event);
    EXPECT_EQ(event.exceptions[0].type, QStringLiteral("std::runtime_error"));
    EXPECT_EQ(event.exceptions[0].value, QStringLiteral("cannot open <path>"));
    EXPECT_FALSE(eventText(event).contains(QStringLiteral("alice")));
}

TEST(CrashCaptureTest, ANullWriteOnTheMainThreadIsRecordedAsSuch)
{
    QTemporaryDir folder;
    const CrashRun run = runChild(QStringLiteral("main-null"), folder, QStringLiteral("/root"));
    ASSERT_TRUE(run.record);
    EXPECT_TRUE(run.record->onMainThread);
    const auto event = maintenance::CrashReportPackage::eventForRecord(*run.record, run.maps, {});
    EXPECT_TRUE(functionsOf(*event.exceptions[0].stacktrace).contains(QStringLiteral("main")));
}

TEST(CrashCaptureTest, ARecordThatIsNotOneIsIgnored)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("crash.record"));
    for (const QByteArray& content : {QByteArray(), QByteArray("VLCR"), QByteArray(200, 'x')}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        EXPECT_FALSE(maintenance::CrashRecord::read(path));
    }
}

} // namespace
} // namespace vl::test
