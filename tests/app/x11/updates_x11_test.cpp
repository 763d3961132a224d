// Updates, crash reports and problem reports with the real executable, installed per user in the
// test's home and talking to a local TLS server whose test authority it trusts through
// SSL_CERT_FILE: a signed 0.2.0 is downloaded, verified and offered; Restart Now runs 0.2.0 with
// 0.1.0 kept and What's New shown; a tampered archive changes nothing; a SIGSEGV sent to the main
// thread is reported at the next start, scrubbed, with frames down to main, and not at all when
// reports are off.
#include "app/x11/desktop_test.h"

#include "maintenance/user_installation.h"
#include "platform/user_defaults.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslKey>
#include <QTest>

#include <archive.h>
#include <archive_entry.h>
#include <sodium.h>

#include <csignal>
#include <pwd.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vl::test {
namespace {

QByteArray tlsFixture(const QString& name)
{
    QFile file(QStringLiteral(VL_FIXTURES_DIR "/tls/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Copies the built command and program, their resources and the engine modules into `folder` as
// release `version`.
void stageRelease(const QString& folder, const QString& version)
{
    const QString built = QFileInfo(QStringLiteral(VL_VELLUMET_EXECUTABLE)).absolutePath();
    for (const char* executable : {"/vellumet", "/vellumet-app"})
        ASSERT_TRUE(QFile::copy(built + QLatin1String(executable), folder + QLatin1String(executable)));
    for (const char* part : {"/share", "/engines"}) {
        QDirIterator it(built + QLatin1String(part), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString target = folder + QLatin1Char('/') + QDir(built).relativeFilePath(path);
            QDir().mkpath(QFileInfo(target).absolutePath());
            ASSERT_TRUE(QFile::copy(path, target));
        }
    }
    const QString info = folder + QStringLiteral("/share/vellumet/Info.json");
    QFile::remove(info);
    QFile file(info);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(QJsonObject{{QStringLiteral("CFBundleIdentifier"), QStringLiteral("app.vellumet")},
                                         {QStringLiteral("CFBundleShortVersionString"), version},
                                         {QStringLiteral("CFBundleVersion"), QStringLiteral("1")},
                                         {QStringLiteral("VLInstallation"), QStringLiteral("user")}})
                   .toJson());
    file.close();
    QFile notes(folder + QStringLiteral("/share/vellumet/ReleaseNotes/v") + version + QStringLiteral(".md"));
    if (!notes.exists()) {
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
        notes.write("# Vellumet " + version.toUtf8() + "\n\n## New\n\n- Updates install themselves\n- Crash reports "
                    "leave no *personal* data\n\n> Restart once to finish.\n");
    }
}

QByteArray archiveOf(const QString& folder)
{
    const QString path = folder + QStringLiteral(".tar.gz");
    archive* writer = archive_write_new();
    archive_write_set_format_pax_restricted(writer);
    archive_write_add_filter_gzip(writer);
    archive_write_set_filter_option(writer, "gzip", "compression-level", "1");
    archive_write_open_filename(writer, QFile::encodeName(path).constData());
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        QFile input(file);
        input.open(QIODevice::ReadOnly);
        const QByteArray content = input.readAll();
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, QDir(folder).relativeFilePath(file).toUtf8().constData());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, QFileInfo(file).isExecutable() ? 0755 : 0644);
        archive_entry_set_size(entry, content.size());
        archive_write_header(writer, entry);
        archive_write_data(writer, content.constData(), static_cast<size_t>(content.size()));
        archive_entry_free(entry);
    }
    archive_write_close(writer);
    archive_write_free(writer);
    QFile result(path);
    result.open(QIODevice::ReadOnly);
    return result.readAll();
}

