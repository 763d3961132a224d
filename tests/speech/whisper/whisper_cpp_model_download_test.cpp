#include "speech/whisper/whisper_cpp_model_downloader.h"

#include "foundation/file_manager.h"
#include "speech/dictation/dictation_model_manager.h"
#include "speech/dictation_error.h"
#include "speech/parked.h"
#include "speech/speech_test_support.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace vl::speech;
using vl::speech::test::failureOf;
using vl::speech::test::valueOf;

namespace {

// An HTTP server on 127.0.0.1 that answers every request with the same scripted bytes; with
// `stall` it sends the head and part of the body and then keeps the connection open.
class ScriptedHttpServer : public QObject {
public:
    QByteArray response;
    bool stall = false;
    int requests = 0;

    ScriptedHttpServer()
    {
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->readAll().contains("\r\n\r\n") || socket->property("answered").toBool())
                        return;
                    socket->setProperty("answered", true);
                    ++requests;
                    if (stall) {
                        socket->write(response.left(response.indexOf("\r\n\r\n") + 4 + 100));
                        return;
                    }
                    socket->write(response);
                    socket->disconnectFromHost();
                });
            }
        });
    }
    QUrl url(const QString& path = "/model.bin") const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }
    static QByteArray ok(const QByteArray& body, bool withLength = true)
    {
        QByteArray head = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
        if (withLength)
            head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        return head + "\r\n" + body;
    }

private:
    QTcpServer m_server;
};

QByteArray downloadBody(int size)
{
    QByteArray body(size, '\0');
    for (int i = 0; i < size; ++i)
        body[i] = char('a' + i % 26);
    return body;
}

WhisperCppModel smallModel(const QUrl& source, const QByteArray& body)
{
    return {"tiny", "tiny.bin", source, body.size(), QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex())};
}

WhisperCppModelDownloadError::Kind downloadKind(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const WhisperCppModelDownloadError& e) {
        return e.kind();
    } catch (const std::exception& other) {
        ADD_FAILURE() << "not a download error: " << localizedDescription(other).toStdString();
        return WhisperCppModelDownloadError::Kind::unknownModel;
    } catch (...) {
        ADD_FAILURE() << "not a download error";
        return WhisperCppModelDownloadError::Kind::unknownModel;
    }
}

} // namespace

TEST(WhisperCppModelDownloadTest, AVerifiedFileReachesTheModelFolderAndReplacesAnOldOne)
{
    ScriptedHttpServer server;
    const QByteArray body = downloadBody(300000);
    server.response = ScriptedHttpServer::ok(body);
    QTemporaryDir folder;
    QDir().mkpath(folder.filePath("tiny"));
    QFile old(folder.filePath("tiny/tiny.bin"));
    old.open(QIODevice::WriteOnly);
    old.write("old model");
    old.close();
    WhisperCppModelDownloader downloader({smallModel(server.url(), body)});
    QList<double> progress;
    const QString installed = valueOf(downloader.download("tiny", folder.path(), [&](double f) { progress << f; }, {}));
    EXPECT_EQ(installed, folder.filePath("tiny"));
    QFile model(folder.filePath("tiny/tiny.bin"));
    ASSERT_TRUE(model.open(QIODevice::ReadOnly));
    EXPECT_EQ(model.readAll(), body);
    EXPECT_FALSE(QFile::exists(folder.filePath("tiny.bin.partial")));
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last(), 1.0);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(downloadKind(failureOf(downloader.download("other", folder.path(), {}, {}))),
              WhisperCppModelDownloadError::Kind::unknownModel);
}

