#include "agentdocs/frames/upscaled_frame_text.h"

#include "common/test_support.h"
#include "platform/vision/linux/tesseract_text_recognizer.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QImage>
#include <QPainter>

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
