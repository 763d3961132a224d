// vellumet-share-server as a client on the internet meets it: the server's own process, requests
// written by hand over TLS (or plain HTTP, as its proxy sends them) from loopback addresses, the
// hostile ones among them.
#include "agentdocs/agent_document_input_events.h"
#include "common/await_task.h"
#include "foundation/ephemeral_http_session.h"
#include "platform/secrets/secret_store.h"
#include "share/fake_share_server.h"
#include "share/http_share_service.h"
#include "share/share_device_token.h"
#include "share/share_http_client.h"
#include "share/share_server_address.h"
#include "share/share_sign_in_code.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <tuple>

#include <csignal>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vl::share::server_process {

// Deadlines a loaded two-core machine meets.
constexpr int kAnswerMs = 60000;

struct HttpAnswer {
    // 0: the connection ended (or the deadline came) before a whole answer.
    int status = 0;
    QByteArray head;
    QByteArray body;

    QByteArray header(const QByteArray& name) const
    {
        for (const QByteArray& line : head.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
                return line.mid(colon + 1).trimmed();
        }
        return {};
    }
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

// One client connection, from a loopback address of its own choosing (all of 127/8 is loopback);
// with `receiveBuffer`, the system holds about that much of what the server sends for it (as on a
// slow link), and the rest waits at the server.
class ClientConnection {
public:
    ClientConnection(quint16 port, bool tls, const QString& from = QStringLiteral("127.0.0.1"), int receiveBuffer = 0)
        : m_socket(std::make_unique<QSslSocket>())
    {
        m_socket->setPeerVerifyMode(QSslSocket::VerifyNone);
        m_socket->bind(QHostAddress(from));
        // Before connecting: the window the connection agrees on follows from it.
        if (receiveBuffer > 0)
            setsockopt(int(m_socket->socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof(receiveBuffer));
        if (tls)
            m_socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
        else
            m_socket->connectToHost(QHostAddress::LocalHost, port);
        m_open = tls ? m_socket->waitForEncrypted(kAnswerMs) : m_socket->waitForConnected(kAnswerMs);
    }

    bool isOpen() const { return m_open && m_socket->state() == QAbstractSocket::ConnectedState; }
    // Takes no more of what the server sends than `bytes` until read: the rest waits in the
    // system's buffers, and then at the server.
    void takeAtMost(qint64 bytes) { m_socket->setReadBufferSize(bytes); }
    // Whether the server has ended the connection, as the system knows it, without taking anything
    // of what it sent (reading would empty the server's buffers).
    bool endedUnread() const
    {
        tcp_info info{};
        socklen_t size = sizeof(info);
        if (getsockopt(int(m_socket->socketDescriptor()), IPPROTO_TCP, TCP_INFO, &info, &size) != 0)
            return true;
        return info.tcpi_state != TCP_ESTABLISHED;
    }
    void write(const QByteArray& bytes)
    {
        m_socket->write(bytes);
        m_socket->flush();
    }
    // Writes until the bytes are sent or the deadline comes; false when they were not all sent.
    bool send(const QByteArray& bytes, int deadlineMs = kAnswerMs)
    {
        write(bytes);
        QDeadlineTimer deadline(deadlineMs);
        while (m_socket->bytesToWrite() > 0 && m_socket->state() == QAbstractSocket::ConnectedState
               && !deadline.hasExpired())
            m_socket->waitForBytesWritten(int(qMax<qint64>(1, deadline.remainingTime())));
        return m_socket->bytesToWrite() == 0;
    }

    // Sends `bytes` as an HTTP client sends a body: a piece at a time as the connection takes it
    // (over TLS one large write is encrypted whole before its first byte leaves, and the connection
    // stays silent meanwhile), keeping what the server answers meanwhile as such a client does: an
    // answer sent early, before the server ends the connection under the rest, is read then. Stops
    // when the connection ends or the deadline comes; false when not all was sent.
    bool stream(const QByteArray& bytes, int deadlineMs = kAnswerMs)
    {
        constexpr qsizetype kPiece = 1 << 20;
        QDeadlineTimer deadline(deadlineMs);
        const auto unsent = [this] { return m_socket->bytesToWrite() + m_socket->encryptedBytesToWrite(); };
        for (qsizetype sent = 0; sent < bytes.size(); sent += kPiece) {
            write(bytes.mid(sent, kPiece));
            while (unsent() > 0 && m_socket->state() == QAbstractSocket::ConnectedState && !deadline.hasExpired())
                m_socket->waitForBytesWritten(int(qMax<qint64>(1, deadline.remainingTime())));
            // Nothing is read from the system but by a wait: a look, without waiting, at what came.
            if (m_socket->state() == QAbstractSocket::ConnectedState)
                m_socket->waitForReadyRead(0);
            m_buffer += m_socket->readAll();
            if (unsent() > 0 || m_socket->state() != QAbstractSocket::ConnectedState)
                return false;
        }
        return true;
    }

    HttpAnswer read(int deadlineMs = kAnswerMs)
    {
        QDeadlineTimer deadline(deadlineMs);
        HttpAnswer answer;
        for (;;) {
            m_buffer += m_socket->readAll();
            const qsizetype end = m_buffer.indexOf("\r\n\r\n");
            if (end >= 0) {
                answer.head = m_buffer.left(end);
                const qint64 length = answer.header("Content-Length").toLongLong();
                if (m_buffer.size() >= end + 4 + length) {
                    answer.body = m_buffer.mid(end + 4, length);
                    m_buffer.remove(0, end + 4 + length);
                    answer.status = answer.head.split(' ').value(1).toInt();
                    return answer;
                }
            }
            if (m_socket->state() != QAbstractSocket::ConnectedState || deadline.hasExpired())
                return answer;
            m_socket->waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        }
    }

    // Whether the head of an answer has come, without waiting for one: what the system holds is
    // taken (and kept for read()), nothing is waited for.
    bool hasAnswerHead()
    {
        while (m_socket->state() == QAbstractSocket::ConnectedState && m_socket->waitForReadyRead(0))
            m_buffer += m_socket->readAll();
        m_buffer += m_socket->readAll();
        return m_buffer.contains("\r\n\r\n");
    }

    // Whether the server closed the connection before the deadline (what it sent is dropped).
    bool closedWithin(int deadlineMs)
    {
        QDeadlineTimer deadline(deadlineMs);
        while (m_socket->state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
            m_socket->waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
            m_buffer += m_socket->readAll();
        }
        return m_socket->state() != QAbstractSocket::ConnectedState;
    }
    QByteArray received() const { return m_buffer; }

    // Reads nothing for `ms`: what the server sends waits in the system's buffers, which fill, and
    // then at the server. Whether the connection is still open then.
    bool stopReading(int ms)
    {
        // The pause is what is tried: nothing in this process touches the connection meanwhile.
        QThread::msleep(ulong(ms));
        m_buffer += m_socket->readAll();
        return m_socket->state() == QAbstractSocket::ConnectedState && m_socket->waitForReadyRead(kAnswerMs);
    }

private:
    std::unique_ptr<QSslSocket> m_socket;
    QByteArray m_buffer;
    bool m_open = false;
};

QByteArray requestText(const QByteArray& method, const QByteArray& target, QList<QByteArray> fields = {},
                       const QByteArray& body = {}, bool close = true)
{
    QByteArray text = method + ' ' + target + " HTTP/1.1\r\nHost: localhost\r\n";
    for (const QByteArray& field : fields)
        text += field + "\r\n";
    if (!body.isEmpty() || method == "POST" || method == "PUT")
        text += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    if (close)
        text += "Connection: close\r\n";
    return text + "\r\n" + body;
}

QByteArray formBody(const QList<std::pair<QByteArray, QByteArray>>& fields)
{
    QByteArray body;
    for (const auto& [name, value] : fields)
        body += (body.isEmpty() ? "" : "&") + name + '=' + QUrl::toPercentEncoding(QString::fromUtf8(value));
    return body;
}

QByteArray newToken()
{
    return QUuid::createUuid().toByteArray(QUuid::Id128) + QUuid::createUuid().toByteArray(QUuid::Id128);
}

QByteArray bearer(const QByteArray& token)
{
    return "Authorization: Bearer " + token;
}

constexpr char kOwnersPassword[] = "correct horse battery";

// The server's executable on a data folder of its own.
class ShareServerProcessTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }
    void TearDown() override { stop(); }

    QString dataFolder() const { return folder.filePath(QStringLiteral("data")); }

    // Starts the server (over TLS unless `plain`); false when it did not say it listens.
    bool start(QStringList arguments = {}, bool plain = false, std::optional<rlim_t> descriptors = std::nullopt)
    {
        stop();
        tls = !plain;
        process = std::make_unique<QProcess>();
        arguments << QStringLiteral("--data") << dataFolder() << QStringLiteral("--listen") << QStringLiteral("127.0.0.1:0");
        if (tls) {
            arguments << QStringLiteral("--certificate") << QStringLiteral(VL_FIXTURES_DIR "/tls/server.pem")
                      << QStringLiteral("--key") << QStringLiteral(VL_FIXTURES_DIR "/tls/server.key");
        }
        if (descriptors || largestFile) {
            process->setChildProcessModifier([descriptors, fileBytes = largestFile] {
                if (descriptors) {
                    const rlimit both{*descriptors, *descriptors};
                    setrlimit(RLIMIT_NOFILE, &both);
                }
                if (fileBytes) {
                    // A write past the limit fails (EFBIG) as one on a full disk does: the server
                    // itself keeps the limit's signal from ending it.
                    const rlimit both{*fileBytes, *fileBytes};
                    setrlimit(RLIMIT_FSIZE, &both);
                }
            });
        }
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(QStringLiteral(VL_SHARE_SERVER_EXECUTABLE), arguments);
        QByteArray output;
        QDeadlineTimer deadline(kAnswerMs);
        static const QRegularExpression listening(QStringLiteral("listening on \\S+:(\\d+)\\n"));
        while (!deadline.hasExpired() && process->state() != QProcess::NotRunning) {
            process->waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
            output += process->readAllStandardOutput();
            const auto match = listening.match(QString::fromUtf8(output));
            if (match.hasMatch()) {
                port = quint16(match.captured(1).toUInt());
                static const QRegularExpression code(QStringLiteral("set-up code (\\S+)"));
                setUpCode = code.match(QString::fromUtf8(output)).captured(1).toUtf8();
                return true;
            }
        }
        ADD_FAILURE() << "the server did not start: " << output.toStdString();
        return false;
    }

    void stop()
    {
        if (!process)
            return;
        process->terminate();
        if (!process->waitForFinished(kAnswerMs))
            process->kill();
        process->waitForFinished(kAnswerMs);
        process.reset();
    }

    std::unique_ptr<ClientConnection> connect(const QString& from = QStringLiteral("127.0.0.1")) const
    {
        return std::make_unique<ClientConnection>(port, tls, from);
    }

    // One request on a connection of its own.
    HttpAnswer request(const QByteArray& method, const QByteArray& target, QList<QByteArray> fields = {},
                       const QByteArray& body = {}, const QString& from = QStringLiteral("127.0.0.1")) const
    {
        auto connection = connect(from);
        if (!connection->isOpen())
            return {};
        connection->write(requestText(method, target, std::move(fields), body));
        return connection->read();
    }

    HttpAnswer api(const QByteArray& method, const QByteArray& path, const QByteArray& token,
                   const QByteArray& body = {}) const
    {
        QList<QByteArray> fields;
        if (!token.isEmpty())
            fields.append(bearer(token));
        if (!body.isEmpty())
            fields.append("Content-Type: application/json");
        return request(method, "/api/share/v1/" + path, fields, body);
    }

    // The page a computer's Sign In… opens ("/sign-up/?code=…"), as the server names it.
    QByteArray signInPage(const QByteArray& token) const
    {
        const HttpAnswer link = api("POST", "sign-up-link", token);
        EXPECT_EQ(link.status, 200) << link.body.toStdString();
        const QUrl url(link.json().value(QStringLiteral("url")).toString());
        return url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
    }

    // What the owner does in the browser Vellumet opens for the computer holding `token`: sets
    // up the server (the first time) or gives the password, and confirms the code. The session
    // cookie ("vlshare=…").
    QByteArray signIn(const QByteArray& token)
    {
        QByteArray page = signInPage(token);
        const bool first = !setUpCode.isEmpty() && page.startsWith("/sign-up/");
        if (!first)
            page.replace("/sign-up/", "/login/");
        const HttpAnswer done = request(
            "POST", page, {"Content-Type: application/x-www-form-urlencoded"},
            first ? formBody({{"setup", setUpCode}, {"password", kOwnersPassword}, {"repeat", kOwnersPassword}, {"match", "yes"}})
                  : formBody({{"password", kOwnersPassword}, {"match", "yes"}}));
        EXPECT_EQ(done.status, 200) << done.body.toStdString();
        if (first)
            setUpCode.clear();
        return done.header("Set-Cookie").split(';').value(0);
    }

    // A share of the owner's (token bound); its id.
    QString createShare(const QByteArray& token, const QByteArray& title = "Take")
    {
        const HttpAnswer made = api("POST", "shares", token, R"({"title":")" + title + R"(","durationMs":1000})");
        EXPECT_EQ(made.status, 201) << made.body.toStdString();
        return made.json().value(QStringLiteral("id")).toString();
    }

    // The server started (over plain HTTP or TLS) with its owner signed in, and a video of `size`
    // bytes that differ from their neighbours shared: the video, and the share's id (empty when the
    // server did not start).
    std::pair<QByteArray, QString> startWithAVideo(qsizetype size, bool plain)
    {
        QByteArray video(size, Qt::Uninitialized);
        for (qsizetype i = 0; i < video.size(); ++i)
            video[i] = char((i * 7 + i / 65521) & 0xff);
        if (!start({}, plain))
            return {video, QString()};
        const QByteArray owner = newToken();
        signIn(owner);
        return {video, uploadVideo(owner, video)};
    }

    // A share whose video (`video`) is uploaded in parts of the server's size (8 MiB) and complete.
    QString uploadVideo(const QByteArray& token, const QByteArray& video)
    {
        const QString id = createShare(token);
        const QByteArray base = "shares/" + id.toLatin1();
        EXPECT_EQ(api("POST", base + "/video", token, R"({"bytes":)" + QByteArray::number(video.size()) + "}").status, 200);
        const qsizetype partBytes = 8 << 20;
        QByteArray parts;
        for (qsizetype from = 0, number = 1; from < video.size(); from += partBytes, ++number) {
            const HttpAnswer part = api("PUT", base + "/video/parts/" + QByteArray::number(number), token, video.mid(from, partBytes));
            EXPECT_EQ(part.status, 200);
            parts += QByteArray(parts.isEmpty() ? "" : ",") + R"({"number":)" + QByteArray::number(number) + R"(,"etag":")"
                + part.json().value(QStringLiteral("etag")).toString().toLatin1() + R"("})";
        }
        EXPECT_EQ(api("POST", base + "/video/complete", token, R"({"parts":[)" + parts + "]}").status, 200);
        return id;
    }

    // A share with a video of 4096 bytes, the input file input-1.json and a complete agent
    // document of `files` (path and content), as an upload leaves it.
    QString shareWithDocument(const QByteArray& token, const QByteArray& input,
                              const QList<std::pair<QByteArray, QByteArray>>& files)
    {
        const QString id = uploadVideo(token, QByteArray(4096, 'v'));
        const QByteArray base = "shares/" + id.toLatin1();
        EXPECT_EQ(api("PUT", base + "/inputs/input-1.json", token, input).status, 200);
        QByteArray listed;
        for (const auto& [path, content] : files)
            listed += QByteArray(listed.isEmpty() ? "" : ",") + R"({"path":")" + path + R"(","bytes":)" + QByteArray::number(content.size()) + "}";
        const HttpAnswer version = api("POST", base + "/document", token, R"({"title":"T","files":[)" + listed + "]}");
        EXPECT_EQ(version.status, 200);
        const QByteArray v = QByteArray::number(version.json().value(QStringLiteral("version")).toInteger());
        for (const auto& [path, content] : files)
            EXPECT_EQ(api("PUT", base + "/document/" + v + "/files/" + path, token, content).status, 200) << path.toStdString();
        EXPECT_EQ(api("POST", base + "/document/" + v + "/complete", token).status, 200);
        return id;
    }

    QTemporaryDir folder;
    // The largest file the server may write (RLIMIT_FSIZE); none: no limit.
    std::optional<rlim_t> largestFile;
    std::unique_ptr<QProcess> process;
    quint16 port = 0;
    bool tls = true;
    QByteArray setUpCode;
};