TEST(WhisperCppModelDownloadTest, AnythingButTheExactFileIsRefusedAndLeavesNothing)
{
    const QByteArray body = downloadBody(200000);
    QByteArray flipped = body;
    flipped[1000] = char(flipped[1000] ^ 1);
    struct FailureCase {
        const char* name;
        QByteArray response;
        WhisperCppModelDownloadError::Kind kind;
        int status;
    };
    const QList<FailureCase> cases{
        {"404 with a body", "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\nnot here!",
         WhisperCppModelDownloadError::Kind::badResponse, 404},
        {"a byte short", ScriptedHttpServer::ok(body.left(body.size() - 1)), WhisperCppModelDownloadError::Kind::wrongSize, 0},
        {"a byte flipped", ScriptedHttpServer::ok(flipped), WhisperCppModelDownloadError::Kind::checksumMismatch, 0},
        {"too many bytes", ScriptedHttpServer::ok(body + downloadBody(5000000)), WhisperCppModelDownloadError::Kind::wrongSize, 0},
        {"too many without a length", ScriptedHttpServer::ok(body + downloadBody(5000000), false),
         WhisperCppModelDownloadError::Kind::wrongSize, 0},
        {"redirect to a plain address", "HTTP/1.1 302 Found\r\nLocation: http://example.com/model.bin\r\nContent-Length: 0\r\nConnection: close\r\n\r\n",
         WhisperCppModelDownloadError::Kind::unknownModel, 0},
    };
    for (const auto& c : cases) {
        ScriptedHttpServer server;
        server.response = c.response;
        QTemporaryDir folder;
        WhisperCppModelDownloader downloader({smallModel(server.url(), body)});
        const auto error = failureOf(downloader.download("tiny", folder.path(), {}, {}));
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(downloadKind(error), c.kind) << c.name;
        try {
            std::rethrow_exception(error);
        } catch (const WhisperCppModelDownloadError& e) {
            if (c.status) {
                EXPECT_EQ(e.localizedDescription(), QStringLiteral("The model download failed (HTTP %1).").arg(c.status));
            } else if (c.kind != WhisperCppModelDownloadError::Kind::unknownModel) {
                EXPECT_EQ(e.localizedDescription(), "The downloaded model was incomplete or damaged. Try again.");
            }
        }
        EXPECT_FALSE(QFileInfo::exists(folder.filePath("tiny"))) << c.name;
        EXPECT_FALSE(QFileInfo::exists(folder.filePath("tiny.bin.partial"))) << c.name;
    }
}

TEST(WhisperCppModelDownloadTest, OnlySecureOrLoopbackSourcesAndNoDowngradingRedirects)
{
    EXPECT_TRUE(ModelFileDownload::isAllowedSource(QUrl("https://models.example/m.bin")));
    EXPECT_TRUE(ModelFileDownload::isAllowedSource(QUrl("http://127.0.0.1:8080/m.bin")));
    EXPECT_TRUE(ModelFileDownload::isAllowedSource(QUrl("http://[::1]:8080/m.bin")));
    EXPECT_FALSE(ModelFileDownload::isAllowedSource(QUrl("http://models.example/m.bin")));
    EXPECT_FALSE(ModelFileDownload::isAllowedSource(QUrl("file:///etc/passwd")));
    EXPECT_FALSE(ModelFileDownload::isAllowedSource(QUrl("ftp://models.example/m.bin")));
    EXPECT_FALSE(ModelFileDownload::isAllowedRedirect(QUrl("https://a.example/m"), QUrl("http://127.0.0.1/m")));
    EXPECT_TRUE(ModelFileDownload::isAllowedRedirect(QUrl("https://a.example/m"), QUrl("https://cdn.example/m")));
    EXPECT_FALSE(ModelFileDownload::isAllowedRedirect(QUrl("http://127.0.0.1/m"), QUrl("http://cdn.example/m")));

    QTemporaryDir folder;
    WhisperCppModelDownloader insecure({smallModel(QUrl("http://models.example/tiny.bin"), "x")});
    EXPECT_EQ(downloadKind(failureOf(insecure.download("tiny", folder.path(), {}, {}))),
              WhisperCppModelDownloadError::Kind::unknownModel);
}

