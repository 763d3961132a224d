// vellumet-share-server as a client on the internet meets it: the server's own process, requests
// written by hand over TLS (or plain HTTP, as its proxy sends them) from loopback addresses, the
// hostile ones among them.
#include "share/fake_share_server.h"
#include "share/share_sign_in_code.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include <sys/resource.h>
#include <sys/stat.h>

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

// One client connection, from a loopback address of its own choosing (all of 127/8 is loopback).
class ClientConnection {
public:
    ClientConnection(quint16 port, bool tls, const QString& from = QStringLiteral("127.0.0.1"))
        : m_socket(std::make_unique<QSslSocket>())
    {
        m_socket->setPeerVerifyMode(QSslSocket::VerifyNone);
        m_socket->bind(QHostAddress(from));
        if (tls)
            m_socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
        else
            m_socket->connectToHost(QHostAddress::LocalHost, port);
        m_open = tls ? m_socket->waitForEncrypted(kAnswerMs) : m_socket->waitForConnected(kAnswerMs);
    }

    bool isOpen() const { return m_open && m_socket->state() == QAbstractSocket::ConnectedState; }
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
        if (descriptors) {
            const rlim_t limit = *descriptors;
            process->setChildProcessModifier([limit] {
                const rlimit both{limit, limit};
                setrlimit(RLIMIT_NOFILE, &both);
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

    // A share whose video (`video`) is uploaded in one part and complete.
    QString uploadVideo(const QByteArray& token, const QByteArray& video)
    {
        const QString id = createShare(token);
        const QByteArray base = "shares/" + id.toLatin1();
        EXPECT_EQ(api("POST", base + "/video", token, R"({"bytes":)" + QByteArray::number(video.size()) + "}").status, 200);
        const HttpAnswer part = api("PUT", base + "/video/parts/1", token, video);
        EXPECT_EQ(part.status, 200);
        const QByteArray etag = part.json().value(QStringLiteral("etag")).toString().toLatin1();
        EXPECT_EQ(api("POST", base + "/video/complete", token, R"({"parts":[{"number":1,"etag":")" + etag + R"("}]})").status, 200);
        return id;
    }

    QTemporaryDir folder;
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
        {"the set-up code of another server's kind", {{"setup", setUpCode + "0"}, {"password", kOwnersPassword}, {"repeat", kOwnersPassword}, {"match", "yes"}}, 403},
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

} // namespace vl::share::server_process