// A computer is signed in only by the owner: the first sign-up takes the code printed as the
// server started, and every sign-in needs the owner to confirm the code Vellumet shows for it.
// The owner sees the computers on /account/ and signs each out.
TEST_F(ShareServerProcessTest, OnlyTheOwnerSignsInAComputerAndSignsItOut)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}$")).match(QString::fromLatin1(setUpCode)).hasMatch())
        << setUpCode.toStdString();
    const QString codeFile = QDir(dataFolder()).filePath(QStringLiteral("setup-code"));
    ASSERT_TRUE(QFile::exists(codeFile));
    EXPECT_EQ(QFile::permissions(codeFile) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());

    const QByteArray owner = newToken();
    const QByteArray page = signInPage(owner);
    ASSERT_TRUE(page.startsWith("/sign-up/?code=")) << page.toStdString();
    // The page shows the code Vellumet shows for the address it opened.
    const QString shown = shareSignInCode(QUrl(QString::fromLatin1("https://localhost" + page)));
    ASSERT_EQ(shown.size(), 7);
    const HttpAnswer form = request("GET", page);
    EXPECT_EQ(form.status, 200);
    EXPECT_TRUE(form.body.contains(QByteArray("<strong id=\"sign-in-code\">" + shown.toUtf8() + "</strong>"))) << form.body.toStdString();

    const QByteArray formType = "Content-Type: application/x-www-form-urlencoded";
    const struct {
        const char* what;
        QList<std::pair<QByteArray, QByteArray>> fields;
        int status;
    } signUps[] = {
        {"no set-up code", {{"password", kOwnersPassword}, {"repeat", kOwnersPassword}, {"match", "yes"}}, 403},
        {"a wrong set-up code", {{"setup", "0000-0000-0000"}, {"password", kOwnersPassword}, {"repeat", kOwnersPassword}, {"match", "yes"}}, 403},
        {"the set-up code and one more character", {{"setup", setUpCode + "0"}, {"password", kOwnersPassword}, {"repeat", kOwnersPassword}, {"match", "yes"}}, 403},
        {"the codes not confirmed", {{"setup", setUpCode}, {"password", kOwnersPassword}, {"repeat", kOwnersPassword}}, 400},
    };
    for (const auto& s : signUps) {
        EXPECT_EQ(request("POST", page, {formType}, formBody(s.fields)).status, s.status) << s.what;
        EXPECT_EQ(api("GET", "shares", owner).status, 403) << s.what;
        EXPECT_TRUE(QFile::exists(codeFile)) << s.what;
    }
    const QByteArray cookie = signIn(owner);
    EXPECT_EQ(api("GET", "shares", owner).status, 200);
    EXPECT_FALSE(QFile::exists(codeFile));

    // A stranger makes a link for his own computer and sends it to the owner, who gives the
    // password there but sees that the code is not the one his Vellumet shows.
    const QByteArray stranger = newToken();
    QByteArray trap = signInPage(stranger);
    trap.replace("/sign-up/", "/login/");
    const HttpAnswer trapped = request("GET", trap);
    EXPECT_TRUE(trapped.body.contains(shareSignInCode(QUrl(QString::fromLatin1("https://localhost" + trap))).toUtf8()));
    EXPECT_EQ(request("POST", trap, {formType}, formBody({{"password", kOwnersPassword}})).status, 400);
    EXPECT_EQ(api("GET", "shares", stranger).status, 403);
    EXPECT_EQ(api("DELETE", "shares/" + createShare(owner).toLatin1(), stranger).status, 403);

    // A second computer of the owner's; both are listed, and one is signed out.
    const QByteArray laptop = newToken();
    signIn(laptop);
    EXPECT_EQ(api("GET", "shares", laptop).status, 200);
    const HttpAnswer account = request("GET", "/account/", {"Cookie: " + cookie});
    ASSERT_EQ(account.status, 200);
    static const QRegularExpression revoke(QStringLiteral("name=\"revoke\" value=\"([0-9a-f]+)\""));
    QList<QByteArray> computers;
    for (auto it = revoke.globalMatch(QString::fromUtf8(account.body)); it.hasNext();)
        computers.append(it.next().captured(1).toLatin1());
    ASSERT_EQ(computers.size(), 2) << account.body.toStdString();
    // A form posted from another site does nothing.
    EXPECT_EQ(request("POST", "/account/", {formType, "Cookie: " + cookie, "Origin: https://elsewhere.example"},
                      formBody({{"revoke", computers[1]}}))
                  .status,
              403);
    EXPECT_EQ(api("GET", "shares", laptop).status, 200);
    // Without the session, nothing either.
    EXPECT_EQ(request("POST", "/account/", {formType}, formBody({{"revoke", computers[1]}})).status, 303);
    EXPECT_EQ(api("GET", "shares", laptop).status, 200);
    const HttpAnswer revoked = request("POST", "/account/", {formType, "Cookie: " + cookie}, formBody({{"revoke", computers[1]}}));
    EXPECT_EQ(revoked.status, 303);
    EXPECT_EQ(api("GET", "shares", laptop).status, 403);
    EXPECT_EQ(api("GET", "shares", owner).status, 200);
    // Signed out for good: a restart does not bring it back.
    ASSERT_TRUE(start());
    EXPECT_TRUE(setUpCode.isEmpty());
    EXPECT_EQ(api("GET", "shares", laptop).status, 403);
    EXPECT_EQ(api("GET", "shares", owner).status, 200);
}


// What belongs to the owner is read only with a bound token: the list of shares, the storage,
// deleting; no token, a token of the wrong form or one never bound gets "account_required".
TEST_F(ShareServerProcessTest, TheOwnersSharesAnswerOnlyABoundToken)
{
    ASSERT_TRUE(start({QStringLiteral("--limit"), QStringLiteral("1G")}));
    const QByteArray owner = newToken();
    signIn(owner);
    const QString id = createShare(owner, "Secret title");
    const QByteArray stranger = newToken();
    const struct {
        const char* what;
        QList<QByteArray> fields;
    } callers[] = {
        {"no token", {}},
        {"an empty token", {"Authorization: Bearer "}},
        {"a token never bound", {bearer(stranger)}},
        {"the start of the bound token", {bearer(owner.left(32))}},
        {"the bound token and one more character", {bearer(owner + "a")}},
        {"the bound token in capitals", {bearer(owner.toUpper())}},
        {"the bound token as Basic credentials", {"Authorization: Basic " + owner}},
        {"the bound token twice", {bearer(owner) + ", " + owner}},
    };
    for (const auto& c : callers) {
        const HttpAnswer list = request("GET", "/api/share/v1/shares", c.fields);
        EXPECT_EQ(list.status, 403) << c.what;
        EXPECT_EQ(list.json().value(QStringLiteral("error")).toString(), QStringLiteral("account_required")) << c.what;
        EXPECT_FALSE(list.body.contains("Secret title")) << c.what;
        const HttpAnswer account = request("GET", "/api/share/v1/account", c.fields);
        EXPECT_EQ(account.status, 200) << c.what;
        EXPECT_EQ(account.json().value(QStringLiteral("signedIn")), QJsonValue(false)) << c.what;
        EXPECT_EQ(account.json().value(QStringLiteral("limitBytes")), QJsonValue(QJsonValue::Null)) << c.what;
        EXPECT_EQ(account.json().value(QStringLiteral("usedBytes")), QJsonValue(0)) << c.what;
        EXPECT_EQ(request("DELETE", "/api/share/v1/shares/" + id.toLatin1(), c.fields).status, 403) << c.what;
    }
    const HttpAnswer mine = api("GET", "shares", owner);
    EXPECT_EQ(mine.status, 200);
    EXPECT_TRUE(mine.body.contains("Secret title"));
    EXPECT_EQ(api("GET", "account", owner).json().value(QStringLiteral("limitBytes")).toInteger(), qint64(1) << 30);
}

// A record the disk does not take is an error, and the record kept before stays whole. The files
// the server may write are held to 64 bytes (RLIMIT_FSIZE), so every write of a record fails as
// it does on a full disk: each change is refused, and after a restart the owner, the computers
// and the shares are as they were.
TEST_F(ShareServerProcessTest, ARecordTheDiskRefusesIsAnErrorAndTheOldOneStays)
{
    const QByteArray formType = "Content-Type: application/x-www-form-urlencoded";
    const auto contents = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // The first sign-up: refused, no owner, and the same set-up code after a restart.
    largestFile = 64;
    ASSERT_TRUE(start());
    const QByteArray firstCode = setUpCode;
    const QByteArray owner = newToken();
    const HttpAnswer setUp = request("POST", signInPage(owner), {formType},
                                     formBody({{"setup", setUpCode}, {"password", kOwnersPassword},
                                               {"repeat", kOwnersPassword}, {"match", "yes"}}));
    EXPECT_GE(setUp.status, 500) << setUp.body.toStdString();
    EXPECT_EQ(api("GET", "shares", owner).status, 403);
    largestFile.reset();
    ASSERT_TRUE(start());
    EXPECT_EQ(setUpCode.toStdString(), firstCode.toStdString());
    EXPECT_EQ(api("GET", "shares", owner).status, 403);

    signIn(owner);
    const QString kept = createShare(owner, "Kept");
    const QString ownerFile = dataFolder() + QStringLiteral("/owner.json");
    const QString shareFile = dataFolder() + QStringLiteral("/shares/") + kept + QStringLiteral("/share.json");
    const QByteArray ownerBefore = contents(ownerFile);
    const QByteArray shareBefore = contents(shareFile);
    ASSERT_GT(ownerBefore.size(), 64);
    ASSERT_GT(shareBefore.size(), 64);

    largestFile = 64;
    ASSERT_TRUE(start());
    const QByteArray laptop = newToken();
    const QByteArray base = "shares/" + kept.toLatin1();
    const struct {
        const char* what;
        std::function<HttpAnswer()> call;
        bool api;
    } refused[] = {
        {"signing in another computer",
         [&] {
             QByteArray page = signInPage(laptop);
             page.replace("/sign-up/", "/login/");
             return request("POST", page, {formType}, formBody({{"password", kOwnersPassword}, {"match", "yes"}}));
         },
         false},
        {"a new share", [&] { return api("POST", "shares", owner, R"({"title":"Lost","durationMs":1000})"); }, true},
        {"starting the video", [&] { return api("POST", base + "/video", owner, R"({"bytes":10})"); }, true},
        {"starting a document",
         [&] { return api("POST", base + "/document", owner, R"({"title":"T","files":[{"path":"recording.md","bytes":4}]})"); },
         true},
        {"an input file", [&] { return api("PUT", base + "/inputs/input-1.json", owner, "{" + QByteArray(100, ' ') + "}"); }, true},
    };
    for (const auto& r : refused) {
        const HttpAnswer answer = r.call();
        EXPECT_GE(answer.status, 500) << r.what << ": " << answer.body.toStdString();
        EXPECT_LT(answer.status, 600) << r.what;
        if (r.api) {
            EXPECT_FALSE(answer.json().value(QStringLiteral("error")).toString().isEmpty()) << r.what << ": " << answer.body.toStdString();
        }
        EXPECT_EQ(api("GET", "shares", owner).status, 200) << r.what;
        EXPECT_EQ(api("GET", "shares", laptop).status, 403) << r.what;
    }

    largestFile.reset();
    ASSERT_TRUE(start());
    EXPECT_TRUE(setUpCode.isEmpty());
    EXPECT_TRUE(contents(ownerFile) == ownerBefore) << contents(ownerFile).toStdString();
    EXPECT_TRUE(contents(shareFile) == shareBefore) << contents(shareFile).toStdString();
    EXPECT_EQ(api("GET", "shares", laptop).status, 403);
    const HttpAnswer listed = api("GET", "shares", owner);
    EXPECT_EQ(listed.status, 200);
    const QJsonArray shares = listed.json().value(QStringLiteral("shares")).toArray();
    ASSERT_EQ(shares.size(), 1) << listed.body.toStdString();
    EXPECT_EQ(shares.first().toObject().value(QStringLiteral("id")).toString(), kept);
    EXPECT_EQ(QDir(dataFolder() + QStringLiteral("/shares")).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{kept});
    EXPECT_FALSE(QFileInfo::exists(dataFolder() + QStringLiteral("/shares/") + kept + QStringLiteral("/inputs/input-1.json")));
    EXPECT_EQ(api("POST", base + "/document/1/complete", owner).status, 404);
}

// The browser's session is the whole cookie the server set: nothing shorter or longer opens the
// owner's account page.
TEST_F(ShareServerProcessTest, OnlyTheWholeSessionCookieOpensTheAccount)
{
    ASSERT_TRUE(start());
    const QByteArray cookie = signIn(newToken());
    ASSERT_TRUE(cookie.startsWith("vlshare=")) << cookie.toStdString();
    const QByteArray value = cookie.mid(8);
    ASSERT_GE(value.size(), 16);
    const QByteArray cookies[] = {"vlshare=",
                                  "vlshare",
                                  "vlshare=" + value.left(1),
                                  "vlshare=" + value.left(value.size() / 2),
                                  "vlshare=" + value.chopped(1),
                                  "vlshare=" + value + "0",
                                  "vlshare=" + value.toUpper(),
                                  "other=" + value,
                                  "xvlshare=" + value};
    for (const QByteArray& c : cookies) {
        const HttpAnswer page = request("GET", "/account/", {"Cookie: " + c});
        EXPECT_EQ(page.status, 303) << c.toStdString();
        EXPECT_EQ(page.header("Location"), "/login/") << c.toStdString();
    }
    EXPECT_EQ(request("GET", "/account/", {"Cookie: theme=dark; " + cookie}).status, 200);
}

// A video is refused from its announcement when it is larger than the largest the server takes
// (8 GiB), whatever room the storage has.
TEST_F(ShareServerProcessTest, AVideoOverTheLargestIsRefused)
{
    ASSERT_TRUE(start());
    const QByteArray owner = newToken();
    signIn(owner);
    const qint64 largest = qint64(8) << 30;
    const struct {
        qint64 bytes;
        int status;
    } videos[] = {{largest + 1, 413}, {largest * 2, 413}, {std::numeric_limits<qint64>::max() / 2, 413}, {largest, 200}};
    for (const auto& v : videos) {
        const QString id = createShare(owner);
        const HttpAnswer started = api("POST", "shares/" + id.toLatin1() + "/video", owner,
                                       R"({"bytes":)" + QByteArray::number(v.bytes) + "}");
        EXPECT_EQ(started.status, v.status) << v.bytes;
        if (v.status == 413) {
            EXPECT_EQ(started.json().value(QStringLiteral("error")).toString(), QStringLiteral("too_large")) << v.bytes;
        }
    }
}

// Under a share's address only the document's own files (in agent/) and the input files beside
// them are served: no spelling of ".." reaches the share's other files, another share, or the
// owner's password hash.
TEST_F(ShareServerProcessTest, AShareServesOnlyItsDocumentsFiles)
{
    ASSERT_TRUE(start());
    const QByteArray owner = newToken();
    signIn(owner);
    const QString id = shareWithDocument(owner, R"({"events":[]})", {{"recording.md", "# T\n"}});
    const QByteArray share = "/s/" + id.toLatin1() + "/";
    ASSERT_EQ(request("GET", share + "agent/recording.md").body, "# T\n");
    ASSERT_EQ(request("GET", share + "input-1.json").body, R"({"events":[]})");

    // The owner's file is four folders up from a document's version folder (shares/<id>/document/<n>).
    QList<QByteArray> paths;
    for (int depth = 2; depth <= 6; ++depth) {
        for (const QByteArray& up : {QByteArray("%2e%2e/"), QByteArray("%2E%2E/"), QByteArray("..%2f"), QByteArray("..%2F"),
                                     QByteArray("%2e%2e%2f"), QByteArray(".%2e/"), QByteArray("..%5c")}) {
            paths.append(up.repeated(depth) + "owner.json");
            paths.append("frames/" + up.repeated(depth) + "owner.json");
        }
    }
    paths += {
        "%2e%2e/%2e%2e/%2e%2e/owner.json",
        "%2E%2E/%2E%2E/%2E%2E/owner.json",
        "..%2f..%2f..%2fowner.json",
        "..%2F..%2F..%2Fowner.json",
        "%2e%2e%2f%2e%2e%2f%2e%2e%2fowner.json",
        "frames/..%2f..%2f..%2f..%2fowner.json",
        "frames/%2e%2e/%2e%2e/%2e%2e/%2e%2e/owner.json",
        "..%5c..%5c..%5cowner.json",
        "%252e%252e/%252e%252e/%252e%252e/owner.json",
        "%2e%2e/%2e%2e/%2e%2e/setup-code",
        "%2e%2e/share.json",
        "share.json",
        "inputs/input-1.json",
        "input-01.json",
        "input-100.json",
        "document/1/recording.md",
        "recording.md%00.jpg",
        "recording.md/",
        "/recording.md",
        "frames/0001.jpg",
    };
    for (const QByteArray& at : QList<QByteArray>{share, share + "agent/"}) {
        for (const QByteArray& path : paths) {
            const HttpAnswer answer = request("GET", at + path);
            EXPECT_EQ(answer.status, 404) << at.toStdString() << path.toStdString();
            EXPECT_FALSE(answer.body.contains("argon2")) << at.toStdString() << path.toStdString();
            EXPECT_FALSE(answer.body.contains("\"token\"")) << at.toStdString() << path.toStdString();
            EXPECT_FALSE(answer.body.contains("\"events\"")) << at.toStdString() << path.toStdString();
            EXPECT_FALSE(answer.body.contains("\"parts\"")) << at.toStdString() << path.toStdString();
        }
    }
}

