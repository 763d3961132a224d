#pragma once

// The Shortcut Coach's hint at the top of the screen, read back as a user reads it.

#include "app/x11/desktop_tools.h"
#include "common/test_support.h"
#include "platform/vision/linux/tesseract_text_recognizer.h"

#include <QGuiApplication>
#include <QImage>
#include <QRect>
#include <QScreen>
#include <QString>
#include <QStringList>

namespace vl::test {

// Where the hint shows: the top centre of the screen.
inline QRect coachHintArea()
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    return QRect(screen.center().x() - 300, 0, 600, 90);
}

// The words of a picture of the hint: the white texts (action, keys) alone, then the dimmer
// application name beside the icon.
inline QString coachHintWords(const QImage& picture)
{
    const QImage shot = picture.convertToFormat(QImage::Format_Grayscale8);
    auto read = [](QImage image, int threshold) {
        image = image.scaled(image.size() * 4, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // Light text on the black hint: dark letters on white for the recogniser.
        for (int y = 0; y < image.height(); ++y) {
            uchar* line = image.scanLine(y);
            for (int x = 0; x < image.width(); ++x)
                line[x] = line[x] > threshold ? 0 : 255;
        }
        QStringList words;
        for (const auto& observation : platform::TesseractTextRecognizer().recognize(image, {}))
            if (!observation.candidates.empty())
                words << observation.candidates.front().string;
        return words.join(QLatin1Char(' '));
    };
    return read(shot, 200) + QLatin1Char(' ') + read(shot.copy(0, 0, shot.width() / 2, shot.height()), 110);
}

// Whether the hint shows `action` with its keys (Ctrl and the rest). It shows for four seconds from
// when the program kept the event (less once drawn on a loaded machine), and reading a picture
// takes longer there: it is photographed as it shows and the pictures are read meanwhile, the
// last one read saved as `screenshotName`. Its keys pop in after the action's name: a picture
// counts once it reads both. The words last read go to `seen`.
inline bool coachHintShows(const QString& action, const QString& screenshotName, QString* seen)
{
    const QString whole = QStringLiteral("(action and keys)");
    return readWhilePhotographing(coachHintArea(), whole, {}, false, seen, {}, [&](const QImage& picture) {
        picture.save(screenshotPath(screenshotName));
        const QString words = coachHintWords(picture);
        const bool both = words.contains(action) && words.contains(QStringLiteral("Ctrl"));
        return both ? words + QLatin1Char(' ') + whole : words;
    });
}

} // namespace vl::test
