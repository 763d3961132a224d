#pragma once

// One screenshot file as the screenshot index and the clipboard history hand it to the
// ScreenGrabs tab. Lists kept on disk define their own coded form; this value has none.
#include <QDateTime>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace vl::core {

struct ScreenshotRecord {
    // Identity of the file; not changed once the record is made.
    QUuid id;
    QUrl file;
    QDateTime capturedAt;
    // Filled in by the holder as they become known.
    std::optional<QString> pasteboardType;
    std::optional<QString> fingerprint;
    std::optional<QString> sourceAppName;

    friend bool operator==(const ScreenshotRecord&, const ScreenshotRecord&) = default;
};

} // namespace vl::core