// A share whose deletion date comes while the server runs goes at that date, its files with it.
TEST_F(ShareServerProcessTest, ASharesDeletionDateComesWhileTheServerRuns)
{
    // As the server keeps a share: made a month ago, to be deleted a few seconds from now.
    const QString id = QStringLiteral("0123456789abcdef0123456789abcdef");
    const QString shareFolder = dataFolder() + QStringLiteral("/shares/") + id;
    ASSERT_TRUE(QDir().mkpath(shareFolder));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QFile file(shareFolder + QStringLiteral("/share.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(QJsonObject{{QStringLiteral("id"), id},
                                         {QStringLiteral("title"), QStringLiteral("Old")},
                                         {QStringLiteral("durationMs"), 1000},
                                         {QStringLiteral("createdAt"), now.addDays(-30).toString(Qt::ISODateWithMs)},
                                         {QStringLiteral("deletesAt"), now.addSecs(8).toString(Qt::ISODateWithMs)}})
                   .toJson());
    file.close();
    ASSERT_TRUE(start());
    ASSERT_EQ(request("GET", "/s/" + id.toLatin1() + "/").status, 200) << "the share went before its date";
    QDeadlineTimer deadline(kAnswerMs);
    int status = 0;
    while (!deadline.hasExpired() && (status = request("GET", "/s/" + id.toLatin1() + "/").status) == 200)
        ClientConnection(port, tls).closedWithin(500);
    EXPECT_EQ(status, 404);
    EXPECT_GE(QDateTime::currentDateTimeUtc(), now.addSecs(8));
    EXPECT_FALSE(QFileInfo::exists(shareFolder));
}

// --limit reads K, M, G and T as binary units; anything else is refused at start.
TEST_F(ShareServerProcessTest, StorageLimitsAreReadInBinaryUnits)
{
    const struct {
        const char* text;
        qint64 bytes;
    } limits[] = {{"2G", qint64(2) << 30}, {"2g", qint64(2) << 30}, {"1536M", qint64(1536) << 20},
                  {"3T", qint64(3) << 40}, {"100K", 100 << 10}, {"12345", 12345}};
    for (const auto& l : limits) {
        ASSERT_TRUE(start({QStringLiteral("--limit"), QString::fromLatin1(l.text)})) << l.text;
        const QByteArray owner = newToken();
        signIn(owner);
        EXPECT_EQ(api("GET", "account", owner).json().value(QStringLiteral("limitBytes")).toInteger(), l.bytes) << l.text;
        // The limit holds to the byte: a video of the room left is taken, one byte more is not.
        const QString id = createShare(owner);
        const qint64 left = l.bytes - api("GET", "account", owner).json().value(QStringLiteral("usedBytes")).toInteger();
        const HttpAnswer over = api("POST", "shares/" + id.toLatin1() + "/video", owner,
                                    R"({"bytes":)" + QByteArray::number(left + 1) + "}");
        EXPECT_EQ(over.json().value(QStringLiteral("error")).toString(),
                  left + 1 > (qint64(8) << 30) ? QStringLiteral("too_large") : QStringLiteral("storage_full"))
            << l.text;
        if (left <= (qint64(8) << 30)) {
            EXPECT_EQ(api("POST", "shares/" + id.toLatin1() + "/video", owner, R"({"bytes":)" + QByteArray::number(left) + "}").status,
                      200)
                << l.text;
        }
        stop();
    }
    for (const char* wrong : {"2GB", "2GK", "G", "-1G", "1.5G", "2 G", "99999999999T"}) {
        QProcess refused;
        refused.start(QStringLiteral(VL_SHARE_SERVER_EXECUTABLE),
                      {QStringLiteral("--data"), dataFolder(), QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                       QStringLiteral("--limit"), QString::fromLatin1(wrong)});
        ASSERT_TRUE(refused.waitForFinished(kAnswerMs)) << wrong;
        EXPECT_EQ(refused.exitCode(), 2) << wrong;
        EXPECT_TRUE(refused.readAllStandardError().contains("--limit")) << wrong;
        if (refused.state() != QProcess::NotRunning)
            refused.kill();
    }
}

// Ranges as RFC 9110 reads them: a single range answered 206, an unsatisfiable one 416, any
// Range the server does not serve ignored (the whole file, 200). Document versions only in their
// own form; a file left half-written by a killed server is removed at the next start.
TEST_F(ShareServerProcessTest, RangesVersionsAndLeftoversAnswerAsWritten)
{
    ASSERT_TRUE(start());
    const QByteArray owner = newToken();
    signIn(owner);
    QByteArray video(100000, Qt::Uninitialized);
    for (qsizetype i = 0; i < video.size(); ++i)
        video[i] = char((i * 13 + i / 251) & 0xff);
    const QString id = uploadVideo(owner, video);
    const QByteArray address = "/s/" + id.toLatin1() + "/video.mp4";
    const QByteArray huge = "99999999999999999999999";
    const struct {
        QByteArray range;
        int status;
        qint64 from;
        qint64 length;
    } ranges[] = {
        {"bytes=0-9", 206, 0, 10},
        {"bytes=99990-", 206, 99990, 10},
        {"bytes=-10", 206, 99990, 10},
        {"bytes=0-" + huge, 206, 0, 100000},
        {"bytes=5-99999999999", 206, 5, 99995},
        {"bytes=-" + huge, 206, 0, 100000},
        {"bytes=-200000", 206, 0, 100000},
        {"bytes=" + huge + "-", 416, 0, 0},
        {"bytes=" + huge + "-" + huge, 416, 0, 0},
        {"bytes=100000-", 416, 0, 0},
        {"bytes=10-5", 416, 0, 0},
        {"bytes=-0", 416, 0, 0},
        {"bytes=0-1,5-6", 200, 0, 100000},
        {"bytes= 0-4", 200, 0, 100000},
        {"bytes=-", 200, 0, 100000},
        {"items=0-4", 200, 0, 100000},
        {"bytes=0x10-20", 200, 0, 100000},
    };
    for (const auto& r : ranges) {
        const HttpAnswer answer = request("GET", address, {"Range: " + r.range});
        EXPECT_EQ(answer.status, r.status) << r.range.toStdString();
        if (r.status == 416) {
            EXPECT_EQ(answer.header("Content-Range"), "bytes */100000") << r.range.toStdString();
            continue;
        }
        EXPECT_TRUE(answer.body == video.mid(r.from, r.length)) << r.range.toStdString() << " gave " << answer.body.size();
        if (r.status == 206) {
            EXPECT_EQ(answer.header("Content-Range"), "bytes " + QByteArray::number(r.from) + '-'
                          + QByteArray::number(r.from + r.length - 1) + "/100000") << r.range.toStdString();
        }
    }

    const QByteArray base = "shares/" + id.toLatin1();
    const HttpAnswer started = api("POST", base + "/document", owner, R"({"title":"T","files":[{"path":"recording.md","bytes":4}]})");
    ASSERT_EQ(started.status, 200);
    ASSERT_EQ(started.json().value(QStringLiteral("version")).toInteger(), 1);
    const auto used = [&] {
        const QJsonArray shares = api("GET", "shares", owner).json().value(QStringLiteral("shares")).toArray();
        return shares.isEmpty() ? -1 : shares.first().toObject().value(QStringLiteral("bytes")).toInteger();
    };
    const qint64 before = used();
    for (const QByteArray version : {"%201", "+1", "01", "%0A1", "1%20", "1.0", "0x1", "%2B1", "1e0", "-0", "00000000000000000001"}) {
        EXPECT_EQ(api("PUT", base + "/document/" + version + "/files/recording.md", owner, "# T\n").status, 404)
            << version.toStdString();
        EXPECT_EQ(api("POST", base + "/document/" + version + "/complete", owner).status, 404) << version.toStdString();
    }
    EXPECT_EQ(used(), before);
    EXPECT_EQ(QDir(dataFolder() + QStringLiteral("/shares/") + id + QStringLiteral("/document"))
                  .entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
    EXPECT_EQ(api("PUT", base + "/document/1/files/recording.md", owner, "# T\n").status, 200);
    EXPECT_EQ(api("POST", base + "/document/1/complete", owner).status, 200);

    // A join cut short by a kill leaves the file it was writing.
    const qint64 kept = used();
    stop();
    QFile leftover(dataFolder() + QStringLiteral("/shares/") + id + QStringLiteral("/video.mp4.writing"));
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.write(QByteArray(3 << 20, 'w'));
    leftover.close();
    ASSERT_TRUE(start());
    EXPECT_EQ(used(), kept);
    EXPECT_FALSE(leftover.exists());
    EXPECT_TRUE(request("GET", address).body == video);
}

// Wrong passwords are counted per address: guesses from one address do not lock out the owner
// at another. Behind the TLS proxy the address is the one the proxy forwards, and the session
// cookie is Secure since the browser's connection is.
TEST_F(ShareServerProcessTest, WrongPasswordsAreCountedPerAddress)
{
    const QByteArray formType = "Content-Type: application/x-www-form-urlencoded";
    const QByteArray wrong = formBody({{"password", "not the password"}});
    const QByteArray right = formBody({{"password", kOwnersPassword}});
    ASSERT_TRUE(start());
    signIn(newToken());
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(request("POST", "/login/", {formType}, wrong, QStringLiteral("127.0.0.2")).status, 403) << i;
    const HttpAnswer locked = request("POST", "/login/", {formType}, right, QStringLiteral("127.0.0.2"));
    EXPECT_EQ(locked.status, 429);
    EXPECT_EQ(locked.header("Retry-After"), "60");
    const HttpAnswer owner = request("POST", "/login/", {formType}, right, QStringLiteral("127.0.0.3"));
    EXPECT_EQ(owner.status, 303);
    EXPECT_TRUE(owner.header("Set-Cookie").contains("; Secure"));

    // Behind the proxy.
    ASSERT_TRUE(start({QStringLiteral("--public-url"), QStringLiteral("https://share.example.org")}, true));
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(request("POST", "/login/", {formType, "X-Forwarded-For: 198.51.100.7"}, wrong).status, 403) << i;
    }
    EXPECT_EQ(request("POST", "/login/", {formType, "X-Forwarded-For: 198.51.100.7"}, right).status, 429);
    // A client cannot pass for another by sending the field itself: the proxy appends the address
    // it saw, and that last one counts.
    EXPECT_EQ(request("POST", "/login/", {formType, "X-Forwarded-For: 203.0.113.9, 198.51.100.7"}, right).status, 429);
    const HttpAnswer proxied = request("POST", "/login/", {formType, "X-Forwarded-For: 198.51.100.7, 203.0.113.9"}, right);
    EXPECT_EQ(proxied.status, 303);
    EXPECT_TRUE(proxied.header("Set-Cookie").contains("; Secure")) << proxied.header("Set-Cookie").toStdString();
}


// Joining a video's parts does not hold up the server: while a join waits on its last part (a
// named pipe stands in for a slow disk), another client is answered, and a second start of the
// same video is refused; once the part's bytes come, the completion is answered and the video
// is whole. A request sent right behind the completion on its connection is answered after it.
TEST_F(ShareServerProcessTest, JoiningAVideoLeavesTheServerAnswering)
{
    ASSERT_TRUE(start());
    const QByteArray owner = newToken();
    signIn(owner);
    const QString id = createShare(owner);
    const QByteArray base = "shares/" + id.toLatin1();
    const qint64 partBytes = 8 << 20;
    QByteArray video(partBytes + 10, Qt::Uninitialized);
    for (qsizetype i = 0; i < video.size(); ++i)
        video[i] = char((i * 31 + i / 4093) & 0xff);
    ASSERT_EQ(api("POST", base + "/video", owner, R"({"bytes":)" + QByteArray::number(video.size()) + "}").status, 200);
    QByteArray parts;
    for (int n : {1, 2}) {
        const HttpAnswer part = api("PUT", base + "/video/parts/" + QByteArray::number(n), owner, video.mid((n - 1) * partBytes, partBytes));
        ASSERT_EQ(part.status, 200);
        parts += QByteArray(parts.isEmpty() ? "" : ",") + R"({"number":)" + QByteArray::number(n) + R"(,"etag":")"
            + part.json().value(QStringLiteral("etag")).toString().toLatin1() + R"("})";
    }
    const QString lastPart = dataFolder() + QStringLiteral("/shares/") + id + QStringLiteral("/parts/2");
    ASSERT_TRUE(QFile::remove(lastPart));
    ASSERT_EQ(mkfifo(QFile::encodeName(lastPart).constData(), 0600), 0);

    auto completion = connect();
    ASSERT_TRUE(completion->isOpen());
    completion->write(requestText("POST", "/api/share/v1/" + base + "/video/complete",
                                  {bearer(owner), "Content-Type: application/json"}, R"({"parts":[)" + parts + "]}", false)
                      + requestText("GET", "/api/share/v1/account", {bearer(owner)}));
    // Answered while the join waits (before the fix, not before the pipe was written).
    const HttpAnswer other = api("GET", "account", owner);
    EXPECT_EQ(other.status, 200);
    EXPECT_EQ(api("POST", base + "/video", owner, R"({"bytes":10})").status, 409);
    {
        QFile pipe(lastPart);
        ASSERT_TRUE(pipe.open(QIODevice::WriteOnly));
        pipe.write(video.mid(partBytes));
    }
    const HttpAnswer completed = completion->read();
    EXPECT_EQ(completed.status, 200) << completed.body.toStdString();
    EXPECT_FALSE(completed.json().contains(QStringLiteral("usedBytes"))) << completed.body.toStdString();
    const HttpAnswer behind = completion->read();
    EXPECT_EQ(behind.status, 200) << behind.head.toStdString();
    EXPECT_TRUE(behind.json().value(QStringLiteral("signedIn")).toBool()) << behind.body.toStdString();
    const HttpAnswer whole = request("GET", "/s/" + id.toLatin1() + "/video.mp4");
    EXPECT_EQ(whole.status, 200);
    EXPECT_TRUE(whole.body == video);
    EXPECT_FALSE(QFileInfo::exists(dataFolder() + QStringLiteral("/shares/") + id + QStringLiteral("/parts")));
}


// A server stopped dead while it completes a video (as by kill -9) finishes the completion when it
// is asked again after a restart: the share is served whole and its video counted once. The fault
// script stops it at each point where the video is joined but the share not yet ready, or its
// parts only partly removed; and a share left with its video whole, a part already gone and the
// share not ready (as servers that removed the parts first left it) is finished too.
TEST_F(ShareServerProcessTest, ACompletionCutShortIsFinishedAfterARestart)
{
    const QByteArray owner = newToken();
    const qint64 partBytes = 8 << 20;
    QByteArray video(partBytes + 10, Qt::Uninitialized);
    for (qsizetype i = 0; i < video.size(); ++i)
        video[i] = char((i * 17 + i / 4091) & 0xff);
    const QString script = folder.filePath(QStringLiteral("faults.json"));
    const struct {
        const char* point;
        bool partGone;
    } stops[] = {{"video-joined", false}, {"parts-removing", false}, {"video-joined", true}};
    for (const auto& [point, partGone] : stops) {
        QFile faults(script);
        ASSERT_TRUE(faults.open(QIODevice::WriteOnly));
        faults.write(R"([{"method":"POST","path":"^shares/[^/]+/video/complete$","times":1,"stopAt":")" + QByteArray(point) + R"("}])");
        faults.close();
        ASSERT_TRUE(start({QStringLiteral("--faults"), script})) << point;
        if (!setUpCode.isEmpty())
            signIn(owner);
        const QString id = createShare(owner);
        const QByteArray base = "shares/" + id.toLatin1();
        ASSERT_EQ(api("POST", base + "/video", owner, R"({"bytes":)" + QByteArray::number(video.size()) + "}").status, 200);
        QByteArray parts;
        for (int n : {1, 2}) {
            const HttpAnswer part = api("PUT", base + "/video/parts/" + QByteArray::number(n), owner,
                                        video.mid((n - 1) * partBytes, partBytes));
            ASSERT_EQ(part.status, 200) << point;
            parts += QByteArray(parts.isEmpty() ? "" : ",") + R"({"number":)" + QByteArray::number(n) + R"(,"etag":")"
                + part.json().value(QStringLiteral("etag")).toString().toLatin1() + R"("})";
        }
        const QByteArray completion = R"({"parts":[)" + parts + "]}";
        EXPECT_EQ(api("POST", base + "/video/complete", owner, completion).status, 0) << point;
        ASSERT_TRUE(process->waitForFinished(kAnswerMs)) << point;
        const QString shareFolder = dataFolder() + QStringLiteral("/shares/") + id;
        if (partGone) {
            ASSERT_TRUE(QFile::remove(shareFolder + QStringLiteral("/parts/1")));
        }

        ASSERT_TRUE(start()) << point;
        const HttpAnswer completed = api("POST", base + "/video/complete", owner, completion);
        EXPECT_EQ(completed.status, 200) << point << ": " << completed.body.toStdString();
        const HttpAnswer whole = request("GET", "/s/" + id.toLatin1() + "/video.mp4");
        EXPECT_EQ(whole.status, 200) << point;
        EXPECT_TRUE(whole.body == video) << point;
        EXPECT_FALSE(QFileInfo::exists(shareFolder + QStringLiteral("/parts"))) << point;
        qint64 listed = -1;
        for (const QJsonValue& share : api("GET", "shares", owner).json().value(QStringLiteral("shares")).toArray()) {
            if (share.toObject().value(QStringLiteral("id")).toString() == id) {
                EXPECT_EQ(share.toObject().value(QStringLiteral("status")).toString(), QStringLiteral("ready")) << point;
                listed = share.toObject().value(QStringLiteral("bytes")).toInteger();
            }
        }
        // The video and its small record, not the video and its parts besides.
        EXPECT_GE(listed, video.size()) << point;
        EXPECT_LT(listed, video.size() + 4096) << point;
    }
}

