#include "share/share_services.h"

#include "platform/secrets/secret_store.h"
#include "recording/engine/model/recording_metadata.h"
#include "share/fake_share_server.h"
#include "share/share_device_token.h"
#include "share/share_link_flow.h"
#include "share/share_server_address.h"
#include "share/share_service.h"
#include "share/share_store.h"
#include "share/share_upload.h"
#include "support/qt_scheduler.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace vl::share {
namespace {

using test::FakeAnswer;
using test::FakeRequest;
using test::FakeShareServer;

bool waitUntilTrue(const std::function<bool()>& condition)
{
    QDeadlineTimer deadline(30s);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

class ShareServicesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.script = [this](const FakeRequest& request) { return answer(request); };
        ShareServicesSetup setup;
        setup.vellumetFolder = dir.filePath(QStringLiteral("Vellumet"));
        setup.secrets = secrets;
        setup.scheduler = &scheduler;
        setup.clock = &clock;
        setup.copyText = [this](const QString& text) {
            clipboard = text;
            return true;
        };
        setup.recordingsFolders = [this] { return QStringList{dir.filePath(QStringLiteral("recordings"))}; };
        setup.serverText = server.serverText();
        // The take's "movie" is ten bytes: it goes as it is.
        setup.exportVideo = ShareUpload::copyingExport();
        services = std::make_unique<ShareServices>(setup);
    }

    FakeAnswer answer(const FakeRequest& request)
    {
        const QByteArray path = request.path.mid(int(qstrlen("/api/share/v1")));
        const QString page = server.serverText() + QStringLiteral("/s/Sh1");
        if (request.method == "POST" && path == "/shares")
            return FakeAnswer::json(201, QStringLiteral(R"({"id":"Sh1","url":"%1","markdownURL":"%1.md"})").arg(page).toUtf8());
        if (request.method == "POST" && path == "/shares/Sh1/video")
            return FakeAnswer::json(200, R"({"partBytes":4,"partCount":3})");
        if (request.method == "PUT" && path.startsWith("/shares/Sh1/video/parts/")) {
            received += request.body;
            return FakeAnswer::json(200, R"({"etag":"e)" + path.mid(path.lastIndexOf('/') + 1) + R"("})");
        }
        if (path == "/shares/Sh1/video/complete") {
            ready = true;
            return FakeAnswer::json(204, {});
        }
        if (request.method == "PUT" && path.startsWith("/shares/Sh1/inputs/"))
            return FakeAnswer::json(204, {});
        return FakeAnswer::json(404, R"({"error":"not_found"})");
    }

    QString makeTake()
    {
        const QDir take(dir.filePath(QStringLiteral("recordings/2025-03-01 10.00.00")));
        take.mkpath(QStringLiteral("."));
        recording::RecordingMetadata meta;
        meta.startedAt = QDateTime(QDate(2025, 3, 1), QTime(10, 0), Qt::UTC);
        meta.target = QStringLiteral("display");
        meta.duration = 3;
        meta.displayCount = 1;
        recording::RecordingMetadata::Video video;
        video.file = QStringLiteral("display-1.mp4");
        video.width = 1280;
        video.height = 720;
        video.tracks = {QStringLiteral("video")};
        video.duration = 3;
        video.input = QStringLiteral("input-1.json");
        meta.videos.append(video);
        meta.write(take.filePath(QStringLiteral("meta.json")));
        QFile movie(take.filePath(QStringLiteral("display-1.mp4")));
        movie.open(QIODevice::WriteOnly);
        movie.write("0123456789");
        QFile input(take.filePath(QStringLiteral("input-1.json")));
        input.open(QIODevice::WriteOnly);
        input.write("[]");
        return take.path();
    }

    QTemporaryDir dir;
    FakeShareServer server;
    std::shared_ptr<platform::SimulatedSecretStore> secrets = std::make_shared<platform::SimulatedSecretStore>();
    support::QtScheduler scheduler;
    support::SystemClock clock;
    std::unique_ptr<ShareServices> services;
    QString clipboard;
    QByteArray received;
    bool ready = false;
};

TEST_F(ShareServicesTest, ShareLinkUploadsToTheServerAndCopiesItsLink)
{
    const QString take = makeTake();
    bool done = false;
    [](ShareLinkFlow* flow, QString take, bool* out) -> QCoro::Task<void> {
        co_await flow->share(take, false);
        *out = true;
    }(&services->flow(), take, &done);
    ASSERT_TRUE(waitUntilTrue([&] { return done; }));
    EXPECT_EQ(clipboard, server.serverText() + QStringLiteral("/s/Sh1"));
    ASSERT_TRUE(waitUntilTrue([&] {
        return !services->store().records().empty() && services->store().records().front().inputsSent == true;
    }));
    EXPECT_TRUE(services->store().records().front().videoDone);
    EXPECT_EQ(received, "0123456789");
    EXPECT_TRUE(ready);

    // The token is in the keyring and sent only as the bearer; the records file never holds it.
    const auto token = secrets->read(ShareDeviceToken::secretService, shareServerOrigin(server.base()));
    ASSERT_TRUE(token);
    for (const FakeRequest& request : server.requests)
        EXPECT_EQ(request.header("Authorization"), "Bearer " + *token);
    QFile records(services->store().file());
    ASSERT_TRUE(records.open(QIODevice::ReadOnly));
    EXPECT_FALSE(records.readAll().contains(*token));
}

TEST_F(ShareServicesTest, TheServerRowAppliesAtOnce)
{
    EXPECT_TRUE(services->service()->isAvailable());
    services->setServer(QStringLiteral("http://share.example.org"));
    EXPECT_FALSE(services->service()->isAvailable());
    EXPECT_FALSE(services->upload().service()->isAvailable());
    services->setServer(server.serverText());
    EXPECT_TRUE(services->upload().service()->isAvailable());
    EXPECT_EQ(services->service()->accountPage(), QUrl(server.serverText() + QStringLiteral("/account/")));
}

} // namespace
} // namespace vl::share
