#pragma once
// Movies whose every frame shows its number, made by ffmpeg: 10 frames a second, a key frame each
// second, losslessly coded; the upper half's grey level is the number's tens, the lower half's its
// ones (16 + 14 × digit in video levels), so the number reads back from any scaled copy.
#include <QColor>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cmath>

namespace vl::recording::reviewtesting {

// Makes the movie; with `tones` that many sine tracks of sound (0: none). Whether it worked.
inline bool makeNumberedMovie(const QString& path, double seconds, int tones = 1, QSize size = QSize(160, 96))
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QStringList arguments{"-loglevel", "error", "-y", "-f", "lavfi", "-i",
                          QStringLiteral("color=c=black:s=%1x%2:r=10:d=%3,format=yuv420p,"
                                         "geq=lum='if(lt(Y,H/2),16+14*floor(N/10),16+14*mod(N,10))':cb=128:cr=128")
                              .arg(size.width())
                              .arg(size.height())
                              .arg(seconds)};
    for (int i = 0; i < tones; ++i)
        arguments << "-f" << "lavfi" << "-i" << QStringLiteral("sine=f=%1:d=%2:sample_rate=48000").arg(440 * (i + 1)).arg(seconds);
    for (int i = 0; i <= tones; ++i)
        arguments << "-map" << QString::number(i);
    arguments << "-c:v" << "libx264" << "-qp" << "0" << "-g" << "10" << "-pix_fmt" << "yuv420p";
    if (tones > 0)
        arguments << "-c:a" << "aac";
    arguments << path;
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::ForwardedChannels);
    ffmpeg.start("ffmpeg", arguments);
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0;
}

// The number the picture shows, or -1 when it shows none.
inline int frameNumberIn(const QImage& picture)
{
    if (picture.isNull() || picture.width() < 2 || picture.height() < 4)
        return -1;
    const auto digit = [&](int y) {
        const int grey = qGray(picture.pixel(picture.width() / 2, y));
        // Video levels 16 + 14 d reach the picture as 255/219 of 14 d.
        return int(std::lround(grey * 219.0 / 255.0 / 14.0));
    };
    return digit(picture.height() / 4) * 10 + digit(picture.height() * 3 / 4);
}

} // namespace vl::recording::reviewtesting
