#pragma once

// ffprobe and ffmpeg as the tests' independent judges of written movies.
#include <QImage>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace vl::recording::test {

// `ffprobe -show_streams -show_format` as JSON; an empty object when it fails.
QJsonObject probeMovie(const QString& file);
// Runs ffmpeg with the arguments; returns its exit code and fills `output` with stderr.
int runFfmpeg(const QStringList& arguments, QString* output = nullptr, int timeoutMs = 120000);
// The mean volume (dB) of one audio stream of a file as ffmpeg's volumedetect measures it.
double meanVolume(const QString& file, const QString& streamSpecifier);
// Top-level atom names of a QuickTime/MPEG-4 file, in file order.
QStringList topLevelAtoms(const QString& file);
// The framemd5 lines of stream `map`'s packets, copied as they are, from field `firstField` on
// (stream, dts, pts, duration, size, hash); a line that says why when ffmpeg fails.
QStringList copiedPackets(const QString& file, const QString& map, int firstField);
// A picture of noise that no encoder makes small (a fixed sequence per `seed`).
QImage noisePicture(QSize size, int seed);

} // namespace vl::recording::test