class UpdatesX11Test : public DesktopTest {
protected:
    void prepare() override
    {
        ASSERT_GE(sodium_init(), 0);
        publicKey.resize(crypto_sign_PUBLICKEYBYTES);
        secretKey.resize(crypto_sign_SECRETKEYBYTES);
        crypto_sign_keypair(reinterpret_cast<unsigned char*>(publicKey.data()),
                            reinterpret_cast<unsigned char*>(secretKey.data()));
        server.route(QStringLiteral("/feed.xml"), [this] { return QHttpServerResponse("application/rss+xml", feed); });
        server.route(QStringLiteral("/vellumet-0.2.0.tar.gz"),
                     [this] { return QHttpServerResponse("application/gzip", served); });
        server.route(QStringLiteral("/api/<arg>/envelope/"), [this](const QString&, const QHttpServerRequest& request) {
            envelopes.append(request.body());
            return QHttpServerResponse(QHttpServerResponse::StatusCode::Ok);
        });
        server.sslSetup(QSslCertificate(tlsFixture(QStringLiteral("server.pem"))),
                        QSslKey(tlsFixture(QStringLiteral("server.key")), QSsl::Rsa));
        port = server.listen(QHostAddress::LocalHost, 0);
        ASSERT_NE(port, 0);
        environment.insert(QStringLiteral("SSL_CERT_FILE"), QStringLiteral(VL_FIXTURES_DIR "/tls/ca.pem"));
        environment.insert(QStringLiteral("SUFeedURL"), QStringLiteral("https://localhost:%1/feed.xml").arg(port));
        environment.insert(QStringLiteral("SUPublicEDKey"), QString::fromLatin1(publicKey.toBase64()));
        environment.insert(QStringLiteral("VLCrashReportsDSN"), QStringLiteral("https://0ffe@localhost:%1/7").arg(port));
    }

    void writeReportsSetting(bool on)
    {
        writeSettings({}, [on](platform::UserDefaults& defaults) { defaults.set(QStringLiteral("sendsCrashReports"), on); });
    }