// A stranger cannot keep the owner from signing a computer in: codes are not renewed by asking
// again, one network holds a few of them (an IPv4 /24, an IPv6 /48; an IPv6 /64 is one address),
// and a code once given stays good whatever strangers ask from many networks. Behind the TLS proxy
// each asker is the address it forwards.
TEST_F(ShareServerProcessTest, AStrangerCannotKeepTheOwnerFromSigningIn)
{
    ASSERT_TRUE(start({}, true));
    const auto ask = [&](const QByteArray& token, const QByteArray& from) {
        return request("POST", "/api/share/v1/sign-up-link", {bearer(token), "X-Forwarded-For: " + from});
    };
    const auto page = [](const HttpAnswer& link) {
        return QUrl(link.json().value(QStringLiteral("url")).toString()).toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
    };
    const auto pending = [&](const QByteArray& signInPage) {
        QByteArray login = signInPage;
        login.replace("/sign-up/", "/login/");
        const int status = request("GET", login).status;
        return status != 410;
    };
    // 64 addresses of one network ask four codes each, then ask again for each.
    std::vector<std::pair<QByteArray, QByteArray>> strangers;
    int given = 0;
    for (int address = 1; address <= 64; ++address) {
        for (int i = 0; i < 4; ++i) {
            const QByteArray from = "198.51.100." + QByteArray::number(address);
            const QByteArray token = newToken();
            const HttpAnswer link = ask(token, from);
            EXPECT_TRUE(link.status == 200 || link.status == 429) << link.status;
            if (link.status == 200) {
                ++given;
                strangers.push_back({token, page(link)});
            }
        }
    }
    EXPECT_EQ(given, 16);
    // Asking again gives the same page: the code lapses when it would have.
    int renewed = 0;
    for (const auto& [token, signInPage] : strangers)
        renewed += page(ask(token, "198.51.100.1")) != signInPage;
    EXPECT_EQ(renewed, 0);

    // The owner's new computer asks first; then a stranger asks from 300 networks of his, more
    // codes than the server once kept in all: every ask is answered, and the owner's page is still
    // open when he gets to it.
    ASSERT_TRUE(start({}, true));
    const QByteArray laptop = newToken();
    const HttpAnswer laptopLink = ask(laptop, "203.0.113.8");
    ASSERT_EQ(laptopLink.status, 200) << laptopLink.body.toStdString();
    int strangersGiven = 0;
    for (int network = 0; network < 300; ++network)
        strangersGiven += ask(newToken(), "10." + QByteArray::number(network / 256) + '.' + QByteArray::number(network % 256) + ".1").status == 200;
    EXPECT_EQ(strangersGiven, 300);
    ASSERT_TRUE(pending(page(laptopLink)));
    // (The server has no owner yet: the page is the first sign-up.)
    const HttpAnswer made2 = request("POST", page(laptopLink), {"Content-Type: application/x-www-form-urlencoded"},
                                     formBody({{"setup", setUpCode}, {"password", kOwnersPassword},
                                               {"repeat", kOwnersPassword}, {"match", "yes"}}));
    EXPECT_EQ(made2.status, 200) << made2.body.toStdString();
    setUpCode.clear();
    EXPECT_EQ(api("GET", "shares", laptop).status, 200);

    // IPv6: a /48 is one network (16 codes), a /64 one address (4 codes), however many of their
    // addresses ask.
    const struct {
        const char* what;
        QByteArray prefix;
        int given;
    } sixes[] = {
        {"20 /64s of one /48", "2001:db8:1:", 16},
        {"20 addresses of one /64", "2001:db8:2:0:0:0:0:", 4},
    };
    for (const auto& c : sixes) {
        int given = 0;
        for (int i = 1; i <= 20; ++i) {
            const QByteArray from = c.prefix + QByteArray::number(i, 16) + (c.given == 16 ? "::1" : "");
            given += ask(newToken(), from).status == 200;
        }
        EXPECT_EQ(given, c.given) << c.what;
    }
}

// A sign-in code lapses half an hour after it was first given: asking again for the same computer
// gives the same code and leaves its lapse time as it was. The fault script moves the server's
// clock ahead, by 20 minutes and then by 11.
TEST_F(ShareServerProcessTest, ASignInCodeLapsesHalfAnHourAfterItWasFirstGiven)
{
    QFile faults(folder.filePath(QStringLiteral("faults.json")));
    ASSERT_TRUE(faults.open(QIODevice::WriteOnly));
    faults.write(R"([{"method":"GET","path":"^account$","times":1,"clockAheadMs":1200000},)"
                 R"({"method":"GET","path":"^account$","times":1,"clockAheadMs":660000}])");
    faults.close();
    ASSERT_TRUE(start({QStringLiteral("--faults"), faults.fileName()}, true));
    const auto link = [&](const QByteArray& token) {
        const HttpAnswer answer = request("POST", "/api/share/v1/sign-up-link", {bearer(token)});
        EXPECT_EQ(answer.status, 200) << answer.body.toStdString();
        // (The server has no owner: the page is the first sign-up's.)
        return QUrl(answer.json().value(QStringLiteral("url")).toString()).toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
    };
    const QByteArray computer = newToken();
    const QByteArray first = link(computer);
    EXPECT_EQ(request("GET", first).status, 200);
    EXPECT_EQ(api("GET", "account", {}).status, 200);
    // 20 minutes on: the same code, still open; another computer's code is given now.
    EXPECT_EQ(link(computer), first);
    EXPECT_EQ(request("GET", first).status, 200);
    const QByteArray later = link(newToken());
    EXPECT_EQ(api("GET", "account", {}).status, 200);
    // 31 minutes after it was first given the code has lapsed; the one given at 20 minutes has not.
    EXPECT_EQ(request("GET", first).status, 410);
    EXPECT_EQ(request("GET", later).status, 200);
    EXPECT_NE(link(computer), first);
}

// Signing the browser out takes a form from the server's own pages only, as signing a computer
// out does: one posted from another site leaves the session as it was.
TEST_F(ShareServerProcessTest, SigningOutTakesAFormFromTheServersOwnPagesOnly)
{
    ASSERT_TRUE(start());
    const QByteArray cookie = signIn(newToken());
    ASSERT_EQ(request("GET", "/account/", {"Cookie: " + cookie}).status, 200);
    for (const QByteArray& origin : QList<QByteArray>{"https://elsewhere.example", "null", "http://localhost"}) {
        EXPECT_EQ(request("POST", "/logout/", {"Cookie: " + cookie, "Origin: " + origin}).status, 403) << origin.toStdString();
        EXPECT_EQ(request("GET", "/account/", {"Cookie: " + cookie}).status, 200) << origin.toStdString();
    }
    EXPECT_EQ(request("POST", "/logout/", {"Cookie: " + cookie, "Origin: https://localhost"}).status, 303);
    EXPECT_EQ(request("GET", "/account/", {"Cookie: " + cookie}).status, 303);
}

// A symbolic link planted anywhere below the data folder is not followed: what it points at is
// not served, whether the link stands for a file or for a folder on the way to one.
TEST_F(ShareServerProcessTest, SymbolicLinksInTheDataFolderAreNotServed)
{
    ASSERT_TRUE(start());
    const QByteArray owner = newToken();
    signIn(owner);
    const QString id = shareWithDocument(owner, R"({"events":[]})", {{"recording.md", "# T\n"}, {"frames/0001.jpg", "jpg"}});
    const QByteArray video(4096, 'v');

    // Outside the data folder: a secret, and a folder dressed as a document's.
    const QByteArray secret = "the secret outside";
    const QString outside = folder.filePath(QStringLiteral("outside"));
    ASSERT_TRUE(QDir().mkpath(outside + QStringLiteral("/frames")));
    for (const QString& name : {QStringLiteral("/secret"), QStringLiteral("/recording.md"), QStringLiteral("/frames/0001.jpg")}) {
        QFile file(outside + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(secret);
    }
    const QString share = dataFolder() + QStringLiteral("/shares/") + id;
    const struct {
        const char* what;
        QString link;
        QString target;
        QByteArray address;
    } planted[] = {
        {"the video", QStringLiteral("/video.mp4"), outside + QStringLiteral("/secret"), "video.mp4"},
        {"a document file", QStringLiteral("/document/1/recording.md"), dataFolder() + QStringLiteral("/owner.json"), "recording.md"},
        {"a frames folder", QStringLiteral("/document/1/frames"), outside + QStringLiteral("/frames"), "frames/0001.jpg"},
        {"a document version", QStringLiteral("/document/1"), outside, "recording.md"},
        {"an input file", QStringLiteral("/inputs/input-1.json"), outside + QStringLiteral("/secret"), "input-1.json"},
    };
    for (const auto& p : planted) {
        const QString path = share + p.link;
        const QString moved = path + QStringLiteral(".kept");
        ASSERT_TRUE(QDir().rename(path, moved)) << p.what;
        ASSERT_TRUE(QFile::link(p.target, path)) << p.what;
        const QByteArray shareAddress = "/s/" + id.toLatin1() + "/";
        for (const QByteArray& address : QList<QByteArray>{shareAddress + p.address, shareAddress + "agent/" + p.address}) {
            const HttpAnswer answer = request("GET", address);
            EXPECT_NE(answer.status, 200) << p.what << " at " << address.toStdString();
            EXPECT_FALSE(answer.body.contains(secret)) << p.what << " at " << address.toStdString();
            EXPECT_FALSE(answer.body.contains("argon2")) << p.what << " at " << address.toStdString();
        }
        ASSERT_TRUE(QFile::remove(path)) << p.what;
        ASSERT_TRUE(QDir().rename(moved, path)) << p.what;
    }
    // A share folder that is a link: not served after a restart either.
    ASSERT_TRUE(QDir().rename(share, outside + QStringLiteral("/share")));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/share"), share));
    ASSERT_TRUE(start());
    const HttpAnswer linked = request("GET", "/s/" + id.toLatin1() + "/video.mp4");
    EXPECT_NE(linked.status, 200);
    EXPECT_FALSE(linked.body.contains(video));
}

// The agent document refers to its input file as "../input-1.json", the way the take folder holds
// them; on the server that reference, resolved against the document's address, reaches the input
// file uploaded with the share, from the agent link, from the share page's link and from the
// agent link of a share made before the document moved.
TEST_F(ShareServerProcessTest, TheAgentDocumentsInputReferenceReachesTheInputFile)
{
    ASSERT_TRUE(start());
    const QByteArray owner = newToken();
    signIn(owner);
    const QByteArray input = R"({"clicksSaved":true,"shortcutsSaved":true,"clicks":[],"shortcuts":[],"pointer":[]})";
    agentdocs::AgentDocumentContent::InputTrack track;
    track.display = 1;
    track.file = QStringLiteral("input-1.json");
    track.clicksSaved = true;
    track.shortcutsSaved = true;
    const QByteArray markdown = "# Recording\n\n## Clicks and shortcuts\n\n" + agentdocs::inputSection({track}).toUtf8() + "\n";
    const QString id = shareWithDocument(owner, input, {{"recording.md", markdown}});

    // GET, following the server's redirects as a browser or an agent does; the answer and the
    // address it came from.
    const auto fetch = [&](QUrl address) {
        HttpAnswer answer;
        for (int hop = 0; hop < 4; ++hop) {
            answer = request("GET", address.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority));
            if (answer.status / 100 != 3)
                break;
            address = address.resolved(QUrl::fromEncoded(answer.header("Location")));
        }
        return std::pair{answer, address};
    };
    const QUrl server(QStringLiteral("https://localhost"));
    QUrl agentLink;
    for (const QJsonValue& share : api("GET", "shares", owner).json().value(QStringLiteral("shares")).toArray()) {
        if (share.toObject().value(QStringLiteral("id")).toString() == id)
            agentLink = QUrl(share.toObject().value(QStringLiteral("markdownURL")).toString());
    }
    ASSERT_TRUE(agentLink.isValid());
    const QUrl sharePage = server.resolved(QUrl(QStringLiteral("/s/") + id + u'/'));
    const auto [page, pageAddress] = fetch(sharePage);
    ASSERT_EQ(page.status, 200);
    const auto href = QRegularExpression(QStringLiteral("href=\"([^\"]*recording\\.md)\"")).match(QString::fromUtf8(page.body));
    ASSERT_TRUE(href.hasMatch()) << page.body.toStdString();
    const struct {
        const char* what;
        QUrl address;
    } starts[] = {
        {"the agent link", agentLink},
        {"the share page's link", pageAddress.resolved(QUrl(href.captured(1)))},
        {"an earlier agent link", server.resolved(QUrl(QStringLiteral("/s/") + id + QStringLiteral("/recording.md")))},
    };
    for (const auto& s : starts) {
        const auto [document, documentAddress] = fetch(s.address);
        ASSERT_EQ(document.status, 200) << s.what;
        EXPECT_EQ(document.body.toStdString(), markdown.toStdString()) << s.what;
        const auto reference = QRegularExpression(QStringLiteral("`(\\.\\./input-1\\.json)`")).match(QString::fromUtf8(document.body));
        ASSERT_TRUE(reference.hasMatch()) << s.what << ": " << document.body.toStdString();
        const auto [file, fileAddress] = fetch(documentAddress.resolved(QUrl(reference.captured(1))));
        EXPECT_EQ(file.status, 200) << s.what << " at " << fileAddress.toString().toStdString();
        EXPECT_EQ(file.body.toStdString(), input.toStdString()) << s.what;
        EXPECT_EQ(file.header("Content-Type").toStdString(), "application/json") << s.what;
    }
}

// The server's resident memory in bytes (now, or with "VmHWM:" its peak so far) and the processor
// time it has used in milliseconds, as the system counts them.
qint64 residentBytes(qint64 pid, const QByteArray& field = "VmRSS:")
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

qint64 processorMs(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // After the command's closing parenthesis: state is field 3, utime and stime fields 14 and 15.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return (fields.value(11).toLongLong() + fields.value(12).toLongLong()) * 1000 / sysconf(_SC_CLK_TCK);
}

