#include "media_probe.h"

#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>

namespace vl::recording::test {

QJsonObject probeMovie(const QString& file)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {"-v", "error", "-show_streams", "-show_format", "-of", "json", file});
    if (!probe.waitForFinished(60000) || probe.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(probe.readAllStandardOutput()).object();
}

int runFfmpeg(const QStringList& arguments, QString* output, int timeoutMs)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{"-nostdin", "-hide_banner"} + arguments);
    if (!ffmpeg.waitForFinished(timeoutMs))
        return -1;
    if (output)
        *output = QString::fromUtf8(ffmpeg.readAllStandardError());
    return ffmpeg.exitCode();
}

double meanVolume(const QString& file, const QString& streamSpecifier)
{
    QString output;
    runFfmpeg({"-i", file, "-map", streamSpecifier, "-af", "volumedetect", "-f", "null", "-"}, &output);
    const auto match = QRegularExpression(QStringLiteral("mean_volume: (-?[0-9.]+) dB")).match(output);
    return match.hasMatch() ? match.captured(1).toDouble() : 1000.0;
}

QStringList topLevelAtoms(const QString& file)
{
    QFile input(file);
    QStringList atoms;
    if (!input.open(QIODevice::ReadOnly))
        return atoms;
    qint64 offset = 0;
    const qint64 size = input.size();
    while (offset + 8 <= size) {
        input.seek(offset);
        const QByteArray header = input.read(16);
        if (header.size() < 8)
            break;
        quint64 length = (quint8(header[0]) << 24) | (quint8(header[1]) << 16) | (quint8(header[2]) << 8) | quint8(header[3]);
        atoms.append(QString::fromLatin1(header.mid(4, 4)));
        if (length == 1 && header.size() >= 16) {
            length = 0;
            for (int i = 8; i < 16; ++i)
                length = (length << 8) | quint8(header[i]);
        } else if (length == 0) {
            break;
        }
        if (length < 8)
            break;
        offset += qint64(length);
    }
    return atoms;
}

QStringList copiedPackets(const QString& file, const QString& map, int firstField)
{
    QString output;
    const QString list = file + QStringLiteral(".framemd5");
    if (runFfmpeg({"-y", "-i", file, "-map", map, "-c", "copy", "-f", "framemd5", list}, &output) != 0)
        return {QStringLiteral("ffmpeg failed: ") + output.right(400)};
    QFile read(list);
    if (!read.open(QIODevice::ReadOnly))
        return {};
    QStringList packets;
    for (const QString& line : QString::fromUtf8(read.readAll()).split('\n')) {
        if (!line.isEmpty() && !line.startsWith('#'))
            packets.append(line.split(',').mid(firstField).join(',').trimmed());
    }
    return packets;
}

QImage noisePicture(QSize size, int seed)
{
    QImage image(size, QImage::Format_RGB32);
    quint32 state = 2166136261u ^ quint32(seed);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            state = state * 1664525u + 1013904223u;
            line[x] = 0xff000000u | (state >> 8);
        }
    }
    return image;
}

} // namespace vl::recording::test