    void offer(const QByteArray& signedArchive, const QByteArray& sent)
    {
        served = sent;
        QByteArray signature(crypto_sign_BYTES, 0);
        crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(signedArchive.constData()),
                             static_cast<size_t>(signedArchive.size()),
                             reinterpret_cast<const unsigned char*>(secretKey.constData()));
        feed = QStringLiteral(R"(<?xml version="1.0"?><rss version="2.0" xmlns:vl="https://vellumet.invalid/xmlns"><channel>
<item><vl:version>0.2.0</vl:version><description># Vellumet 0.2.0</description>
<enclosure url="https://localhost:%1/vellumet-0.2.0.tar.gz" length="%2" vl:edSignature="%3"/></item></channel></rss>)")
                   .arg(port)
                   .arg(signedArchive.size())
                   .arg(QString::fromLatin1(signature.toBase64()))
                   .toUtf8();
    }

    // Installs the built executable as 0.1.0 and makes the 0.2.0 archive.
    QByteArray installAndPackage()
    {
        maintenance::UserInstallation installation(home.path());
        const auto partial = installation.preparePartial(QStringLiteral("0.1.0"));
        stageRelease(*partial, QStringLiteral("0.1.0"));
        EXPECT_TRUE(installation.activate(QStringLiteral("0.1.0")));
        installation.confirmReady(QStringLiteral("0.1.0"));
        const QString next = home.filePath(QStringLiteral("release-0.2.0"));
        QDir().mkpath(next);
        stageRelease(next, QStringLiteral("0.2.0"));
        return archiveOf(next);
    }

    void launch(const QString& executable)
    {
        output.clear();
        standardError.clear();
        application.setProcessEnvironment(environment);
        application.setProcessChannelMode(QProcess::SeparateChannels);
        application.start(executable, {});
        ASSERT_TRUE(application.waitForStarted(10000));
        ASSERT_TRUE(waitForOutput("vellumet: ready\n", 1)) << errors();
    }

    bool waitForOutput(const QByteArray& line, int times, int timeoutMs = 90000)
    {
        return QTest::qWaitFor(
            [&] {
                output += application.readAllStandardOutput();
                standardError += application.readAllStandardError();
                return output.count(line) >= times;
            },
            timeoutMs);
    }

    // The first visible window whose name matches the POSIX pattern, whole.
    static std::optional<qulonglong> visibleWindowMatching(const QString& pattern)
    {
        const auto found = xdotoolOutput({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                          QLatin1Char('^') + pattern + QLatin1Char('$')});
        bool ok = false;
        const qulonglong id = found ? found->section(QLatin1Char('\n'), 0, 0).toULongLong(&ok) : 0;
        return ok ? std::optional<qulonglong>(id) : std::nullopt;
    }

    // The place of the visible window whose name matches the pattern, once the window manager has
    // placed it and, for a window the program gives the keyboard (`takesKeyboard`), once it has the
    // keyboard. What was last seen goes to `looked`, for a failure's message.
    std::optional<QRect> shownWindow(const QString& pattern, bool takesKeyboard, int timeoutMs = 60000)
    {
        std::optional<QRect> place;
        if (!QTest::qWaitFor(
                [&] {
                    standardError += application.readAllStandardError();
                    place.reset();
                    const auto window = visibleWindowMatching(pattern);
                    const bool isPlaced = window && placedByWindowManager(*window);
                    const auto key = window && takesKeyboard ? keyWindowOf(application.processId()) : std::nullopt;
                    looked = window ? QStringLiteral("window %1 %2, %3")
                                          .arg(QString::number(*window, 16),
                                               isPlaced ? QStringLiteral("placed") : QStringLiteral("not placed"),
                                               !takesKeyboard ? QStringLiteral("shown without the keyboard")
                                               : key ? QStringLiteral("the program's key window %1").arg(key->id, 0, 16)
                                                     : QStringLiteral("no window of the program has the keyboard"))
                                    : QStringLiteral("no window named ") + pattern;
                    if (!isPlaced || (takesKeyboard && (!key || key->id != *window)))
                        return false;
                    place = windowGeometry(*window);
                    return place.has_value();
                },
                timeoutMs))
            return std::nullopt;
        return place;
    }

    // Every envelope the server took, whole, for a failure's message.
    std::string arrived() const
    {
        std::string text = std::to_string(envelopes.size()) + " envelope(s) arrived";
        for (const QByteArray& envelope : envelopes)
            text += "\n---\n" + envelope.toStdString();
        return text;
    }

    QByteArray publicKey;
    QByteArray secretKey;
    QHttpServer server;
    quint16 port = 0;
    QByteArray feed;
    QByteArray served;
    QList<QByteArray> envelopes;
    QByteArray output;
    QByteArray standardError;
    QString looked;
};

TEST_F(UpdatesX11Test, ASignedUpdateIsOfferedAndRestartNowRunsItWithWhatsNew)
{
    writeReportsSetting(false);
    const QByteArray archive = installAndPackage();
    offer(archive, archive);
    maintenance::UserInstallation installation(home.path());
    launch(installation.launcherLink());

    // The prompt shows without taking the keyboard from what the user is doing; the click needs only
    // its place.
    const auto prompt = shownWindow(QStringLiteral("Vellumet Update"), false);
    ASSERT_TRUE(prompt) << looked.toStdString() << "; " << standardError.toStdString();
    EXPECT_FALSE(saveScreenArea(*prompt, QStringLiteral("update-prompt")).isEmpty());
    const auto window = visibleWindowNamed(QStringLiteral("Vellumet Update"));
    ASSERT_TRUE(window);
    // Restart Now, at the panel's lower right.
    ASSERT_TRUE(xdotoolOutput({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(prompt->right() - 62),
                               QString::number(prompt->bottom() - 51), QStringLiteral("click"), QStringLiteral("1")}));

    ASSERT_TRUE(waitForOutput("vellumet: quit\n", 1)) << standardError.toStdString();
    ASSERT_TRUE(waitForOutput("vellumet: ready\n", 2)) << "the new version starts in place: " << standardError.toStdString();
    EXPECT_EQ(installation.currentVersion(), QStringLiteral("0.2.0"));
    EXPECT_EQ(installation.previousVersion(), QStringLiteral("0.1.0"));
    EXPECT_TRUE(QFileInfo(installation.versionFolder(QStringLiteral("0.1.0")) + QStringLiteral("/vellumet")).isFile());
    EXPECT_EQ(application.state(), QProcess::Running);

    // xdotool's patterns are POSIX ones, where an escaped apostrophe means the end of the text.
    const auto whatsNew = shownWindow(QStringLiteral("What.s New in Vellumet"), true);
    ASSERT_TRUE(whatsNew) << looked.toStdString() << "; " << standardError.toStdString();
    EXPECT_FALSE(saveScreenArea(*whatsNew, QStringLiteral("whats-new")).isEmpty());
}