TEST(WhisperCppModelDownloadTest, ProgressWithoutALengthStaysBelowTheVerificationShare)
{
    ScriptedHttpServer server;
    server.response = ScriptedHttpServer::ok(downloadBody(1000), false);
    QTemporaryDir folder;
    WhisperCppModel big{largeV3TurboIdentifier, largeV3TurboFileName, server.url(), largeV3TurboByteCount, QString(64, 'a')};
    WhisperCppModelDownloader downloader({big});
    QList<double> progress;
    EXPECT_EQ(downloadKind(failureOf(downloader.download(largeV3TurboIdentifier, folder.path(), [&](double f) { progress << f; }, {}))),
              WhisperCppModelDownloadError::Kind::wrongSize);
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_LT(progress.last(), 0.97 * 1001.0 / largeV3TurboByteCount);
}

TEST(WhisperCppModelDownloadTest, CancellingDuringTheTransferDeletesThePartialFile)
{
    ScriptedHttpServer server;
    const QByteArray body = downloadBody(400000);
    server.response = ScriptedHttpServer::ok(body);
    server.stall = true;
    QTemporaryDir folder;
    WhisperCppModelDownloader downloader({smallModel(server.url(), body)});
    vl::support::CancellationSource cancel;
    auto running = downloader.download("tiny", folder.path(), [&](double f) {
        if (f > 0)
            cancel.cancel();
    }, cancel.token());
    const auto error = failureOf(std::move(running));
    EXPECT_TRUE(isCancellation(error));
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("tiny.bin.partial")));
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("tiny")));

    vl::support::CancellationSource early;
    early.cancel();
    EXPECT_TRUE(isCancellation(failureOf(downloader.download("tiny", folder.path(), {}, early.token()))));
}

namespace {

class ScriptedModelDownloader final : public DictationModelDownloading {
public:
    QList<Parked<QString>> calls;
    QList<std::function<void(double)>> progress;
    QCoro::Task<QString> download(QString, QString folder, std::function<void(double)> report,
                                  vl::support::CancellationToken cancellation) override
    {
        Parked<QString> parked;
        calls.append(parked);
        progress.append(report);
        const auto registration = cancellation.onCancelled([parked]() mutable {
            QMetaObject::invokeMethod(QCoreApplication::instance(), [parked]() mutable {
                parked.fail(std::make_exception_ptr(CancellationError()));
            }, Qt::QueuedConnection);
        });
        QDir().mkpath(folder + "/" + largeV3TurboIdentifier);
        QString installed = co_await parked;
        co_return installed;
    }
};

} // namespace

TEST(DictationModelManagerTest, DownloadStatesProgressAndCancellation)
{
    QTemporaryDir root;
    auto downloader = std::make_shared<ScriptedModelDownloader>();
    DictationModelManager manager(root.filePath("models"), vl::foundation::FileManager::standard(), downloader);
    manager.refreshInstallationStates();
    EXPECT_EQ(manager.installationState(DictationTranscriptionEngine::whisperCppTurbo), DictationModelInstallationState::notInstalled());
    EXPECT_EQ(manager.installationState(DictationTranscriptionEngine::appleSpeech), DictationModelInstallationState::installed());

    auto first = manager.download(DictationTranscriptionEngine::whisperCppTurbo);
    valueOf(manager.download(DictationTranscriptionEngine::whisperCppTurbo));
    EXPECT_EQ(downloader->calls.size(), 1) << "a second download while one runs returns at once";
    manager.reportProgress(DictationTranscriptionEngine::whisperCppTurbo, 0.5);
    manager.reportProgress(DictationTranscriptionEngine::whisperCppTurbo, 0.3);
    EXPECT_EQ(manager.states().value(DictationTranscriptionEngine::whisperCppTurbo), DictationModelInstallationState::downloading(0.5));
    manager.reportProgress(DictationTranscriptionEngine::whisperCppTurbo, 1.7);
    EXPECT_EQ(manager.states().value(DictationTranscriptionEngine::whisperCppTurbo), DictationModelInstallationState::downloading(1.0));
    downloader->calls[0].fail(std::make_exception_ptr(WhisperCppModelDownloadError(WhisperCppModelDownloadError::Kind::badResponse, 503)));
    valueOf(std::move(first));
    EXPECT_EQ(manager.states().value(DictationTranscriptionEngine::whisperCppTurbo),
              DictationModelInstallationState::failed("The model download failed (HTTP 503)."));
    manager.reportProgress(DictationTranscriptionEngine::whisperCppTurbo, 0.9);
    EXPECT_EQ(manager.states().value(DictationTranscriptionEngine::whisperCppTurbo).kind, DictationModelInstallationState::Kind::failed);

    vl::support::CancellationSource cancel;
    auto second = manager.download(DictationTranscriptionEngine::whisperCppTurbo, cancel.token());
    cancel.cancel();
    valueOf(std::move(second));
    EXPECT_EQ(manager.states().value(DictationTranscriptionEngine::whisperCppTurbo), DictationModelInstallationState::notInstalled());
    EXPECT_FALSE(QFileInfo::exists(root.filePath("models/whisperCppTurbo"))) << "a cancelled download leaves nothing";

    valueOf(manager.download(DictationTranscriptionEngine::appleSpeech));
    EXPECT_EQ(downloader->calls.size(), 2);
}

