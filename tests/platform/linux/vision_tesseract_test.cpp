// Tesseract reading a rendered line of text (tests/fixtures/vision/text_line.png: "Vellumet reads
// this line" in DejaVu Sans at 40 px, its ink at x 150-619, y 129-161 of a 900 × 300 image).
#include "platform/vision/linux/tesseract_text_recognizer.h"
#include "shortcuts/vision_frame_text.h"
#include "common/test_support.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QImage>

namespace vl::platform {
namespace {

const QRectF ink(150, 129, 469, 32);
const QString lineText = QStringLiteral("Vellumet reads this line");

class TesseractTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VL_REQUIRE_PACKAGE(recognizer->installedLanguages().contains(QStringLiteral("eng")), "tesseract-ocr-eng",
                           "English data for tesseract in " << recognizer->dataPath().toStdString());
        ASSERT_FALSE(frame.isNull());
    }

    // Within a few pixels of the ink: tesseract's boxes hug the glyphs.
    static void expectNearInk(const QRectF& box)
    {
        EXPECT_NEAR(box.left(), ink.left(), 6);
        EXPECT_NEAR(box.right(), ink.right(), 6);
        EXPECT_NEAR(box.top(), ink.top(), 6);
        EXPECT_NEAR(box.bottom(), ink.bottom(), 10);
    }

    std::shared_ptr<TesseractTextRecognizer> recognizer = std::make_shared<TesseractTextRecognizer>();
    QImage frame{QStringLiteral(VL_FIXTURES_DIR "/vision/text_line.png")};
};

TEST_F(TesseractTest, ReadsTheRenderedLine)
{
    const auto observations = recognizer->recognize(frame, {});
    ASSERT_EQ(observations.size(), 1u);
    ASSERT_FALSE(observations[0].candidates.empty());
    EXPECT_EQ(observations[0].candidates[0].string, lineText);
    EXPECT_GT(observations[0].candidates[0].confidence, 0.5f);
    const QRectF& box = observations[0].boundingBox;
    expectNearInk(QRectF(box.x() * frame.width(), box.y() * frame.height(), box.width() * frame.width(),
                         box.height() * frame.height()));
}

TEST_F(TesseractTest, FrameTextOfACropIsInTheWholeFramesPixels)
{
    shortcuts::VisionFrameText reader(recognizer);
    const auto lines = QCoro::waitFor(reader.readLines(frame, QRectF(100, 50, 700, 200)));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, lineText);
    expectNearInk(lines[0].box);

    const auto whole = shortcuts::VisionFrameText::read(*recognizer, frame, QRectF(frame.rect()));
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_NEAR(lines[0].box.left(), whole[0].box.left(), 2);
    EXPECT_NEAR(lines[0].box.top(), whole[0].box.top(), 2);
}

TEST_F(TesseractTest, BlankRegionGivesNoLines)
{
    EXPECT_TRUE(shortcuts::VisionFrameText::read(*recognizer, frame, QRectF(0, 200, 900, 100)).empty());
}

TEST_F(TesseractTest, MissingLanguageDataIsAnError)
{
    TextRecognitionOptions options;
    options.languages = {QStringLiteral("zz-none")};
    EXPECT_THROW(recognizer->recognize(frame, options), TextRecognitionError);
    // The thread's engine for English still works afterwards.
    EXPECT_EQ(recognizer->recognize(frame, {}).size(), 1u);
}

} // namespace
} // namespace vl::platform