TEST_F(UpdatesX11Test, ATamperedArchiveIsNotInstalledAndChangesNothing)
{
    writeReportsSetting(false);
    const QByteArray archive = installAndPackage();
    QByteArray tampered = archive;
    tampered[tampered.size() - 100] = static_cast<char>(tampered[tampered.size() - 100] ^ 0x20);
    offer(archive, tampered);
    maintenance::UserInstallation installation(home.path());
    launch(installation.launcherLink());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            standardError += application.readAllStandardError();
            return standardError.contains("stage=failed version=0.2.0");
        },
        90000))
        << standardError.toStdString();
    EXPECT_TRUE(standardError.contains("failure=verification"));
    EXPECT_EQ(installation.currentVersion(), QStringLiteral("0.1.0"));
    EXPECT_FALSE(QFileInfo::exists(installation.versionFolder(QStringLiteral("0.2.0"))));
    EXPECT_FALSE(QFileInfo::exists(installation.partialFolder(QStringLiteral("0.2.0"))));
    EXPECT_FALSE(visibleWindowNamed(QStringLiteral("Vellumet Update")));
}

// The event of an envelope: its third line.
QJsonObject eventOf(const QByteArray& envelope)
{
    return QJsonDocument::fromJson(envelope.split('\n').value(2)).object();
}

QJsonObject firstException(const QJsonObject& event)
{
    return event.value(QStringLiteral("exception")).toObject().value(QStringLiteral("values")).toArray().at(0).toObject();
}

// The running program's own report of a main thread that did not answer for two seconds. A loaded
// machine makes one at a start beside the last run's crash (the first report sent opens the
// network engine on the main thread): it is right, and it is not the crash being checked.
bool isHangReport(const QByteArray& envelope)
{
    return firstException(eventOf(envelope)).value(QStringLiteral("type")).toString() == QLatin1String("App Hanging");
}

