#include "agentdocs/frames/upscaled_frame_text.h"

#include "common/test_support.h"
#include "platform/vision/linux/tesseract_text_recognizer.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QImage>
#include <QPainter>

#include <vector>

namespace vl::agentdocs {
namespace {

struct UpscaledTextScene {
    const char* name;
    QColor ground;
    QRect window;
    QColor windowGround;
    QColor text;
    bool lightOnDark;
};

// A 1920 × 1080 screen: a ground, a window on it, lines of text in the window.
QImage upscaledTextScreen(const UpscaledTextScene& scene)
{
    QImage image(1920, 1080, QImage::Format_RGB32);
    image.fill(scene.ground);
    QPainter painter(&image);
    painter.fillRect(scene.window, scene.windowGround);
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(18);
    painter.setFont(font);
    painter.setPen(scene.text);
    for (int line = 0; line < scene.window.height() / 30; ++line)
        painter.drawText(QPointF(scene.window.left() + 6, scene.window.top() + 24 + line * 30),
                         QStringLiteral("line %1 of the window's text").arg(line));
    return image;
}

TEST(UpscaledFrameTextTest, TextIsInvertedOnlyWhenItIsLightOnDark)
{
    const std::vector<UpscaledTextScene> scenes = {
        // A light terminal on an empty dark desktop: most pixels are dark, the text is not.
        {"light window on a dark desktop", Qt::black, QRect(500, 300, 700, 270), Qt::white, Qt::black, false},
        {"dark terminal on a light desktop", Qt::white, QRect(500, 300, 700, 270), QColor(30, 30, 30), QColor(220, 220, 220), true},
        {"dark terminal filling the screen", QColor(30, 30, 30), QRect(0, 0, 1920, 1080), QColor(30, 30, 30), QColor(220, 220, 220), true},
        {"light page filling the screen", Qt::white, QRect(0, 0, 1920, 1080), Qt::white, QColor(40, 40, 40), false},
        {"grey text on a dark ground", QColor(20, 20, 20), QRect(200, 200, 800, 400), QColor(20, 20, 20), QColor(150, 150, 150), true},
        // Nothing with contrast: the overall brightness decides.
        {"an empty dark screen", QColor(10, 10, 10), QRect(), QColor(10, 10, 10), QColor(10, 10, 10), true},
        {"an empty light screen", QColor(240, 240, 240), QRect(), QColor(240, 240, 240), QColor(240, 240, 240), false},
    };
    for (const UpscaledTextScene& scene : scenes) {
        const QImage screen = upscaledTextScreen(scene);
        EXPECT_EQ(UpscaledFrameText::isLightOnDark(screen.convertToFormat(QImage::Format_Grayscale8)), scene.lightOnDark)
            << scene.name;
        // What the recogniser gets: twice the size, grey, the window's ground light either way.
        const QImage prepared = UpscaledFrameText::prepared(screen);
        EXPECT_EQ(prepared.size(), screen.size() * 2) << scene.name;
        EXPECT_EQ(prepared.format(), QImage::Format_Grayscale8) << scene.name;
        if (!scene.window.isEmpty()) {
            const QPoint inside = scene.window.bottomRight() - QPoint(4, 4);
            EXPECT_GT(qGray(prepared.pixel(inside * 2)), 128) << scene.name;
        }
    }
}

// A grey image from rows of values.
QImage upscaledGreyImage(const std::vector<std::vector<int>>& rows)
{
    QImage image(int(rows.front().size()), int(rows.size()), QImage::Format_Grayscale8);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.scanLine(y)[x] = uchar(rows[std::size_t(y)][std::size_t(x)]);
    return image;
}

TEST(UpscaledFrameTextTest, DoublingTakesThreeQuartersOfTheNearerPixelDownThenAcross)
{
    const struct {
        const char* name;
        std::vector<std::vector<int>> source;
        std::vector<std::vector<int>> doubled;
    } cases[] = {
        {"one pixel", {{77}}, {{77, 77}, {77, 77}}},
        {"a row: the border pixels stay", {{0, 255}}, {{0, 63, 191, 255}, {0, 63, 191, 255}}},
        {"a row rounds down", {{100, 200, 50, 10}},
         {{100, 125, 175, 162, 87, 40, 20, 10}, {100, 125, 175, 162, 87, 40, 20, 10}}},
        {"a column", {{0}, {255}}, {{0, 0}, {63, 63}, {191, 191}, {255, 255}}},
        {"a checker", {{0, 255}, {255, 0}},
         {{0, 63, 191, 255}, {63, 95, 159, 191}, {191, 159, 95, 63}, {255, 191, 63, 0}}},
        // Across first and then down would give 17 at (1, 1): each step rounds down.
        {"down before across", {{0, 0}, {17, 221}}, {{0, 0, 0, 0}, {4, 16, 42, 55}, {12, 50, 126, 165}, {17, 68, 170, 221}}},
    };
    for (const auto& doublingCase : cases) {
        const QImage doubled = UpscaledFrameText::doubled(upscaledGreyImage(doublingCase.source));
        EXPECT_EQ(doubled.format(), QImage::Format_Grayscale8) << doublingCase.name;
        EXPECT_EQ(doubled, upscaledGreyImage(doublingCase.doubled)) << doublingCase.name;
    }
    // A colour image is greyed first; an empty one stays empty.
    QImage colour(1, 1, QImage::Format_RGB32);
    colour.fill(QColor(90, 90, 90));
    EXPECT_EQ(UpscaledFrameText::doubled(colour), upscaledGreyImage({{90, 90}, {90, 90}}));
    EXPECT_TRUE(UpscaledFrameText::doubled(QImage()).isNull());
}

// A frame of a real take: a light xterm on the test desktop's empty black root, below its title
// bar. Inverted as a whole frame, it read as the title bar's icon and the last two lines only.
TEST(UpscaledFrameTextTest, ALightTerminalOnADarkDesktopReadsEveryLineInOrder)
{
    const platform::TesseractTextRecognizer recognizer;
    VL_REQUIRE_PACKAGE(recognizer.installedLanguages().contains(QStringLiteral("eng")), "tesseract-ocr-eng",
                       "English data for tesseract");
    const QImage frame(QStringLiteral(VL_FIXTURES_DIR "/agentdocs/light-terminal-on-dark-desktop.png"));
    ASSERT_FALSE(frame.isNull());
    const std::vector<shortcuts::FrameTextLine> lines = UpscaledFrameText::read(recognizer, frame, frame.rect());
    QStringList terminal;
    for (const shortcuts::FrameTextLine& line : lines) {
        // The terminal's text lies below its title bar (y 300 to 322).
        if (line.box.top() > 322 && line.box.bottom() < 430 && line.box.left() > 495)
            terminal.append(line.text);
    }
    EXPECT_EQ(terminal, (QStringList{QStringLiteral("deploy finished for harbor"), QStringLiteral("listening on port 8080"),
                                     QStringLiteral("error: missing table orders")}));
}

} // namespace
} // namespace vl::agentdocs
