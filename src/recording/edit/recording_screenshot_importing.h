#pragma once
// What the first-run import needs of the screenshot index, which lives with ScreenGrabs: the
// index implements it, the library holds it weakly.
#include <QDateTime>
#include <QString>
#include <optional>

namespace vl::recording {

class RecordingScreenshotImporting {
public:
    virtual ~RecordingScreenshotImporting() = default;
    // Whether the index's store may write its file now.
    virtual bool isWritable() const = 0;
    virtual bool hasFingerprint(const QString& fingerprint) const = 0;
    // Puts the file into the screenshot folder (kept, matched to an equal file, or moved in under a
    // free name); the placed file's path, or none.
    virtual std::optional<QString> placeFile(const QString& path) = 0;
    // Whether a listed screenshot has this file (inside the screenshot folder).
    virtual bool isListed(const QString& placedPath) const = 0;
    // Lists the placed file as a screenshot captured at `capturedAt`, newest first, and saves the
    // index (a failed save is ignored).
    virtual void addScreenshot(const QString& placedPath, const QDateTime& capturedAt, const QString& pasteboardType,
                               const QString& fingerprint) = 0;
};

} // namespace vl::recording
