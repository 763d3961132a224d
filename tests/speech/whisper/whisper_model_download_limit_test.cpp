// The model transfer stops at the model's byte count: a server that sends one byte more, with or
// without announcing it, or one that never stops sending, ends in wrongSize with no more than the
// byte count on disk, and the connection is closed.
#include "speech/dictation_error.h"
#include "speech/whisper/whisper_cpp_model_downloader.h"

#include "common/endless_body.h"
#include "common/test_support.h"

#include <QFileInfo>
#include <QNetworkProxy>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vl::test {
namespace {

using speech::WhisperCppModelDownloadError;

constexpr qint64 kLimitBytes = 100000;

// Answers each request with a head and then either a fixed body, or bytes for as long as the
// client reads them.
class LimitTestServer : public QObject {
public:
    QByteArray head;
    QByteArray body;
    bool endless = false;
    bool clientClosed = false;
    EndlessBody endlessBody;

    LimitTestServer()
    {
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                    clientClosed = true;
                    socket->deleteLater();
                });
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->readAll().contains("\r\n\r\n") || socket->property("answered").toBool())
                        return;
                    socket->setProperty("answered", true);
                    socket->write(head);
                    if (!endless) {
                        socket->write(body);
                        socket->disconnectFromHost();
                        return;
                    }
                    endlessBody.pourInto(socket);
                });
            }
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/model.bin").arg(m_server.serverPort())); }

private:
    QTcpServer m_server;
};

QByteArray limitHead(std::optional<qint64> length)
{
    QByteArray head = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
    if (length)
        head += "Content-Length: " + QByteArray::number(*length) + "\r\n";
    return head + "\r\n";
}

// Runs the transfer to its end within the deadline; cancels it when the deadline passes.
std::exception_ptr transferWithin(const QUrl& source, const QString& destination, bool& finished)
{
    std::exception_ptr error;
    support::CancellationSource cancel;
    finished = false;
    auto task = [](QUrl url, QString path, support::CancellationToken token, std::exception_ptr* caught,
                   bool* done) -> QCoro::Task<void> {
        try {
            co_await speech::ModelFileDownload::run(url, path, kLimitBytes, {}, token);
        } catch (...) {
            *caught = std::current_exception();
        }
        *done = true;
    }(source, destination, cancel.token(), &error, &finished);
    if (!waitUntil([&] { return finished; }, std::chrono::milliseconds(60000))) {
        cancel.cancel();
        const bool stopped = waitUntil([&] { return finished; }, std::chrono::milliseconds(60000));
        finished = false;
        EXPECT_TRUE(stopped) << "the cancelled transfer ends";
    }
    return error;
}

TEST(WhisperModelDownloadLimitTest, TheTransferStopsAtTheByteCount)
{
    struct Case {
        const char* name;
        QByteArray head;
        qint64 bodyBytes; // -1: endless
        bool fails;
    };
    const Case cases[] = {
        {"exactly the byte count", limitHead(kLimitBytes), kLimitBytes, false},
        {"one byte more, announced", limitHead(kLimitBytes + 1), kLimitBytes + 1, true},
        {"one byte more, unannounced", limitHead(std::nullopt), kLimitBytes + 1, true},
        {"a server that never stops", limitHead(std::nullopt), -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LimitTestServer server;
        server.head = c.head;
        server.endless = c.bodyBytes < 0;
        if (!server.endless)
            server.body = QByteArray(int(c.bodyBytes), 'm');
        QTemporaryDir folder;
        const QString destination = folder.filePath(QStringLiteral("model.bin.partial"));
        bool finished = false;
        const std::exception_ptr error = transferWithin(server.url(), destination, finished);
        ASSERT_TRUE(finished) << "the transfer ends without the user's cancel";
        EXPECT_LE(QFileInfo(destination).size(), kLimitBytes);
        if (!c.fails) {
            EXPECT_FALSE(error);
            EXPECT_EQ(QFileInfo(destination).size(), kLimitBytes);
            continue;
        }
        ASSERT_TRUE(error);
        try {
            std::rethrow_exception(error);
        } catch (const WhisperCppModelDownloadError& e) {
            EXPECT_EQ(e.kind(), WhisperCppModelDownloadError::Kind::wrongSize);
        } catch (...) {
            ADD_FAILURE() << "not wrongSize";
        }
        if (server.endless) {
            EXPECT_TRUE(waitUntil([&] { return server.clientClosed; }, std::chrono::milliseconds(30000)))
                << "the connection is closed, not left to the server";
            EXPECT_FALSE(server.endlessBody.gaveUp) << "the transfer read on past the byte count until the server stopped";
        }
    }
}

} // namespace
} // namespace vl::test