// The bytes the process has read from files and connections so far (/proc/<pid>/io "rchar").
qint64 bytesRead(qint64 pid)
{
    QFile io(QStringLiteral("/proc/%1/io").arg(pid));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n')) {
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

// The threads of the process now.
int threadCount(qint64 pid)
{
    return int(QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// Requests that never end, or end in a way the server does not read, are answered and closed
// within the server's deadlines instead of holding a connection for ever.
TEST_F(ShareServerProcessTest, SilentSlowAndEndlessRequestsAreClosed)
{
    ASSERT_TRUE(start());
    const struct {
        const char* what;
        bool handshake;
        QByteArray sent;
        // 0: closed without a word.
        int status;
    } cases[] = {
        {"a connection that never starts TLS", false, {}, 0},
        {"a connection silent after TLS", true, {}, 0},
        {"a head never finished", true, "GET /api/share/v1/account HTTP/1.1\r\nHost: localhost\r\n", 408},
        {"a body shorter than announced", true,
         "PUT /api/share/v1/shares/x/inputs/input-1.json HTTP/1.1\r\nHost: localhost\r\nContent-Length: 1000\r\n\r\n0123456789", 408},
        {"a chunked body", true,
         "PUT /api/share/v1/shares/x/inputs/input-1.json HTTP/1.1\r\nHost: localhost\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n", 411},
        {"a length that is no number", true, "POST /api/share/v1/shares HTTP/1.1\r\nHost: localhost\r\nContent-Length: -5\r\n\r\n", 400},
        {"an answer never read, then silence", true, "GET / HTTP/1.1\r\nHost: localhost\r\n\r\n", 200},
    };
    std::vector<std::unique_ptr<ClientConnection>> connections;
    for (const auto& c : cases) {
        connections.push_back(std::make_unique<ClientConnection>(port, c.handshake));
        ASSERT_TRUE(connections.back()->isOpen()) << c.what;
        connections.back()->write(c.sent);
    }
    for (size_t i = 0; i < connections.size(); ++i) {
        EXPECT_TRUE(connections[i]->closedWithin(kAnswerMs)) << cases[i].what;
        const QByteArray said = connections[i]->received();
        if (cases[i].status == 0)
            EXPECT_TRUE(said.isEmpty()) << cases[i].what << ": " << said.toStdString();
        else
            EXPECT_TRUE(said.startsWith(QByteArray("HTTP/1.1 " + QByteArray::number(cases[i].status) + ' '))) << cases[i].what << ": " << said.toStdString();
    }

    // A client that asks for the connection to end with the answer has it ended then, well before
    // the idle deadline (15 s).
    auto closing = connect();
    closing->write("GET /api/share/v1/account HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n");
    EXPECT_TRUE(closing->closedWithin(10000));
    EXPECT_TRUE(closing->received().startsWith("HTTP/1.1 200 ")) << closing->received().toStdString();
    EXPECT_TRUE(closing->received().contains("\r\nConnection: close\r\n")) << closing->received().toStdString();

    // A head sent a byte at a time, each soon after the last, still has one deadline.
    auto trickle = connect();
    const QByteArray head = "GET /api/share/v1/account HTTP/1.1\r\nHost: localhost\r\nX-Padding: " + QByteArray(4096, 'p');
    QDeadlineTimer deadline(kAnswerMs);
    qsizetype sent = 0;
    while (!deadline.hasExpired() && sent < head.size() && !trickle->closedWithin(200))
        trickle->write(head.mid(sent++, 1));
    EXPECT_TRUE(trickle->closedWithin(0)) << "sent " << sent << " bytes";
    EXPECT_LT(sent, head.size());
    EXPECT_TRUE(trickle->received().startsWith("HTTP/1.1 408 ")) << trickle->received().toStdString();
}

// Connections are capped per address (over TLS) and in all, and sign-in codes per address: a
// flood from one address leaves the others served, and a flood past the descriptors the server
// may open neither spins it nor stops it for good.
TEST_F(ShareServerProcessTest, ConnectionsAndSignInCodesAreCapped)
{
    ASSERT_TRUE(start());
    std::vector<std::unique_ptr<ClientConnection>> flood;
    for (int i = 0; i < 40; ++i) {
        flood.push_back(std::make_unique<ClientConnection>(port, false, QStringLiteral("127.0.0.2")));
        ASSERT_TRUE(flood.back()->isOpen()) << i;
    }
    EXPECT_FALSE(flood.front()->closedWithin(0));
    for (int i = 32; i < 40; ++i)
        EXPECT_TRUE(flood[size_t(i)]->closedWithin(kAnswerMs)) << i;
    EXPECT_EQ(request("GET", "/api/share/v1/account", {}, {}, QStringLiteral("127.0.0.3")).status, 200);

    int codes = 0;
    for (int i = 0; i < 6; ++i) {
        const HttpAnswer link = request("POST", "/api/share/v1/sign-up-link", {bearer(newToken())}, {}, QStringLiteral("127.0.0.4"));
        codes += link.status == 200;
        if (link.status != 200) {
            EXPECT_EQ(link.status, 429);
            EXPECT_EQ(link.json().value(QStringLiteral("error")).toString(), QStringLiteral("rate_limited"));
        }
    }
    EXPECT_EQ(codes, 4);
    // Asking again for the same computer replaces its code rather than adding one.
    const QByteArray again = newToken();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(request("POST", "/api/share/v1/sign-up-link", {bearer(again)}, {}, QStringLiteral("127.0.0.5")).status, 200) << i;
    EXPECT_EQ(request("POST", "/api/share/v1/sign-up-link", {bearer(newToken())}, {}, QStringLiteral("127.0.0.5")).status, 200);
    flood.clear();

    // 256 descriptors: far fewer than the connections that come.
    ASSERT_TRUE(start({}, true, 256));
    const qint64 pid = process->processId();
    std::vector<std::unique_ptr<QTcpSocket>> held;
    for (int i = 0; i < 300; ++i) {
        held.push_back(std::make_unique<QTcpSocket>());
        held.back()->connectToHost(QHostAddress::LocalHost, port);
    }
    // The first connections taken are closed at the idle deadline; meanwhile the server idles.
    ASSERT_TRUE(held.front()->waitForConnected(kAnswerMs)) << held.front()->errorString().toStdString();
    const qint64 cpuBefore = processorMs(pid);
    QElapsedTimer wall;
    wall.start();
    QDeadlineTimer closed(kAnswerMs);
    while (held.front()->state() == QAbstractSocket::ConnectedState && !closed.hasExpired())
        held.front()->waitForReadyRead(int(qMax<qint64>(1, closed.remainingTime())));
    EXPECT_NE(held.front()->state(), QAbstractSocket::ConnectedState);
    const qint64 cpu = processorMs(pid) - cpuBefore;
    EXPECT_LT(cpu, wall.elapsed() / 4) << cpu << " ms of processor time in " << wall.elapsed() << " ms";
    // Once the flood goes, the server answers again.
    held.clear();
    EXPECT_EQ(request("GET", "/api/share/v1/account").status, 200);
}

// Request bodies held open just short of their end take no more memory than the server sets
// aside for bodies, and what they took is given back once they close.
TEST_F(ShareServerProcessTest, BodiesHeldOpenDoNotExhaustMemory)
{
    ASSERT_TRUE(start({}, true));
    const QByteArray owner = newToken();
    signIn(owner);
    const qint64 pid = process->processId();
    const qint64 idle = residentBytes(pid);
    ASSERT_GT(idle, 0);
    const qint64 length = (8 << 20) - 1;
    const QByteArray body(length - 1, 'b');
    std::vector<std::unique_ptr<ClientConnection>> holders;
    for (int i = 0; i < 40; ++i) {
        holders.push_back(connect());
        ASSERT_TRUE(holders.back()->isOpen());
        EXPECT_TRUE(holders.back()->send("PUT /api/share/v1/shares/x/video/parts/1 HTTP/1.1\r\nHost: localhost\r\n" + bearer(owner)
                                         + "\r\nContent-Length: " + QByteArray::number(length) + "\r\n\r\n" + body))
            << i;
    }
    const qint64 held = residentBytes(pid);
    EXPECT_LT(held - idle, qint64(160) << 20) << "from " << idle << " to " << held;
    // Refused at once are those past the memory for bodies: all but a few.
    holders.clear();
    QDeadlineTimer deadline(kAnswerMs);
    qint64 after = residentBytes(pid);
    // Polled, not waited on a connection: each one that ends postpones the return of memory.
    while (after - idle > (qint64(24) << 20) && !deadline.hasExpired()) {
        QThread::msleep(100);
        after = residentBytes(pid);
    }
    EXPECT_LT(after - idle, qint64(24) << 20) << "from " << idle << " to " << held << " and " << after;
    EXPECT_EQ(request("GET", "/api/share/v1/account").status, 200);
}

// A body as a stranger sends it to make the server count none of it: pieces of 60 KB, each ending
// in an empty line as a head would, the first with a length of nothing.
QByteArray bodyOfHeadLikePieces(qint64 bytes)
{
    QByteArray piece(60 * 1024 - 4, 'p');
    piece += "\r\n\r\n";
    QByteArray body = "Content-Length: 0\r\n";
    body.reserve(bytes);
    while (body.size() < bytes)
        body += piece;
    body.truncate(bytes);
    return body;
}

// Heads are read as QHttpServer reads them, whatever their lines end with: a body announced over
// the largest is refused as soon as its head is read, however it is framed, and a head QHttpServer
// might read otherwise is refused before its body.
TEST_F(ShareServerProcessTest, HeadsAreReadAsTheHttpServerReadsThem)
{
    ASSERT_TRUE(start());
    const qint64 overLargest = (8 << 20) + (1 << 20);
    const QByteArray length = "Content-Length: " + QByteArray::number(overLargest);
    const QByteArray put = "PUT /api/share/v1/shares/x/video/parts/1 HTTP/1.1";
    const struct {
        const char* what;
        QByteArray head;
        qint64 body;
        int status;
    } cases[] = {
        {"a head ending in CRLF LF", put + "\r\nHost: localhost\r\n" + length + "\r\n\n", overLargest, 413},
        {"lines ending in LF alone", put + "\nHost: localhost\n" + length + "\n\n", overLargest, 413},
        {"a head ending in LF CRLF", put + "\nHost: localhost\n" + length + "\n\r\n", overLargest, 413},
        {"blank lines before the request", "\r\n\n \r\n" + put + "\nHost: localhost\n" + length + "\r\n\n", overLargest, 413},
        {"a length after one folded into another field",
         put + "\r\nHost: localhost\r\n" + length + "\r\nX-Note: a\r\n Content-Length: 0\r\n\r\n", overLargest, 413},
        {"two different lengths", put + "\r\nHost: localhost\r\n" + length + "\r\nContent-Length: 0\r\n\r\n", 0, 400},
        {"a field QHttpServer drops the head's fields for", put + "\r\nHost: localhost\r\n" + length + "\r\nNo Field: x\r\n\r\n", 0, 400},
    };
    for (const auto& c : cases) {
        auto connection = connect();
        ASSERT_TRUE(connection->isOpen()) << c.what;
        // The server answers before the body, and no longer reads it: not all of it may be sent.
        connection->stream(c.head + bodyOfHeadLikePieces(c.body));
        const HttpAnswer answer = connection->read(kAnswerMs / 3);
        EXPECT_EQ(answer.status, c.status) << c.what << ": " << answer.head.toStdString();
        EXPECT_TRUE(connection->closedWithin(kAnswerMs)) << c.what;
    }
    EXPECT_EQ(request("GET", "/api/share/v1/account").status, 200);
}

// A body the server does not count (its head ending in CRLF LF, its pieces looking like heads)
// takes no more memory than any body, over plain HTTP and TLS: the server answers 413 and closes.
TEST_F(ShareServerProcessTest, AnUncountedBodyTakesNoMoreMemoryThanAnyOther)
{
    const qint64 bytes = qint64(128) << 20;
    const QByteArray stream = "PUT /api/share/v1/shares/x/video/parts/1 HTTP/1.1\r\nHost: localhost\r\nContent-Length: "
        + QByteArray::number(bytes) + "\r\n\n" + bodyOfHeadLikePieces(bytes);
    for (const bool plain : {true, false}) {
        ASSERT_TRUE(start({}, plain));
        const qint64 pid = process->processId();
        const qint64 before = residentBytes(pid, "VmHWM:");
        ASSERT_GT(before, 0);
        auto connection = connect();
        ASSERT_TRUE(connection->isOpen());
        connection->stream(stream);
        const HttpAnswer answer = connection->read();
        EXPECT_EQ(answer.status, 413) << (plain ? "plain" : "TLS");
        EXPECT_TRUE(connection->closedWithin(kAnswerMs));
        const qint64 peak = residentBytes(pid, "VmHWM:");
        EXPECT_LT(peak - before, qint64(48) << 20) << (plain ? "plain" : "TLS") << ": from " << before << " to " << peak;
    }
}

// A viewer who stops reading a video for longer than the idle deadline (15 s) while its answer is
// under way gets the whole video once it reads on, over TLS as over plain HTTP: an answer not
// taken has the stalled-answer deadline (60 s).
TEST_F(ShareServerProcessTest, AViewerWhoStopsReadingGetsTheWholeVideo)
{
    const int idleDeadlineMs = 15000;
    for (const bool plain : {false, true}) {
        const auto [video, id] = startWithAVideo(32 << 20, plain);
        ASSERT_FALSE(id.isEmpty()) << (plain ? "plain" : "TLS");
        auto viewer = connect();
        ASSERT_TRUE(viewer->isOpen());
        const qint64 readBefore = bytesRead(process->processId());
        viewer->write(requestText("GET", "/s/" + id.toLatin1() + "/video.mp4"));
        EXPECT_TRUE(viewer->stopReading(idleDeadlineMs + 5000)) << (plain ? "plain" : "TLS");
        // Meanwhile the server read of the video only what the connection took (the system's
        // buffers and a few chunks waiting), not the rest of it into memory.
        const qint64 read = bytesRead(process->processId()) - readBefore;
        EXPECT_LT(read, qint64(24) << 20) << (plain ? "plain" : "TLS") << ": " << read << " bytes read";
        const HttpAnswer answer = viewer->read();
        EXPECT_EQ(answer.status, 200) << (plain ? "plain" : "TLS");
        EXPECT_EQ(answer.body.size(), video.size()) << (plain ? "plain" : "TLS");
        EXPECT_TRUE(answer.body == video) << (plain ? "plain" : "TLS");
    }
}

// A client that sends its requests one after the other without waiting (pipelining) gets each
// answer whole and in turn, also while a file is still being sent for the request before.
TEST_F(ShareServerProcessTest, PipelinedRequestsForAFileAreAnsweredInTurn)
{
    for (const bool plain : {false, true}) {
        const auto [video, id] = startWithAVideo(12 << 20, plain);
        ASSERT_FALSE(id.isEmpty()) << (plain ? "plain" : "TLS");
        auto viewer = connect();
        ASSERT_TRUE(viewer->isOpen());
        const QByteArray ask = requestText("GET", "/s/" + id.toLatin1() + "/video.mp4", {}, {}, false);
        viewer->write(ask + ask + requestText("GET", "/s/" + id.toLatin1() + "/"));
        for (int i = 0; i < 2; ++i) {
            const HttpAnswer answer = viewer->read();
            EXPECT_EQ(answer.status, 200) << (plain ? "plain" : "TLS") << " answer " << i + 1 << ": "
                                          << answer.head.left(300).toStdString();
            EXPECT_EQ(answer.body.size(), video.size()) << (plain ? "plain" : "TLS") << " answer " << i + 1;
            EXPECT_TRUE(answer.body == video) << (plain ? "plain" : "TLS") << " answer " << i + 1;
        }
        const HttpAnswer page = viewer->read();
        EXPECT_EQ(page.status, 200) << (plain ? "plain" : "TLS") << " the page after the files";
    }
}

// The sign-in form's answer comes once its password is checked, aside and a while later; the
// requests a browser sends behind it without waiting are answered after it, whole and in turn,
// whether they come with it or while it is checked. A browser gone before its answer leaves the
// server answering.
TEST_F(ShareServerProcessTest, PipelinedRequestsBehindASignInAreAnsweredInTurn)
{
    const struct {
        const char* what;
        QByteArray password;
        int status;
        // The requests behind it are in the same write; else written right after it.
        bool together;
    } signIns[] = {
        {"the right password", kOwnersPassword, 303, true},
        {"a wrong password", "not the password", 403, true},
        {"the right password, the rest written after it", kOwnersPassword, 303, false},
    };
    const auto signInRequest = [](const QByteArray& password) {
        return requestText("POST", "/login/", {"Content-Type: application/x-www-form-urlencoded"},
                           formBody({{"password", password}}), false);
    };
    const QByteArray behind = requestText("GET", "/api/share/v1/account", {}, {}, false) + requestText("GET", "/favicon.ico");
    for (const bool plain : {false, true}) {
        ASSERT_TRUE(start({}, plain));
        signIn(newToken());
        for (const auto& s : signIns) {
            const std::string what = std::string(plain ? "plain, " : "TLS, ") + s.what;
            auto browser = connect();
            ASSERT_TRUE(browser->isOpen()) << what;
            if (s.together) {
                browser->write(signInRequest(s.password) + behind);
            } else {
                ASSERT_TRUE(browser->send(signInRequest(s.password))) << what;
                browser->write(behind);
            }
            const HttpAnswer signedIn = browser->read();
            EXPECT_EQ(signedIn.status, s.status) << what << ": " << signedIn.head.left(300).toStdString();
            const HttpAnswer account = browser->read();
            EXPECT_EQ(account.status, 200) << what << ": " << account.head.left(300).toStdString();
            EXPECT_TRUE(account.json().contains(QStringLiteral("usedBytes"))) << what << ": " << account.body.toStdString();
            EXPECT_EQ(browser->read().status, 404) << what << ": the last request's answer";
        }
        auto gone = connect();
        ASSERT_TRUE(gone->isOpen());
        ASSERT_TRUE(gone->send(signInRequest(kOwnersPassword) + behind));
        gone.reset();
        // Checked beside the one gone, and answered.
        EXPECT_EQ(request("POST", "/login/", {"Content-Type: application/x-www-form-urlencoded"},
                          formBody({{"password", kOwnersPassword}}))
                      .status,
                  303)
            << (plain ? "plain" : "TLS") << ": after a browser gone";
        EXPECT_EQ(api("GET", "account", {}).status, 200) << (plain ? "plain" : "TLS") << ": after a browser gone";
    }
}

// Wrong passwords from many addresses at once neither hold up the answers to everyone else nor
// pile up: a few are checked at a time, away from the thread that answers, and an address with
// checks under way, or a sign-in while the checks are all taken, is refused at once (429).
TEST_F(ShareServerProcessTest, WrongPasswordsFromManyAddressesHoldUpNoOne)
{
    ASSERT_TRUE(start());
    signIn(newToken());
    const int addresses = 8;
    const int triesEach = 6;
    std::vector<std::unique_ptr<ClientConnection>> guesses;
    for (int a = 0; a < addresses; ++a) {
        for (int i = 0; i < triesEach; ++i) {
            guesses.push_back(connect(QStringLiteral("127.0.0.%1").arg(20 + a)));
            ASSERT_TRUE(guesses.back()->isOpen());
        }
    }
    const QByteArray guess = requestText("POST", "/login/", {"Content-Type: application/x-www-form-urlencoded"},
                                         formBody({{"password", "not the password"}}));
    // Another client, connected already, asks right after the guesses.
    auto other = connect(QStringLiteral("127.0.0.3"));
    ASSERT_TRUE(other->isOpen());
    for (auto& connection : guesses)
        connection->write(guess);
    other->write(requestText("GET", "/api/share/v1/account"));
    EXPECT_EQ(other->read().status, 200);
    // Which guesses had their answer when the other client had his. Checked on the thread that
    // answers, one after the other, every guess read before him was answered first; checked aside,
    // he is answered while the checks under way (each a long computation) still run.
    std::vector<bool> answeredBefore;
    for (auto& connection : guesses)
        answeredBefore.push_back(connection->hasAnswerHead());
    int wrong = 0;
    int wrongAfterOther = 0;
    for (int a = 0; a < addresses; ++a) {
        int refused = 0;
        for (int i = 0; i < triesEach; ++i) {
            const size_t at = size_t(a * triesEach + i);
            const HttpAnswer answer = guesses[at]->read();
            EXPECT_TRUE(answer.status == 403 || answer.status == 429) << answer.status;
            refused += answer.status == 429;
            wrong += answer.status == 403;
            wrongAfterOther += answer.status == 403 && !answeredBefore[at];
            if (answer.status == 429) {
                EXPECT_EQ(answer.header("Retry-After"), "5");
            }
        }
        EXPECT_GE(refused, 1) << "address " << a;
    }
    EXPECT_GE(wrong, 1);
    EXPECT_GE(wrongAfterOther, 1) << "every wrong password was answered before the other client";
}


// Wrong set-up codes from ever new addresses, as a guesser going through the /64s of one IPv6
// network sends them (behind the proxy, which names each), cost the server the same for each: what
// it counts per address is forgotten a minute later one by one, not looked through whole on every
// try (30,000 tries took tens of seconds of processor time that way). An address is still refused
// past ten tries in the minute.
TEST_F(ShareServerProcessTest, WrongSetUpCodesFromEverNewAddressesCostEachTheSame)
{
    ASSERT_TRUE(start({}, true));
    const QByteArray page = signInPage(newToken());
    ASSERT_TRUE(page.startsWith("/sign-up/")) << page.toStdString();
    const QByteArray form = formBody({{"setup", "0000-0000-0000"}, {"password", "not the password"},
                                      {"repeat", "not the password"}, {"match", "yes"}});
    const auto guess = [&](const QByteArray& from) {
        return requestText("POST", page, {"Content-Type: application/x-www-form-urlencoded", "X-Forwarded-For: " + from},
                           form, false);
    };
    const qint64 pid = process->processId();
    const qint64 cpuBefore = processorMs(pid);
    auto guesser = connect();
    ASSERT_TRUE(guesser->isOpen());
    constexpr int kTries = 30000;
    constexpr int kBatch = 250;
    int wrong = 0;
    for (int from = 0; from < kTries; from += kBatch) {
        QByteArray batch;
        for (int i = from; i < from + kBatch; ++i)
            batch += guess("2001:db8:0:" + QByteArray::number(i, 16) + "::1");
        ASSERT_TRUE(guesser->send(batch)) << from;
        for (int i = 0; i < kBatch; ++i)
            wrong += guesser->read().status == 403;
    }
    EXPECT_EQ(wrong, kTries);
    const qint64 cpu = processorMs(pid) - cpuBefore;
    EXPECT_LT(cpu, 8000) << cpu << " ms of processor time for " << kTries << " tries";
    // Another host of a /64 that tried once has nine tries left in the minute.
    int refused = 0;
    for (int i = 0; i < 10; ++i) {
        guesser->write(guess("2001:db8:0:1::2"));
        refused += guesser->read().status == 429;
    }
    EXPECT_EQ(refused, 1);
}

// A file in the data folder that the server did not write there is not served: a hard link to a
// file elsewhere (two names), or a file of another user, standing where the video or a document
// file is. The server's own files are served again once they are back.
TEST_F(ShareServerProcessTest, OnlyFilesTheServerWroteAreServed)
{
    ASSERT_TRUE(start());
    const QByteArray owner = newToken();
    signIn(owner);
    const QString id = shareWithDocument(owner, R"({"events":[]})", {{"recording.md", "# T\n"}});
    const QByteArray secret = "the secret outside";
    const QString outside = folder.filePath(QStringLiteral("outside-secret"));
    {
        QFile file(outside);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(secret);
    }
    const QString share = dataFolder() + QStringLiteral("/shares/") + id;
    const QByteArray address = "/s/" + id.toLatin1() + "/";
    const struct {
        const char* what;
        QString file;
        QByteArray address;
        bool hardLink;
    } planted[] = {
        {"the video hard-linked", QStringLiteral("/video.mp4"), "video.mp4", true},
        {"a document file hard-linked", QStringLiteral("/document/1/recording.md"), "agent/recording.md", true},
        {"an input file hard-linked", QStringLiteral("/inputs/input-1.json"), "input-1.json", true},
        {"the video of another user", QStringLiteral("/video.mp4"), "video.mp4", false},
    };
    for (const auto& p : planted) {
        if (!p.hardLink && ::geteuid() != 0)
            continue; // only the superuser gives a file to another user
        const QString path = share + p.file;
        const QString moved = path + QStringLiteral(".kept");
        ASSERT_EQ(request("GET", address + p.address).status, 200) << p.what;
        ASSERT_TRUE(QDir().rename(path, moved)) << p.what;
        if (p.hardLink) {
            ASSERT_EQ(::link(QFile::encodeName(outside).constData(), QFile::encodeName(path).constData()), 0) << p.what;
        } else {
            ASSERT_TRUE(QFile::copy(outside, path)) << p.what;
            ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 54321, 54321), 0) << p.what;
        }
        const HttpAnswer answer = request("GET", address + p.address);
        EXPECT_NE(answer.status, 200) << p.what;
        EXPECT_FALSE(answer.body.contains(secret)) << p.what;
        ASSERT_TRUE(QFile::remove(path)) << p.what;
        ASSERT_TRUE(QDir().rename(moved, path)) << p.what;
        EXPECT_EQ(request("GET", address + p.address).status, 200) << p.what;
    }
}

// A server stopped dead while it wrote a share's record leaves the record's temporary file: the
// next start clears it, and the folder of a share that was never made with it; a leftover beside a
// whole record goes too, the share staying.
TEST_F(ShareServerProcessTest, LeftoversOfRecordsBeingWrittenAreClearedAtStart)
{
    ASSERT_TRUE(start());
    const QByteArray owner = newToken();
    signIn(owner);
    const QString kept = createShare(owner, "Kept");
    stop();
    const QString shares = dataFolder() + QStringLiteral("/shares/");
    const QString neverMade = QStringLiteral("A1b2C3d4E5f6G7h8");
    ASSERT_TRUE(QDir().mkpath(shares + neverMade));
    for (const QString& leftover : {QString(shares + neverMade + QStringLiteral("/share.json.writing")),
                                    QString(shares + kept + QStringLiteral("/share.json.writing"))}) {
        QFile file(leftover);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"id":")");
    }
    ASSERT_TRUE(start());
    EXPECT_FALSE(QFileInfo::exists(shares + neverMade));
    EXPECT_FALSE(QFileInfo::exists(shares + kept + QStringLiteral("/share.json.writing")));
    EXPECT_TRUE(QFileInfo::exists(shares + kept + QStringLiteral("/share.json")));
    const HttpAnswer listed = api("GET", "shares", owner);
    ASSERT_EQ(listed.status, 200);
    const QJsonArray list = listed.json().value(QStringLiteral("shares")).toArray();
    ASSERT_EQ(list.size(), 1) << listed.body.toStdString();
    EXPECT_EQ(list.first().toObject().value(QStringLiteral("id")).toString(), kept);
}