QString userName()
{
    const passwd* entry = getpwuid(getuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

TEST_F(UpdatesX11Test, ACrashOfTheMainThreadIsSentScrubbedAtTheNextStart)
{
    writeReportsSetting(true);
    launch(QStringLiteral(VL_VELLUMET_EXECUTABLE));
    const qint64 pid = application.processId();
    // The crash comes while the main thread waits in its event loop, where a user's crash of an
    // idle program would find it (a stack caught inside a library's call stub cannot be walked
    // back to main).
    QFile mainThreadCall(QStringLiteral("/proc/%1/syscall").arg(pid));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (!mainThreadCall.open(QIODevice::ReadOnly))
                return false;
            const QByteArray number = mainThreadCall.readAll().split(' ').value(0).trimmed();
            mainThreadCall.close();
            return number == "7" || number == "271"; // poll, ppoll
        },
        30000))
        << "the program's main thread never waited in its event loop";
    ASSERT_EQ(syscall(SYS_tgkill, pid, pid, SIGSEGV), 0);
    ASSERT_TRUE(application.waitForFinished(30000));
    EXPECT_EQ(application.exitStatus(), QProcess::CrashExit);
    const QString records = home.filePath(QStringLiteral("cache/Vellumet/crash-reports/records"));
    EXPECT_TRUE(QFileInfo::exists(records + QStringLiteral("/crash.record")));

    launch(QStringLiteral(VL_VELLUMET_EXECUTABLE));
    // The reports that waited at the start have all been sent once the program says so; a crash
    // sent twice has arrived twice by then. That line can come before the crash's answer (a flush
    // that ran out of time leaves it on its way), so the crash itself is waited for as well.
    const auto reports = [&] {
        QList<QByteArray> found;
        for (const QByteArray& envelope : envelopes) {
            if (!isHangReport(envelope))
                found.append(envelope);
        }
        return found;
    };
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            standardError += application.readAllStandardError();
            return standardError.contains("start flush finished") && !reports().isEmpty();
        },
        90000))
        << arrived() << "\n" << standardError.toStdString() << errors();
    ASSERT_EQ(reports().size(), 1) << "the crash, once, and nothing else but hang reports: " << arrived();
    const QByteArray body = reports().first();
    const QJsonObject exception = firstException(eventOf(body));
    EXPECT_EQ(exception.value(QStringLiteral("type")).toString(), QStringLiteral("SIGSEGV")) << arrived();
    const QJsonArray frames = exception.value(QStringLiteral("stacktrace")).toObject().value(QStringLiteral("frames")).toArray();
    bool sawMain = false;
    QStringList seen;
    for (const QJsonValue& frame : frames) {
        const QJsonObject object = frame.toObject();
        seen.append(object.value(QStringLiteral("function")).toString() + QLatin1Char(' ')
                    + object.value(QStringLiteral("filename")).toString());
        sawMain = sawMain
            || (object.value(QStringLiteral("function")).toString() == QLatin1String("main")
                && object.value(QStringLiteral("filename")).toString() == QLatin1String("src/app/main.cpp"));
    }
    EXPECT_TRUE(sawMain) << seen.join(QLatin1Char('\n')).toStdString();
    // Whatever was sent, hang reports included, went through the scrubber.
    const QByteArray sent = envelopes.join('\n');
    EXPECT_FALSE(sent.contains(home.path().toUtf8())) << "no home path";
    const QString user = userName();
    if (!user.isEmpty()) {
        EXPECT_FALSE(sent.contains(QStringLiteral("/%1/").arg(user).toUtf8())) << "no user name in a path";
    }
    // The host name as a name of its own: a short one ("vm") may stand inside random identifiers.
    const QRegularExpression hostAsAWord(QStringLiteral("(?<![A-Za-z0-9])%1(?![A-Za-z0-9])")
                                             .arg(QRegularExpression::escape(QSysInfo::machineHostName())),
                                         QRegularExpression::CaseInsensitiveOption);
    EXPECT_FALSE(hostAsAWord.match(QString::fromUtf8(sent)).hasMatch()) << "no host name";
    EXPECT_FALSE(QFileInfo::exists(records + QStringLiteral("/crash.maps.claimed"))) << "the maps stay and go";
}

TEST_F(UpdatesX11Test, WithReportsOffACrashLeavesNothingAndSendsNothing)
{
    writeReportsSetting(false);
    launch(QStringLiteral(VL_VELLUMET_EXECUTABLE));
    const qint64 pid = application.processId();
    ASSERT_EQ(syscall(SYS_tgkill, pid, pid, SIGSEGV), 0);
    ASSERT_TRUE(application.waitForFinished(30000));
    EXPECT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral("cache/Vellumet/crash-reports/records/crash.record"))));
    launch(QStringLiteral(VL_VELLUMET_EXECUTABLE));
    // The start says in its log that it sends nothing; one that took reports as on says instead
    // once it has sent what waited, and what it sent has arrived by then.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            standardError += application.readAllStandardError();
            return standardError.contains("start reports off") || standardError.contains("start flush finished");
        },
        90000))
        << standardError.toStdString();
    EXPECT_TRUE(standardError.contains("start reports off problem reports pending=0")) << standardError.toStdString();
    EXPECT_TRUE(envelopes.isEmpty()) << arrived();
}

} // namespace
} // namespace vl::test
