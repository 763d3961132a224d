#include "shortcuts/vision_frame_text.h"

#include "platform/vision/simulated_text_recognizer.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QThread>

namespace vl::shortcuts {
namespace {

using platform::RecognizedText;
using platform::TextObservation;

// The error the read threw, as text; none when it gave lines. (QCoro::waitFor cannot carry an
// exception out of the task it waits for.)
QCoro::Task<std::optional<std::string>> readError(VisionFrameText& reader, QImage frame, QRectF region)
{
    try {
        co_await reader.readLines(std::move(frame), region);
    } catch (const platform::TextRecognitionError& error) {
        co_return std::string(error.what());
    }
    co_return std::nullopt;
}

class VisionFrameTextTest : public ::testing::Test {
protected:
    VisionFrameTextTest()
    {
        frame.fill(Qt::white);
        // One line across the left half of the crop's upper quarter, one unread region below.
        recognizer->setObservations({
            TextObservation{{RecognizedText{QStringLiteral("Save As…"), 0.9f}, RecognizedText{"Save A5", 0.2f}},
                            QRectF(0.1, 0.2, 0.5, 0.25)},
            TextObservation{{}, QRectF(0.0, 0.6, 0.3, 0.1)},
            TextObservation{{RecognizedText{QStringLiteral("Cancel"), 0.8f}}, QRectF(0.5, 0.8, 0.25, 0.1)},
        });
    }

    std::shared_ptr<platform::SimulatedTextRecognizer> recognizer =
        std::make_shared<platform::SimulatedTextRecognizer>();
    QImage frame{1000, 800, QImage::Format_RGB32};
};

TEST_F(VisionFrameTextTest, CropAtAnOffsetMovesTheBoxesByIt)
{
    const auto lines = VisionFrameText::read(*recognizer, frame, QRectF(100, 50, 400, 200));

    ASSERT_EQ(lines.size(), 2u) << "the observation without candidates is left out";
    EXPECT_EQ(lines[0], (FrameTextLine{QStringLiteral("Save As…"), QRectF(100 + 40, 50 + 40, 200, 50)}));
    EXPECT_EQ(lines[1], (FrameTextLine{QStringLiteral("Cancel"), QRectF(100 + 200, 50 + 160, 100, 20)}));
    ASSERT_EQ(recognizer->requests().size(), 1u);
    EXPECT_EQ(recognizer->requests()[0].imageSize, QSize(400, 200)) << "only the crop is read";
}

TEST_F(VisionFrameTextTest, WholeImageGivesTheRecognisersBoxesInPixels)
{
    const auto lines = VisionFrameText::read(*recognizer, frame, QRectF(frame.rect()));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].box, QRectF(100, 160, 500, 200));
    EXPECT_EQ(lines[1].box, QRectF(500, 640, 250, 80));
}

TEST_F(VisionFrameTextTest, RegionReachingPastTheEdgeMovesByWhereTheCropStarts)
{
    // Pixels -100..299 ask for 400 columns; only 0..299 exist.
    const auto lines = VisionFrameText::read(*recognizer, frame, QRectF(-100, 0, 400, 200));
    ASSERT_EQ(recognizer->requests().back().imageSize, QSize(300, 200));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].box, QRectF(30, 40, 150, 50));
}

TEST_F(VisionFrameTextTest, RegionOutsideTheImageReadsNothing)
{
    for (const QRectF region : {QRectF(2000, 10, 50, 50), QRectF(10, 10, 0, 40), QRectF(-60, -60, 50, 50)}) {
        EXPECT_TRUE(VisionFrameText::read(*recognizer, frame, region).empty());
    }
    EXPECT_TRUE(recognizer->requests().empty()) << "the recogniser is not asked";
}

TEST_F(VisionFrameTextTest, ReadsAccuratelyWithLanguageDetection)
{
    VisionFrameText::read(*recognizer, frame, QRectF(0, 0, 10, 10));
    const auto options = recognizer->requests().at(0).options;
    EXPECT_EQ(options.level, platform::TextRecognitionLevel::accurate);
    EXPECT_TRUE(options.automaticallyDetectsLanguage);
    EXPECT_TRUE(options.languages.isEmpty());
}

TEST_F(VisionFrameTextTest, RegionWithoutTextIsAnEmptyListNotAnError)
{
    recognizer->setObservations({});
    EXPECT_TRUE(VisionFrameText::read(*recognizer, frame, QRectF(0, 0, 100, 100)).empty());
}

TEST_F(VisionFrameTextTest, AsynchronousReadRunsOffTheMainThread)
{
    struct ThreadRecorder final : platform::TextRecognizer {
        std::vector<TextObservation> recognize(const QImage&, const platform::TextRecognitionOptions&) const override
        {
            thread = QThread::currentThread();
            return {TextObservation{{RecognizedText{QStringLiteral("ok"), 1}}, QRectF(0, 0, 1, 1)}};
        }
        mutable QThread* thread = nullptr;
    };
    auto recorder = std::make_shared<ThreadRecorder>();
    VisionFrameText reader(recorder);

    const auto lines = QCoro::waitFor(reader.readLines(frame, QRectF(100, 50, 20, 10)));

    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].box, QRectF(100, 50, 20, 10));
    ASSERT_NE(recorder->thread, nullptr);
    EXPECT_NE(recorder->thread, QThread::currentThread());
}

TEST_F(VisionFrameTextTest, RecogniserFailureReachesTheCallerAsItsOwnError)
{
    recognizer->setFailure("no language data");
    VisionFrameText reader(recognizer);
    EXPECT_EQ(QCoro::waitFor(readError(reader, frame, QRectF(0, 0, 100, 100))),
              std::optional<std::string>("no language data"));
}

TEST(VisionFrameText, NeedsARecogniser)
{
    EXPECT_DEATH(VisionFrameText(nullptr), "recogniser");
}

} // namespace
} // namespace vl::shortcuts