// A video whose join the disk cannot hold (the server may write no file over 8 MiB here, as a
// full disk refuses one) is "storage_full", as a part the disk refuses is: the join's error is
// its own, on its own thread.
TEST_F(ShareServerProcessTest, AJoinTheDiskCannotHoldIsStorageFull)
{
    largestFile = rlim_t(8) << 20;
    ASSERT_TRUE(start());
    const QByteArray owner = newToken();
    signIn(owner);
    const QByteArray video((8 << 20) + 10, 'v');
    const QString id = createShare(owner);
    const QByteArray base = "shares/" + id.toLatin1();
    ASSERT_EQ(api("POST", base + "/video", owner, R"({"bytes":)" + QByteArray::number(video.size()) + "}").status, 200);
    QByteArray parts;
    for (int n : {1, 2}) {
        const HttpAnswer part = api("PUT", base + "/video/parts/" + QByteArray::number(n), owner, video.mid((n - 1) << 23, 8 << 20));
        ASSERT_EQ(part.status, 200) << n;
        parts += QByteArray(parts.isEmpty() ? "" : ",") + R"({"number":)" + QByteArray::number(n) + R"(,"etag":")"
            + part.json().value(QStringLiteral("etag")).toString().toLatin1() + R"("})";
    }
    const HttpAnswer completed = api("POST", base + "/video/complete", owner, R"({"parts":[)" + parts + "]}");
    EXPECT_EQ(completed.status, 507) << completed.body.toStdString();
    EXPECT_EQ(completed.json().value(QStringLiteral("error")).toString(), QStringLiteral("storage_full"));
    EXPECT_FALSE(QFileInfo::exists(dataFolder() + QStringLiteral("/shares/") + id + QStringLiteral("/video.mp4.writing")));
}

// A name with a line break is no document file's nor input file's name, whatever it starts with.
TEST_F(ShareServerProcessTest, NamesWithALineBreakAreRefused)
{
    ASSERT_TRUE(start());
    const QByteArray owner = newToken();
    signIn(owner);
    const QString id = createShare(owner);
    const QByteArray base = "shares/" + id.toLatin1();
    for (const QByteArray& path : {QByteArray("recording.md\\n"), QByteArray("frames/0001.jpg\\n"), QByteArray("recording.md\\r\\n")}) {
        const HttpAnswer started = api("POST", base + "/document", owner,
                                       R"({"title":"T","files":[{"path":")" + path + R"(","bytes":4}]})");
        EXPECT_EQ(started.status, 400) << path.toStdString();
    }
    EXPECT_EQ(api("PUT", base + "/inputs/input-1.json%0A", owner, "{}").status, 400);
    const HttpAnswer started = api("POST", base + "/document", owner, R"({"title":"T","files":[{"path":"recording.md","bytes":4}]})");
    ASSERT_EQ(started.status, 200);
    const QByteArray version = base + "/document/" + QByteArray::number(started.json().value(QStringLiteral("version")).toInteger());
    EXPECT_EQ(api("PUT", version + "/files/recording.md%0A", owner, "# T\n").status, 400);
    EXPECT_EQ(api("PUT", version + "/files/recording.md", owner, "# T\n").status, 200);
    EXPECT_EQ(api("POST", version + "/complete", owner).status, 200);
    EXPECT_EQ(request("GET", "/s/" + id.toLatin1() + "/agent/recording.md").body, "# T\n");
}

// The sign-up page marks its fields for what they are, so that a browser neither keeps the
// set-up code as the user name of the password nor fills in a password it kept.
TEST_F(ShareServerProcessTest, TheSignUpFieldsSayWhatTheyAre)
{
    ASSERT_TRUE(start());
    const HttpAnswer page = request("GET", signInPage(newToken()));
    ASSERT_EQ(page.status, 200);
    static const QRegularExpression input(QStringLiteral("<input ([^>]*)>"));
    QMap<QString, QString> autocomplete;
    for (auto it = input.globalMatch(QString::fromUtf8(page.body)); it.hasNext();) {
        const QString attributes = it.next().captured(1);
        static const QRegularExpression name(QStringLiteral("name=\"([^\"]+)\""));
        static const QRegularExpression filled(QStringLiteral("autocomplete=\"([^\"]+)\""));
        autocomplete.insert(name.match(attributes).captured(1), filled.match(attributes).captured(1));
    }
    EXPECT_EQ(autocomplete.value(QStringLiteral("setup")), QStringLiteral("one-time-code")) << page.body.toStdString();
    EXPECT_EQ(autocomplete.value(QStringLiteral("password")), QStringLiteral("new-password"));
    EXPECT_EQ(autocomplete.value(QStringLiteral("repeat")), QStringLiteral("new-password"));
}

// A head whose body will not be taken is answered at once, and a silent connection has the same
// deadline whatever its head declared: over TLS, a stranger's head declaring 1 GiB gets 413 and
// one declaring a video part 403 before any body; the owner's head declaring a part and then
// silent is closed (408) with one declaring a small body. And when two addresses of two networks
// hold every connection the server takes (64 with 256 descriptors), a third network's client is
// still answered, while the other connections stay.
TEST_F(ShareServerProcessTest, SilentHeadsAreAnsweredAtOnceAndLeaveRoomForOthers)
{
    ASSERT_TRUE(start({}, false, 256));
    const QByteArray owner = newToken();
    signIn(owner);
    const struct {
        const char* what;
        QByteArray head;
        int status;
        QByteArray error;
    } refused[] = {
        {"a stranger's head declaring 1 GiB",
         "PUT /api/share/v1/shares/x/video/parts/1 HTTP/1.1\r\nHost: localhost\r\nContent-Length: 1073741824\r\n\r\n", 413, "too_large"},
        {"a stranger's head declaring a part",
         "PUT /api/share/v1/shares/x/video/parts/1 HTTP/1.1\r\nHost: localhost\r\nContent-Length: 8388608\r\n\r\n", 403, "account_required"},
        {"a wrong token's head declaring a part",
         "PUT /api/share/v1/shares/x/video/parts/1 HTTP/1.1\r\nHost: localhost\r\n" + bearer(newToken())
             + "\r\nContent-Length: 8388608\r\n\r\n", 403, "account_required"},
    };
    for (const auto& c : refused) {
        auto connection = connect(QStringLiteral("127.0.5.20"));
        ASSERT_TRUE(connection->isOpen()) << c.what;
        connection->write(c.head);
        // Well before the deadline of a silent head (10 s): the answer does not wait for a body.
        const HttpAnswer answer = connection->read(5000);
        EXPECT_EQ(answer.status, c.status) << c.what << ": " << answer.head.toStdString();
        EXPECT_EQ(answer.json().value(QStringLiteral("error")).toString().toLatin1(), c.error) << c.what;
        EXPECT_TRUE(connection->closedWithin(kAnswerMs)) << c.what;
    }

    auto small = connect();
    auto large = connect();
    ASSERT_TRUE(small->isOpen() && large->isOpen());
    small->write("PUT /api/share/v1/shares/x/inputs/input-1.json HTTP/1.1\r\nHost: localhost\r\n" + bearer(owner)
                 + "\r\nContent-Length: 1000\r\n\r\n0123456789");
    large->write("PUT /api/share/v1/shares/x/video/parts/1 HTTP/1.1\r\nHost: localhost\r\n" + bearer(owner)
                 + "\r\nContent-Length: 8388608\r\n\r\n0123456789");
    EXPECT_TRUE(small->closedWithin(kAnswerMs));
    // Both went silent at once: the one that declared 8 MiB is closed with the other, give or take
    // a loaded machine's delay, not after the minutes its length once earned it.
    EXPECT_TRUE(large->closedWithin(5000));
    EXPECT_TRUE(small->received().startsWith("HTTP/1.1 408 ")) << small->received().toStdString();
    EXPECT_TRUE(large->received().startsWith("HTTP/1.1 408 ")) << large->received().toStdString();
    small.reset();
    large.reset();

    // Two addresses on two networks take all 64 connections, silent after the handshake.
    std::vector<std::unique_ptr<ClientConnection>> flood;
    for (int i = 0; i < 64; ++i) {
        flood.push_back(connect(QStringLiteral("127.0.%1.20").arg(1 + i % 2)));
        ASSERT_TRUE(flood.back()->isOpen()) << i;
    }
    const HttpAnswer other = request("GET", "/", {}, {}, QStringLiteral("127.0.3.20"));
    EXPECT_EQ(other.status, 200);
    // Room was made by ending one of theirs, not by waiting for theirs to time out.
    int open = 0;
    for (auto& connection : flood)
        open += !connection->closedWithin(30);
    EXPECT_GE(open, 60);
}

// Memory for bodies is set aside only for the owner's requests: strangers' heads declaring video
// parts, two addresses with two connections each, are refused (403) and take none of it, so the
// owner's part is taken at once.
TEST_F(ShareServerProcessTest, StrangersHeadsLeaveTheOwnersUploadsAlone)
{
    ASSERT_TRUE(start());
    const QByteArray owner = newToken();
    signIn(owner);
    std::vector<std::unique_ptr<ClientConnection>> strangers;
    for (int i = 0; i < 4; ++i) {
        strangers.push_back(connect(QStringLiteral("127.0.%1.20").arg(1 + i / 2)));
        ASSERT_TRUE(strangers.back()->isOpen());
        strangers.back()->write("PUT /api/share/v1/shares/x/video/parts/1 HTTP/1.1\r\nHost: localhost\r\n"
                                "Content-Length: 8388608\r\n\r\n");
    }
    const QString id = createShare(owner);
    const QByteArray base = "shares/" + id.toLatin1() + "/video";
    ASSERT_EQ(api("POST", base, owner, R"({"bytes":16777216})").status, 200);
    const HttpAnswer part = api("PUT", base + "/parts/1", owner, QByteArray(8 << 20, 'p'));
    EXPECT_EQ(part.status, 200) << part.body.toStdString();
    for (auto& stranger : strangers) {
        const HttpAnswer answer = stranger->read(10000);
        EXPECT_EQ(answer.status, 403) << answer.head.toStdString();
    }
}

// Requests pipelined without reading their answers are read in place and bounded, over plain HTTP
// and TLS (whose answers wait encrypted too): a connection that sends "GET /" on and on and reads
// nothing is answered until its unread answers pile up, then closed, and another client is
// answered; the server spends a moment on it and holds little for it.
TEST_F(ShareServerProcessTest, PipelinedRequestsLeftUnreadAreBounded)
{
    for (const bool plain : {true, false}) {
        ASSERT_TRUE(start({}, plain));
        const qint64 pid = process->processId();
        const qint64 cpuBefore = processorMs(pid);
        const qint64 memoryBefore = residentBytes(pid);
        auto pipeliner = connect();
        ASSERT_TRUE(pipeliner->isOpen());
        pipeliner->takeAtMost(64 * 1024);
        // Sent a hundred at a time as the connection takes them, up to 200,000 (what the system's
        // buffers hold may all be taken before the server ends the connection).
        const QByteArray hundred = QByteArray("GET / HTTP/1.1\r\nHost: localhost\r\n\r\n").repeated(100);
        QDeadlineTimer sending(kAnswerMs);
        int sent = 0;
        while (sent < 2000 && !sending.hasExpired() && pipeliner->isOpen()
               && pipeliner->send(hundred, int(qMax<qint64>(1, sending.remainingTime()))))
            ++sent;
        EXPECT_GT(sent, 0) << (plain ? "plain" : "TLS");
        EXPECT_EQ(request("GET", "/api/share/v1/account").status, 200) << (plain ? "plain" : "TLS");
        // Polled, not read: the server works through what it was sent and ends the connection.
        QDeadlineTimer ending(kAnswerMs);
        while (!pipeliner->endedUnread() && !ending.hasExpired())
            QThread::msleep(50);
        EXPECT_TRUE(pipeliner->endedUnread()) << (plain ? "plain" : "TLS");
        const qint64 memory = residentBytes(pid, "VmHWM:");
        EXPECT_EQ(request("GET", "/api/share/v1/account").status, 200) << (plain ? "plain" : "TLS");
        // The work grows with what was sent, not with its square (which took tens of seconds).
        const qint64 cpu = processorMs(pid) - cpuBefore;
        EXPECT_LT(cpu, 5000) << (plain ? "plain" : "TLS") << ": " << cpu << " ms of processor time";
        EXPECT_LT(memory - memoryBefore, qint64(64) << 20)
            << (plain ? "plain" : "TLS") << ": from " << memoryBefore << " to " << memory;
    }
}

