#pragma once

// One managed screenshot as "screenshots.json" keeps it, and the same with its file's path.
#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <QUuid>

#include <optional>

namespace vl::screengrabs {

struct ScreenshotIndexEntry {
    QUuid id;
    // The file's name inside the screenshots folder.
    QString file;
    QDateTime capturedAt;
    std::optional<QString> pasteboardType;
    std::optional<QString> fingerprint;
    std::optional<QString> sourceAppName;

    // A name that stays inside the screenshots folder: not empty, not "." or "..", no "/" and no
    // NUL. An entry naming anything else is refused when the index file is read, so that Delete
    // and Clear never reach outside the folder.
    static bool isSafeFileName(const QString& name);

    QJsonValue toJson() const;
    // Throws DecodingError for a missing or mistyped "id", "file" or "capturedAt", or an unsafe file.
    static ScreenshotIndexEntry fromJson(const QJsonValue& value);

    friend bool operator==(const ScreenshotIndexEntry&, const ScreenshotIndexEntry&) = default;
};

struct IndexedScreenshot {
    ScreenshotIndexEntry entry;
    // The screenshots folder with the entry's file appended.
    QString path;

    friend bool operator==(const IndexedScreenshot&, const IndexedScreenshot&) = default;
};

} // namespace vl::screengrabs
