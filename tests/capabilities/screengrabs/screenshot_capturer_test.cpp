#include "capabilities/screengrabs/capture/screen_capture_marks.h"
#include "capabilities/screengrabs/capture/screenshot_capturer.h"

#include "common/test_support.h"
#include "platform/files/extended_attributes.h"
#include "support/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vl::screengrabs {
namespace {

// Writes the files the test wants, when the test says so.
class ScriptedCaptureRunner final : public ScreenshotCaptureRunning {
public:
    void run(const ScreenshotCaptureRequest& request, std::function<void()> completion) override
    {
        requests.push_back(request);
        completions.push_back(std::move(completion));
    }
    void finish(size_t index, int filesWritten)
    {
        const auto& request = requests[index];
        for (int i = 0; i < filesWritten && i < request.files.size(); ++i) {
            QFile file(request.files[i]);
            file.open(QIODevice::WriteOnly);
            file.write(test::solidPng(2, 2, Qt::red));
        }
        completions[index]();
    }
    std::vector<ScreenshotCaptureRequest> requests;
    std::vector<std::function<void()>> completions;
};

class ScreenshotCapturerTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::shared_ptr<ScriptedCaptureRunner> runner = std::make_shared<ScriptedCaptureRunner>();
    int displays = 1;
    QDateTime now{QDate(2026, 3, 7), QTime(9, 5, 31)};
    ScreenshotCapturer capturer{{runner, [this]() -> QString { return dir.path() + "/shots"; }, [this] { return now; },
                                 [this] { return displays; }, nullptr}};

    static QStringList names(const QStringList& files)
    {
        QStringList result;
        for (const QString& file : files)
            result << QFileInfo(file).fileName();
        return result;
    }
};

TEST_F(ScreenshotCapturerTest, ThreeDisplaysGiveThreeNumberedFiles)
{
    displays = 3;
    QStringList announced;
    QStringList delivered;
    capturer.capture(ScreenshotCaptureKind::screen, {}, [&](const QStringList& files) { announced = files; },
                     [&](const QStringList& files) { delivered = files; });
    EXPECT_EQ(names(announced).join('|').toStdString(), (QStringList{"Screenshot 2026-03-07 at 09.05.31.png", "Screenshot 2026-03-07 at 09.05.31 (2).png",
                                             "Screenshot 2026-03-07 at 09.05.31 (3).png"}).join('|').toStdString());
    EXPECT_EQ(capturer.writing().size(), 3);
    runner->finish(0, 2);
    EXPECT_EQ(names(delivered).join('|').toStdString(), (QStringList{"Screenshot 2026-03-07 at 09.05.31.png", "Screenshot 2026-03-07 at 09.05.31 (2).png"}).join('|').toStdString());
    EXPECT_TRUE(capturer.writing().isEmpty());
    EXPECT_TRUE(hasScreenCaptureMark(delivered[0]));
}

TEST_F(ScreenshotCapturerTest, TheSameSecondWhileTheFirstRunsTakesTheNextAttempt)
{
    capturer.capture(ScreenshotCaptureKind::screen, {}, {}, {});
    QStringList second;
    capturer.capture(ScreenshotCaptureKind::area, {}, [&](const QStringList& files) { second = files; }, {});
    EXPECT_EQ(names(second), QStringList{"Screenshot 2026-03-07 at 09.05.31 2.png"});
}

TEST_F(ScreenshotCapturerTest, OneTakenNameRejectsTheWholeAttemptAndADanglingLinkCountsAsTaken)
{
    displays = 3;
    QDir().mkpath(dir.path() + "/shots");
    QFile(dir.path() + "/shots/Screenshot 2026-03-07 at 09.05.31 (2).png").open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFile::link(dir.path() + "/nowhere", dir.path() + "/shots/Screenshot 2026-03-07 at 09.05.31 2 (3).png"));
    QStringList announced;
    capturer.capture(ScreenshotCaptureKind::screen, {}, [&](const QStringList& files) { announced = files; }, {});
    EXPECT_EQ(names(announced).join('|').toStdString(), (QStringList{"Screenshot 2026-03-07 at 09.05.31 3.png", "Screenshot 2026-03-07 at 09.05.31 3 (2).png",
                                             "Screenshot 2026-03-07 at 09.05.31 3 (3).png"}).join('|').toStdString());
}

TEST_F(ScreenshotCapturerTest, AreaAndNoDisplaysGiveOneFileAndEscapeGivesNone)
{
    displays = 0;
    QStringList announced;
    std::optional<QStringList> delivered;
    capturer.capture(ScreenshotCaptureKind::screen, {}, [&](const QStringList& files) { announced = files; },
                     [&](const QStringList& files) { delivered = files; });
    EXPECT_EQ(announced.size(), 1);
    displays = 2;
    capturer.capture(ScreenshotCaptureKind::area, {}, [&](const QStringList& files) { announced = files; }, {});
    EXPECT_EQ(announced.size(), 1);
    EXPECT_EQ(runner->requests[1].kind, ScreenshotCaptureKind::area);
    runner->finish(0, 0);
    ASSERT_TRUE(delivered);
    EXPECT_TRUE(delivered->isEmpty());
}

TEST_F(ScreenshotCapturerTest, AFolderThatCannotBeMadeIsLoggedAndTheCaptureGoesOn)
{
    QFile(dir.path() + "/shots").open(QIODevice::WriteOnly);
    support::ScopedLogCapture logs;
    std::optional<QStringList> delivered;
    capturer.capture(ScreenshotCaptureKind::screen, {}, {}, [&](const QStringList& files) { delivered = files; });
    runner->finish(0, 1);
    EXPECT_TRUE(delivered && delivered->isEmpty());
    ASSERT_EQ(logs.messages("screengrabs").size(), 1);
    EXPECT_TRUE(logs.messages("screengrabs")[0].startsWith("failed stage=screenshot-folder"));
}

TEST(ScreenCaptureMarksTest, AnExistingMarkIsLeftAsItIs)
{
    QTemporaryDir dir;
    const QString file = dir.path() + "/a.png";
    QFile(file).open(QIODevice::WriteOnly);
    ASSERT_EQ(platform::setExtendedAttribute(file, screenCaptureAttribute, "kept"), 0);
    markAsScreenCapture(file);
    EXPECT_EQ(platform::extendedAttribute(file, screenCaptureAttribute), QByteArray("kept"));
}

} // namespace
} // namespace vl::screengrabs