// Strangers on slow links from many addresses and networks, each pipelining requests for a large
// page and reading none of the answers, each keeping its unread answers below what ends a single
// connection (4 MiB): the server holds no more of their answers than the budget for them, in all
// and per address, ending the connections holding the most (over plain HTTP, behind the proxy,
// the budget in all); the owner is answered meanwhile, and his own connection, pipelining too and
// reading nothing, is not ended for the strangers' budget and gets every answer once he reads.
TEST_F(ShareServerProcessTest, StrangersUnreadAnswersAreHeldToABudget)
{
    const int networks = 4;
    const int addresses = 4;
    const int perAddress = 8;
    for (const bool plain : {false, true}) {
        SCOPED_TRACE(plain ? "plain" : "TLS");
        ASSERT_TRUE(start({}, plain));
        const QByteArray owner = newToken();
        signIn(owner);
        // A title of quotes, each written out as "&quot;" twice on the page: some 12 KB a page.
        const QString id = createShare(owner, QByteArray("\\\"").repeated(1000));
        const QByteArray pageRequest = "GET /s/" + id.toLatin1() + "/ HTTP/1.1\r\nHost: localhost\r\n";
        const HttpAnswer page = request("GET", "/s/" + id.toLatin1() + "/");
        ASSERT_EQ(page.status, 200);
        ASSERT_GT(page.body.size(), 10000);
        // Answers of 6 MB for each connection: the system's buffers for a connection take up to 4 MiB
        // of what the server sends (some 2 to 3 MB of it on loopback), so that the server keeps
        // between 2 MB and just under 4 MiB of them unsent for each.
        const int pipelined = int(6'000'000 / (page.head.size() + 4 + page.body.size()));
        // The owner's connection is held to what ends any one connection (4 MiB unsent) like every
        // other, and the system's buffers may take little of it on a loaded machine: he asks for
        // 3.5 MB of answers, never past that bound however little the system takes.
        const int ownersPipelined = int(3'500'000 / (page.head.size() + 4 + page.body.size()));
        const qint64 pid = process->processId();

        auto ownersPile = std::make_unique<ClientConnection>(port, tls, QStringLiteral("127.0.0.1"), 4096);
        ASSERT_TRUE(ownersPile->isOpen());
        ownersPile->takeAtMost(4096);
        ASSERT_TRUE(ownersPile->send(QByteArray(pageRequest + bearer(owner) + "\r\n\r\n").repeated(ownersPipelined)));

        const qint64 memoryBefore = residentBytes(pid);
        ASSERT_GT(memoryBefore, 0);
        std::vector<std::unique_ptr<ClientConnection>> strangers;
        for (int n = 0; n < networks; ++n) {
            for (int a = 0; a < addresses; ++a) {
                for (int c = 0; c < perAddress; ++c) {
                    strangers.push_back(std::make_unique<ClientConnection>(
                        port, tls, QStringLiteral("127.%1.0.%2").arg(30 + n).arg(1 + a), 4096));
                    ASSERT_TRUE(strangers.back()->isOpen()) << strangers.size();
                    strangers.back()->takeAtMost(4096);
                    strangers.back()->write(QByteArray(pageRequest + "\r\n").repeated(pipelined));
                }
            }
        }
        for (auto& stranger : strangers)
            stranger->send({}, 10000);
        // Polled, not read: past the budget the server ends connections (more than half of them
        // hold more than it has room for).
        const auto ended = [&] {
            return int(std::count_if(strangers.begin(), strangers.end(), [](const auto& c) { return c->endedUnread(); }));
        };
        QDeadlineTimer ending(kAnswerMs);
        while (ended() < int(strangers.size()) / 2 && !ending.hasExpired())
            QThread::msleep(50);
        EXPECT_GE(ended(), int(strangers.size()) / 2);
        EXPECT_EQ(api("GET", "shares", owner).status, 200);
        const qint64 memory = residentBytes(pid, "VmHWM:");
        EXPECT_LT(memory - memoryBefore, qint64(160) << 20) << "from " << memoryBefore << " to " << memory;

        EXPECT_FALSE(ownersPile->endedUnread());
        ownersPile->takeAtMost(0);
        int answered = 0;
        while (answered < ownersPipelined && ownersPile->read().status == 200)
            ++answered;
        EXPECT_EQ(answered, ownersPipelined);
    }
}

// The owner signs in while strangers guess: wrong passwords from 16 addresses, each on a network of
// its own, two at a time each, keep the password checks busy; the owner's right password from a
// network that is not guessing is checked before theirs (303, never "Too many sign-ins at once"),
// and the checks run on at most two threads. A browser that signed in before passes on its device
// cookie from an address locked out for its wrong passwords; without it, or with a made-up one, it
// waits like that address.
TEST_F(ShareServerProcessTest, TheOwnerSignsInWhileStrangersGuess)
{
    ASSERT_TRUE(start());
    const qint64 pid = process->processId();
    const int threadsAtStart = threadCount(pid);
    signIn(newToken());
    const QByteArray formType = "Content-Type: application/x-www-form-urlencoded";
    const QByteArray right = formBody({{"password", kOwnersPassword}});
    const QByteArray wrong = formBody({{"password", "not the password"}});

    std::atomic<bool> stop{false};
    std::atomic<int> answered{0};
    std::atomic<int> maxThreads{0};
    std::vector<std::thread> guessers;
    for (int a = 0; a < 16; ++a) {
        for (int w = 0; w < 2; ++w) {
            guessers.emplace_back([&, from = QStringLiteral("127.0.%1.20").arg(10 + a), port = port] {
                const QByteArray guess = requestText("POST", "/login/", {formType}, wrong);
                for (int i = 0; i < 40 && !stop; ++i) {
                    ClientConnection connection(port, true, from);
                    if (!connection.isOpen())
                        continue;
                    connection.write(guess);
                    if (connection.read(kAnswerMs).status != 0)
                        ++answered;
                }
            });
        }
    }
    const auto watchThreads = [&] { maxThreads = std::max(maxThreads.load(), threadCount(pid)); };
    QDeadlineTimer busy(kAnswerMs);
    while (answered < 4 && !busy.hasExpired()) {
        watchThreads();
        QThread::msleep(20);
    }
    int signedIn = 0;
    for (int i = 0; i < 3; ++i) {
        auto owner = connect(QStringLiteral("127.0.201.3"));
        ASSERT_TRUE(owner->isOpen());
        owner->write(requestText("POST", "/login/", {formType}, right));
        QDeadlineTimer deadline(kAnswerMs);
        HttpAnswer answer;
        while (answer.status == 0 && !deadline.hasExpired()) {
            watchThreads();
            answer = owner->read(50);
        }
        EXPECT_EQ(answer.status, 303) << i << ": " << answer.body.toStdString();
        signedIn += answer.status == 303;
    }
    stop = true;
    for (std::thread& guesser : guessers)
        guesser.join();
    EXPECT_EQ(signedIn, 3);
    EXPECT_GT(answered, 0);
    // The checks' own threads, besides those the server started with.
    EXPECT_LE(maxThreads - threadsAtStart, 2) << maxThreads << " threads against " << threadsAtStart << " at start";

    // A browser that signed in before.
    const HttpAnswer browser = request("POST", "/login/", {formType}, right, QStringLiteral("127.0.200.3"));
    ASSERT_EQ(browser.status, 303);
    QByteArray device;
    for (const QByteArray& line : browser.head.split('\n')) {
        if (line.startsWith("Set-Cookie: vldevice="))
            device = line.mid(12).split(';').value(0).trimmed();
    }
    ASSERT_FALSE(device.isEmpty()) << browser.head.toStdString();
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(request("POST", "/login/", {formType}, wrong, QStringLiteral("127.0.0.2")).status, 403) << i;
    const struct {
        const char* what;
        QByteArray cookie;
        int status;
    } locked[] = {
        {"no device cookie", {}, 429},
        {"a made-up device cookie", "vldevice=" + QByteArray(32, 'a'), 429},
        {"the browser's device cookie", device, 303},
    };
    for (const auto& c : locked) {
        QList<QByteArray> fields{formType};
        if (!c.cookie.isEmpty())
            fields.append("Cookie: " + c.cookie);
        EXPECT_EQ(request("POST", "/login/", fields, right, QStringLiteral("127.0.0.2")).status, c.status) << c.what;
    }
}


// Sends `bytes` at a steady `bytesPerSecond`, a piece of `piece` bytes at a time; false when the
// connection ended first. The pace is what is tried: the sender waits for its next piece's time.
bool sendPaced(ClientConnection& connection, const QByteArray& bytes, qint64 bytesPerSecond, qsizetype piece = 8192)
{
    QElapsedTimer clock;
    clock.start();
    for (qsizetype sent = 0; sent < bytes.size(); sent += piece) {
        const qint64 due = sent * 1000 / bytesPerSecond;
        if (clock.elapsed() < due)
            QThread::msleep(ulong(due - clock.elapsed()));
        if (!connection.isOpen() || !connection.send(bytes.mid(sent, piece)))
            return false;
    }
    return true;
}

QByteArray partHead(const QByteArray& token, const QString& share, int number, qint64 length)
{
    return "PUT /api/share/v1/shares/" + share.toLatin1() + "/video/parts/" + QByteArray::number(number)
        + " HTTP/1.1\r\nHost: localhost\r\n" + bearer(token) + "\r\nContent-Length: " + QByteArray::number(length)
        + "\r\n\r\n";
}

// A full server (over TLS with 256 descriptors: 64 connections) that strangers fill with bare
// connections from 200 networks ends none of the owner's: not his uploader's while a part's body
// comes (at 64 KiB/s), not his browser's two idle connections; the strangers' silent connections
// make room, and a client from another network gets in.
TEST_F(ShareServerProcessTest, StrangersFillingTheServerEndNoneOfTheOwnersConnections)
{
    ASSERT_TRUE(start({}, false, 256));
    const QByteArray owner = newToken();
    const QByteArray cookie = signIn(owner);
    const QString id = createShare(owner);
    const qint64 lastPart = 512 * 1024;
    ASSERT_EQ(api("POST", "shares/" + id.toLatin1() + "/video", owner,
                  R"({"bytes":)" + QByteArray::number((8 << 20) + lastPart) + "}").status, 200);

    // The uploader connects first, then the browser.
    std::atomic<bool> connected{false};
    std::atomic<int> partStatus{-1};
    std::thread uploader([&, port = port] {
        ClientConnection connection(port, true);
        connected = true;
        if (!connection.isOpen() || !connection.send(partHead(owner, id, 2, lastPart))) {
            partStatus = 0;
            return;
        }
        partStatus = sendPaced(connection, QByteArray(lastPart, 'p'), 64 * 1024) ? connection.read().status : 0;
    });
    QDeadlineTimer waiting(kAnswerMs);
    while (!connected && !waiting.hasExpired())
        QThread::msleep(10);
    std::vector<std::unique_ptr<ClientConnection>> browser;
    for (int i = 0; i < 2; ++i) {
        browser.push_back(connect());
        ASSERT_TRUE(browser.back()->isOpen());
        browser.back()->write(requestText("GET", "/account/", {"Cookie: " + cookie}, {}, false));
        ASSERT_EQ(browser.back()->read().status, 200) << i;
    }

    std::vector<std::unique_ptr<QTcpSocket>> strangers;
    for (int network = 0; network < 200; ++network) {
        strangers.push_back(std::make_unique<QTcpSocket>());
        strangers.back()->bind(QHostAddress(QStringLiteral("127.1.%1.1").arg(network)));
        strangers.back()->connectToHost(QHostAddress::LocalHost, port);
        ASSERT_TRUE(strangers.back()->waitForConnected(kAnswerMs)) << network;
    }
    EXPECT_EQ(request("GET", "/", {}, {}, QStringLiteral("127.2.0.1")).status, 200);
    for (size_t i = 0; i < browser.size(); ++i) {
        browser[i]->write(requestText("GET", "/account/", {"Cookie: " + cookie}, {}, false));
        EXPECT_EQ(browser[i]->read().status, 200) << "browser connection " << i;
    }
    uploader.join();
    EXPECT_EQ(partStatus, 200);
}

// The owner's part on a slow link gets through however long it takes while it moves, and ends only
// when the memory it holds is wanted: four parts at 8 KiB/s from two addresses hold all the memory
// for bodies for 16 s (longer than a floor of 32 KiB/s allows); a fifth is then refused (429), the
// slow ones end (408) at once, and the fifth is taken when it comes again.
TEST_F(ShareServerProcessTest, TheOwnersSlowPartsEndOnlyWhenTheirMemoryIsWanted)
{
    ASSERT_TRUE(start());
    const QByteArray owner = newToken();
    signIn(owner);
    const qint64 partBytes = 8 << 20;
    const QString id = createShare(owner);
    const QByteArray video = "shares/" + id.toLatin1() + "/video";
    ASSERT_EQ(api("POST", video, owner, R"({"bytes":)" + QByteArray::number(5 * partBytes) + "}").status, 200);
    const int slow = 4;
    std::atomic<int> trickled{0};
    std::vector<int> statuses(slow, -1);
    std::vector<bool> endedEarly(slow, false);
    std::vector<std::thread> parts;
    for (int i = 0; i < slow; ++i) {
        parts.emplace_back([&, i, port = port] {
            ClientConnection connection(port, true, QStringLiteral("127.0.0.%1").arg(1 + i / 2));
            const bool sent = connection.isOpen() && connection.send(partHead(owner, id, i + 1, partBytes))
                && sendPaced(connection, QByteArray(16 * 8192, 'p'), 8192);
            // Whatever the server said meanwhile has come by now.
            connection.closedWithin(100);
            endedEarly[size_t(i)] = !sent || !connection.received().isEmpty();
            ++trickled;
            statuses[size_t(i)] = connection.read().status;
        });
    }
    QDeadlineTimer waiting(kAnswerMs);
    while (trickled < slow && !waiting.hasExpired())
        QThread::msleep(10);
    const QByteArray fifth(partBytes, 'f');
    const HttpAnswer refused = request("PUT", "/api/share/v1/" + video + "/parts/5", {bearer(owner)}, fifth,
                                       QStringLiteral("127.0.0.3"));
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(refused.json().value(QStringLiteral("error")).toString(), QStringLiteral("rate_limited"));
    for (std::thread& part : parts)
        part.join();
    for (int i = 0; i < slow; ++i) {
        EXPECT_FALSE(endedEarly[size_t(i)]) << "part " << i + 1 << " ended while it moved and nothing wanted its memory";
        EXPECT_EQ(statuses[size_t(i)], 408) << "part " << i + 1;
    }
    const HttpAnswer taken = request("PUT", "/api/share/v1/" + video + "/parts/5", {bearer(owner)}, fifth,
                                     QStringLiteral("127.0.0.3"));
    EXPECT_EQ(taken.status, 200) << taken.body.toStdString();
}

// Strangers' requests that never finish hold no more than the memory set aside for them: 800
// connections each send a head of 60 KiB and all but one byte of a 64 KiB body, then hold (100 MiB
// in all); the server grows by far less, refuses those past the budget at once (429
// "rate_limited"), and answers the owner meanwhile.
TEST_F(ShareServerProcessTest, StrangersUnfinishedRequestsAreHeldToABudget)
{
    ASSERT_TRUE(start({}, true));
    const QByteArray owner = newToken();
    signIn(owner);
    const qint64 pid = process->processId();
    const qint64 before = residentBytes(pid);
    ASSERT_GT(before, 0);
    const QByteArray held = "POST /login/ HTTP/1.1\r\nHost: localhost\r\nX-Padding: " + QByteArray(60 * 1024, 'h')
        + "\r\nContent-Length: 65535\r\n\r\n" + QByteArray(65534, 'b');
    std::vector<std::unique_ptr<ClientConnection>> strangers;
    for (int i = 0; i < 800; ++i) {
        strangers.push_back(connect());
        ASSERT_TRUE(strangers.back()->isOpen()) << i;
        strangers.back()->write(held);
    }
    for (auto& stranger : strangers)
        stranger->send({}, 10000);
    EXPECT_EQ(api("GET", "shares", owner).status, 200);
    const qint64 grown = residentBytes(pid) - before;
    int refused = 0;
    for (auto& stranger : strangers) {
        const HttpAnswer answer = stranger->read(1);
        refused += answer.status == 429
            && answer.json().value(QStringLiteral("error")).toString() == QStringLiteral("rate_limited");
    }
    EXPECT_GT(refused, 400);
    EXPECT_LT(grown, qint64(64) << 20) << "from " << before;
}