TEST(DictationModelManagerTest, TheLocationFileMustNameAFolderInsideTheEngineFolderWithTheWholeModel)
{
    QTemporaryDir root;
    DictationModelManager manager(root.filePath("models"), vl::foundation::FileManager::standard(), nullptr);
    const QString engine = root.filePath("models/whisperCppTurbo");
    const auto writeLocation = [&](const QString& text) {
        QDir().mkpath(engine);
        QFile file(engine + "/model-location.txt");
        file.open(QIODevice::WriteOnly);
        file.write(text.toUtf8());
    };
    const auto writeModel = [](const QString& folder, qint64 size) {
        QDir().mkpath(folder);
        QFile file(folder + "/" + largeV3TurboFileName);
        file.open(QIODevice::WriteOnly);
        file.resize(size);
    };
    QTemporaryDir elsewhere;
    writeModel(elsewhere.path(), largeV3TurboByteCount);
    writeModel(engine, largeV3TurboByteCount);
    writeModel(engine + "/short", largeV3TurboByteCount - 1);
    writeModel(engine + "/" + largeV3TurboIdentifier, largeV3TurboByteCount);
    struct LocationCase {
        QString text;
        bool installed;
    };
    const QList<LocationCase> cases{
        {engine, false},
        {engine + "/missing", false},
        {engine + "/short", false},
        {elsewhere.path(), false},
        {engine + "/../whisperCppTurbo/" + largeV3TurboIdentifier + "/../..", false},
        {engine + "/" + largeV3TurboIdentifier + "\n", true},
        {"  " + engine + "/" + largeV3TurboIdentifier, true},
        {"", false},
    };
    for (const auto& c : cases) {
        writeLocation(c.text);
        EXPECT_EQ(manager.installedModelURL(DictationTranscriptionEngine::whisperCppTurbo).has_value(), c.installed)
            << c.text.toStdString();
    }
    writeLocation(engine + "/" + largeV3TurboIdentifier);
    manager.refreshInstallationStates();
    EXPECT_EQ(manager.installationState(DictationTranscriptionEngine::whisperCppTurbo).kind, DictationModelInstallationState::Kind::installed);

    // Deleting a linked engine folder removes the link, never what it points to.
    QTemporaryDir target;
    writeModel(target.path(), 10);
    QDir(engine).removeRecursively();
    ASSERT_TRUE(QFile::link(target.path(), engine));
    manager.deleteModel(DictationTranscriptionEngine::whisperCppTurbo);
    EXPECT_FALSE(QFileInfo(engine).isSymLink());
    EXPECT_TRUE(QFile::exists(target.path() + "/" + largeV3TurboFileName));
    EXPECT_EQ(manager.installationState(DictationTranscriptionEngine::whisperCppTurbo), DictationModelInstallationState::notInstalled());
    manager.deleteModel(DictationTranscriptionEngine::whisperCppTurbo); // no folder: fine
}
