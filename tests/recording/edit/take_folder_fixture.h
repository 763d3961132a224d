#pragma once
// Take folders written by hand in a temporary folder: "meta.json" texts, movie stand-ins and marked
// files, for the scan, recovery, swap and library tests.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

namespace vl::recording::testing {

inline void writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

inline QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// "meta.json" as the recorder writes it, one movie (and mixdown) per display.
inline QByteArray takeMeta(const QString& startedAt, int displays = 1, bool mixdown = false, double duration = 10)
{
    QByteArray videos;
    for (int i = 1; i <= displays; ++i) {
        videos += QStringLiteral(R"(%1{"file": "video-%2.mov", %3"width": 1920, "height": 1080,
            "tracks": ["video", "microphone"], "duration": %4, "input": "input-%2.json"})")
                      .arg(i > 1 ? QStringLiteral(",") : QString())
                      .arg(i)
                      .arg(mixdown ? QStringLiteral("\"mixdown\": \"video-%1-mixdown.mp4\", ").arg(i) : QString())
                      .arg(duration)
                      .toUtf8();
    }
    return QStringLiteral(R"({"version": 1, "startedAt": "%1", "target": "display", "duration": %2,
        "displayCount": %3, "videos": [%4]})")
        .arg(startedAt)
        .arg(duration)
        .arg(displays)
        .arg(QString::fromUtf8(videos))
        .toUtf8();
}

// A take folder with its "meta.json" and stand-in movie files.
inline QString makeTake(const QString& parent, const QString& name, const QString& startedAt, int displays = 1,
                        bool mixdown = false)
{
    const QString folder = parent + QLatin1Char('/') + name;
    writeBytes(folder + QStringLiteral("/meta.json"), takeMeta(startedAt, displays, mixdown));
    for (int i = 1; i <= displays; ++i) {
        writeBytes(folder + QStringLiteral("/video-%1.mov").arg(i), "old movie " + QByteArray::number(i));
        if (mixdown)
            writeBytes(folder + QStringLiteral("/video-%1-mixdown.mp4").arg(i), "old mixdown " + QByteArray::number(i));
    }
    return folder;
}

inline QStringList sortedEntries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace vl::recording::testing