// Six computers of the owner's signed in one after another from one address, which may hold four
// codes at once: each gets its code, for a code used is no longer counted against the address.
// Codes asked and left unused still are: with three held, the next computers still sign in one at
// a time, a fourth held is the last the address gets, and using one of them makes room for one more.
TEST_F(ShareServerProcessTest, ACodeUsedNoLongerCountsAgainstItsAddress)
{
    ASSERT_TRUE(start());
    const auto signsIn = [this](const QByteArray& token, const std::string& computer) {
        SCOPED_TRACE(computer);
        signIn(token);
        EXPECT_EQ(api("GET", "shares", token).status, 200) << computer;
    };
    for (int computer = 1; computer <= 6; ++computer)
        signsIn(newToken(), "computer " + std::to_string(computer));

    // Each asked from the same address, by a computer of its own.
    const auto asks = [this](const QByteArray& token) { return api("POST", "sign-up-link", token).status; };
    std::vector<QByteArray> held;
    for (int code = 1; code <= 3; ++code) {
        held.push_back(newToken());
        EXPECT_EQ(asks(held.back()), 200) << "unused code " << code;
    }
    for (int computer = 7; computer <= 8; ++computer)
        signsIn(newToken(), "computer " + std::to_string(computer) + ", three codes held");
    held.push_back(newToken());
    EXPECT_EQ(asks(held.back()), 200) << "the fourth unused code";
    const HttpAnswer refused = api("POST", "sign-up-link", newToken());
    EXPECT_EQ(refused.status, 429) << "a fifth unused code";
    EXPECT_EQ(refused.json().value(QStringLiteral("error")).toString().toStdString(), "rate_limited");

    signsIn(held.front(), "the computer holding the first code");
    EXPECT_EQ(asks(newToken()), 200) << "once a held code is used";
    EXPECT_EQ(asks(newToken()), 429) << "four held again";
}

// Asks behind the proxy, pipelined a hundred at a time on one connection: for each (token, the
// address the proxy forwards), the status of its sign-in link.
std::vector<int> askSignInLinks(ClientConnection& connection,
                                const std::vector<std::pair<QByteArray, QByteArray>>& asks)
{
    std::vector<int> statuses;
    for (size_t from = 0; from < asks.size(); from += 100) {
        const size_t to = std::min(asks.size(), from + 100);
        QByteArray batch;
        for (size_t i = from; i < to; ++i) {
            batch += requestText("POST", "/api/share/v1/sign-up-link",
                                 {bearer(asks[i].first), "X-Forwarded-For: " + asks[i].second}, {}, false);
        }
        connection.write(batch);
        for (size_t i = from; i < to; ++i)
            statuses.push_back(connection.read().status);
    }
    return statuses;
}

// A stranger holding every sign-in code (16,384: four from each of four addresses on 1,024
// networks) does not keep the owner's new computer from getting one, and codes asked from 16,000
// more networks, one each, never end one whose page the owner has opened: both his computers
// are signed in after. Behind the proxy.
TEST_F(ShareServerProcessTest, TheOwnersComputerGetsACodeWhileStrangersHoldThemAll)
{
    ASSERT_TRUE(start({}, true));
    signIn(newToken());
    const auto page = [](const HttpAnswer& link) {
        return QUrl(link.json().value(QStringLiteral("url")).toString()).toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
    };
    const auto open = [&](const QByteArray& signInPage, const QByteArray& from) {
        QByteArray login = signInPage;
        login.replace("/sign-up/", "/login/");
        return request("GET", login, {"X-Forwarded-For: " + from}).status;
    };
    const QByteArray laptop = newToken();
    const HttpAnswer laptopLink =
        request("POST", "/api/share/v1/sign-up-link", {bearer(laptop), "X-Forwarded-For: 203.0.113.8"});
    ASSERT_EQ(laptopLink.status, 200);
    ASSERT_EQ(open(page(laptopLink), "203.0.113.8"), 200);

    auto asker = connect();
    ASSERT_TRUE(asker->isOpen());
    std::vector<std::pair<QByteArray, QByteArray>> asks;
    for (int network = 0; network < 1024; ++network) {
        for (int address = 1; address <= 4; ++address) {
            for (int code = 0; code < 4; ++code)
                asks.push_back({newToken(), "10." + QByteArray::number(network / 256) + '.'
                                                + QByteArray::number(network % 256) + '.' + QByteArray::number(address)});
        }
    }
    const std::vector<int> filled = askSignInLinks(*asker, asks);
    EXPECT_EQ(std::count(filled.begin(), filled.end(), 200), 16383);
    EXPECT_EQ(std::count(filled.begin(), filled.end(), 429), 1);
    // A network holding codes waits for them to be used or to lapse.
    EXPECT_EQ(askSignInLinks(*asker, {{newToken(), "10.0.0.1"}}), std::vector<int>{429});

    const QByteArray desktop = newToken();
    const HttpAnswer desktopLink =
        request("POST", "/api/share/v1/sign-up-link", {bearer(desktop), "X-Forwarded-For: 198.51.100.7"});
    ASSERT_EQ(desktopLink.status, 200) << desktopLink.body.toStdString();
    ASSERT_EQ(open(page(desktopLink), "198.51.100.7"), 200);

    asks.clear();
    for (int network = 0; network < 16000; ++network)
        asks.push_back(
            {newToken(), "11." + QByteArray::number(network / 256) + '.' + QByteArray::number(network % 256) + ".1"});
    const std::vector<int> more = askSignInLinks(*asker, asks);
    EXPECT_EQ(std::count(more.begin(), more.end(), 200), 16000);

    const QByteArray formType = "Content-Type: application/x-www-form-urlencoded";
    for (const auto& [token, link, from] : {std::tuple{laptop, page(laptopLink), QByteArray("203.0.113.8")},
                                             std::tuple{desktop, page(desktopLink), QByteArray("198.51.100.7")}}) {
        QByteArray login = link;
        login.replace("/sign-up/", "/login/");
        const HttpAnswer signedIn = request("POST", login, {formType, "X-Forwarded-For: " + from},
                                            formBody({{"password", kOwnersPassword}, {"match", "yes"}}));
        EXPECT_EQ(signedIn.status, 200) << from.toStdString() << ": " << signedIn.body.toStdString();
        EXPECT_EQ(api("GET", "shares", token).status, 200) << from.toStdString();
    }
}

// The owner signs in from a new browser (it loads the form, then sends the password, without a
// device cookie) while a stranger keeps 70 wrong passwords in flight, each from a network never
// used before and sent without loading the form: every one of the owner's tries is checked before
// the stranger's and signs him in (303), never "Too many sign-ins at once".
TEST_F(ShareServerProcessTest, TheOwnerSignsInWhileStrangersGuessFromNewNetworks)
{
    ASSERT_TRUE(start());
    signIn(newToken());
    const QByteArray formType = "Content-Type: application/x-www-form-urlencoded";
    std::atomic<bool> stop{false};
    std::atomic<int> networksUsed{0};
    std::atomic<int> answered{0};
    std::vector<std::thread> guessers;
    for (int g = 0; g < 70; ++g) {
        guessers.emplace_back([&, port = port] {
            const QByteArray guess = requestText("POST", "/login/", {formType}, formBody({{"password", "not the password"}}));
            while (!stop) {
                const int n = networksUsed++;
                ClientConnection connection(port, true, QStringLiteral("127.%1.%2.20").arg(1 + n / 256).arg(n % 256));
                if (!connection.isOpen())
                    continue;
                connection.write(guess);
                if (connection.read(kAnswerMs).status != 0)
                    ++answered;
            }
        });
    }
    // Under way once the stranger's first guesses have been answered.
    QDeadlineTimer busy(kAnswerMs);
    while (answered < 70 && !busy.hasExpired())
        QThread::msleep(20);
    std::vector<int> statuses;
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(request("GET", "/login/", {}, {}, QStringLiteral("127.0.250.3")).status, 200);
        const HttpAnswer answer = request("POST", "/login/", {formType}, formBody({{"password", kOwnersPassword}}),
                                          QStringLiteral("127.0.250.3"));
        statuses.push_back(answer.status);
    }
    stop = true;
    for (std::thread& guesser : guessers)
        guesser.join();
    EXPECT_GE(answered, 70);
    EXPECT_EQ(statuses, std::vector<int>(5, 303)) << networksUsed << " networks used by the stranger";
}

// A link between a client and the server as a network gives it, on a loopback port of its own:
// what the server sends comes back at once; what the client sends goes on at `bytesPerSecond`
// (0: as fast as it comes), stops going on after `holdAfter` bytes (the link stalls), or is cut
// (reset) after `cutAfter` bytes. Every connection the client makes is shaped alike. The client's
// side is given little room in the system's buffers, so that what it has sent is what the link took.
class ShapedLink {
public:
    struct Shape {
        qint64 bytesPerSecond = 0;
        qint64 holdAfter = -1;
        qint64 cutAfter = -1;
    };

    ShapedLink(quint16 serverPort, Shape shape)
        : m_serverPort(serverPort)
        , m_shape(shape)
    {
        m_listening = ::socket(AF_INET, SOCK_STREAM, 0);
        const int room = 16 * 1024;
        ::setsockopt(m_listening, SOL_SOCKET, SO_RCVBUF, &room, sizeof(room));
        // Segments of an Ethernet link, not of loopback: the client's system then keeps a send
        // buffer of a few segments, as on a real link, rather than megabytes.
        const int segment = 1400;
        ::setsockopt(m_listening, IPPROTO_TCP, TCP_MAXSEG, &segment, sizeof(segment));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (::bind(m_listening, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(m_listening, 16) != 0)
            return;
        ::getsockname(m_listening, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_accepting = std::thread([this] { accept(); });
    }

    ~ShapedLink()
    {
        m_stop = true;
        ::shutdown(m_listening, SHUT_RDWR);
        if (m_accepting.joinable())
            m_accepting.join();
        for (std::thread& link : m_links)
            link.join();
        ::close(m_listening);
    }

    quint16 port() const { return m_port; }

private:
    void accept()
    {
        while (!m_stop) {
            const int client = ::accept(m_listening, nullptr, nullptr);
            if (client < 0)
                return;
            m_links.emplace_back([this, client] { carry(client); });
        }
    }

    void carry(int client)
    {
        const int server = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(m_serverPort);
        if (::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
            ::close(client);
            ::close(server);
            return;
        }
        QElapsedTimer clock;
        clock.start();
        qint64 forwarded = 0;
        char buffer[16 * 1024];
        // What the link may carry now: it fills at its rate, up to one buffer (a link idle for
        // long sends no faster after it).
        qint64 credit = 0;
        qint64 creditedMs = 0;
        bool open = true;
        while (open && !m_stop) {
            qint64 allowed = qint64(sizeof(buffer));
            if (m_shape.bytesPerSecond > 0) {
                const qint64 now = clock.elapsed();
                credit = qMin<qint64>(sizeof(buffer), credit + m_shape.bytesPerSecond * (now - creditedMs) / 1000);
                creditedMs = now;
                allowed = qMin(allowed, credit);
            }
            if (m_shape.holdAfter >= 0)
                allowed = qMin(allowed, m_shape.holdAfter - forwarded);
            pollfd ends[2] = {{server, POLLIN, 0}, {client, short(allowed > 0 ? POLLIN : 0), 0}};
            ::poll(ends, 2, 20);
            if (ends[0].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t got = ::read(server, buffer, sizeof(buffer));
                open = got > 0 && ::send(client, buffer, size_t(got), MSG_NOSIGNAL) == got;
            }
            if (open && (ends[1].revents & (POLLIN | POLLHUP | POLLERR))) {
                const ssize_t got = ::read(client, buffer, size_t(allowed));
                open = got > 0 && ::send(server, buffer, size_t(got), MSG_NOSIGNAL) == got;
                forwarded += qMax<ssize_t>(got, 0);
                credit -= qMax<ssize_t>(got, 0);
                if (m_shape.cutAfter >= 0 && forwarded >= m_shape.cutAfter) {
                    // A reset, as a link that gives out or a server that drops the connection.
                    const linger reset{1, 0};
                    ::setsockopt(client, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset));
                    open = false;
                }
            }
        }
        ::close(client);
        ::close(server);
    }

    quint16 m_serverPort;
    Shape m_shape;
    int m_listening = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_accepting;
    std::vector<std::thread> m_links;
};

// The program's own share client against the server over a shaped link: a computer of the owner's,
// signed in through the link.
class ShareClientOverALinkTest : public ShareServerProcessTest {
protected:
    void SetUp() override
    {
        ShareServerProcessTest::SetUp();
        test::trustTestAuthority();
        ASSERT_TRUE(start());
    }

    // The client through `link`, with its deadlines; signed in.
    std::shared_ptr<HTTPShareService> signedInClient(const ShapedLink& link, std::chrono::milliseconds answerDeadline,
                                                     std::chrono::milliseconds stall)
    {
        const auto address = shareServiceAddress(QStringLiteral("https://localhost:%1").arg(link.port()));
        EXPECT_TRUE(address);
        auto client = std::make_shared<HTTPShareService>(
            *address,
            std::make_shared<NetworkShareHTTPClient>(foundation::EphemeralHTTPSession::make(), answerDeadline, stall),
            std::make_shared<ShareDeviceToken>(secrets));
        QByteArray page = QUrl(vl::test::awaitTask(client->signUpLink())).toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
        const bool first = !setUpCode.isEmpty();
        if (!first)
            page.replace("/sign-up/", "/login/");
        const HttpAnswer done = request(
            "POST", page, {"Content-Type: application/x-www-form-urlencoded"},
            first ? formBody({{"setup", setUpCode}, {"password", kOwnersPassword}, {"repeat", kOwnersPassword}, {"match", "yes"}})
                  : formBody({{"password", kOwnersPassword}, {"match", "yes"}}));
        EXPECT_EQ(done.status, 200) << done.body.toStdString();
        setUpCode.clear();
        return client;
    }

    // A share whose last part (of the second) is `lastPart` bytes long; its id.
    QString shareWithTwoParts(HTTPShareService& client, qint64 lastPart)
    {
        const QString id = vl::test::awaitTask(client.createShare(QStringLiteral("Slow link"), 1000, false)).id;
        vl::test::awaitTask(client.startVideo(id, (8 << 20) + lastPart));
        return id;
    }

    // How putting the part ended: its failure, or none.
    std::optional<ShareFailure> putLastPart(HTTPShareService& client, const QString& id, qint64 bytes)
    {
        try {
            vl::test::awaitTask(client.putVideoPart(id, 2, QByteArray(bytes, 'p')));
        } catch (const ShareServiceError& error) {
            return error.failure();
        }
        return std::nullopt;
    }

    std::shared_ptr<platform::SimulatedSecretStore> secrets = std::make_shared<platform::SimulatedSecretStore>();
};

// A part on a link that keeps moving gets through however long it takes, the answer deadline
// counting from when its last byte left: 1.75 MiB at 64 KiB/s (28 s) with an answer deadline of
// 5 s is taken whole (a deadline for the whole of it, 5 s and the part at 128 KiB/s, ended it at
// 19 s; this system takes that part back from the client a third of its send buffer, about 1 MB
// here, at a time, 5 s apart at this pace, so the stall is 15 s). So is a part the system takes
// from the client at once, in about a second, and holds while the link carries it for 14 s:
// the pace at which the client handed it on says nothing of the link's.
TEST_F(ShareClientOverALinkTest, APartOnASlowLinkGetsThroughWhileItMoves)
{
    const struct {
        qint64 bytes;
        qint64 bytesPerSecond;
    } cases[] = {
        {7 << 18, 64 * 1024},
        {448 * 1024, 32 * 1024},
    };
    for (const auto& c : cases) {
        const ShapedLink link(port, {c.bytesPerSecond});
        auto client = signedInClient(link, std::chrono::seconds(5), std::chrono::seconds(15));
        const QString id = shareWithTwoParts(*client, c.bytes);
        QElapsedTimer took;
        took.start();
        EXPECT_EQ(putLastPart(*client, id, c.bytes), std::nullopt)
            << c.bytes << " bytes at " << c.bytesPerSecond << " bytes/s, after " << took.elapsed() << " ms";
        // The part did go at the link's pace (it may start with one buffer's credit of 16 KiB),
        // longer than the answer deadline.
        EXPECT_GT(took.elapsed(), (c.bytes - 16 * 1024) * 1000 / c.bytesPerSecond) << c.bytes << " bytes";
    }
}

// The user is told what happened: a link that stops taking the part (it stalls after 64 KiB) is too
// slow once nothing has left for the stall (2 s); one cut under the part (after 128 KiB, each time
// it is sent) is a server that closed the connection; neither is "no connection".
TEST_F(ShareClientOverALinkTest, AStalledOrCutUploadSaysSo)
{
    const struct {
        const char* what;
        ShapedLink::Shape shape;
        ShareFailure failure;
    } cases[] = {
        {"a link that stalls", {0, 64 * 1024, -1}, ShareFailure::tooSlow},
        {"a link cut under the part", {0, -1, 128 * 1024}, ShareFailure::serverClosed},
    };
    for (const auto& c : cases) {
        // The link carries the computer's small requests (signing in, making the share) whole.
        const ShapedLink link(port, c.shape);
        auto client = signedInClient(link, std::chrono::seconds(60), std::chrono::seconds(2));
        const QString id = shareWithTwoParts(*client, 2 << 20);
        QElapsedTimer took;
        took.start();
        EXPECT_EQ(putLastPart(*client, id, 2 << 20), c.failure) << c.what;
        EXPECT_LT(took.elapsed(), 30000) << c.what;
        EXPECT_NE(reason(c.failure), reason(ShareFailure::network)) << c.what;
    }
}

} // namespace vl::share::server_process
