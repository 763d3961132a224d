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

} // namespace vl::recording::test
