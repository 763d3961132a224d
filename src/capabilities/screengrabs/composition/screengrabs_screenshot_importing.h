#pragma once

// The screenshot index as the recordings library's first-run import sees it: the screenshots kept
// in the screenshot take folders of earlier versions are moved into the index through it.
//
// Main thread only.
#include "recording/edit/recording_screenshot_importing.h"

#include <QPointer>

namespace vl::screengrabs {

class ScreenshotIndex;

class ScreenshotIndexImporting final : public recording::RecordingScreenshotImporting {
public:
    explicit ScreenshotIndexImporting(ScreenshotIndex& index);

    bool isWritable() const override;
    bool hasFingerprint(const QString& fingerprint) const override;
    std::optional<QString> placeFile(const QString& path) override;
    bool isListed(const QString& placedPath) const override;
    void addScreenshot(const QString& placedPath, const QDateTime& capturedAt, const QString& pasteboardType,
                       const QString& fingerprint) override;

private:
    // The index goes with the module; an import after that finds nothing to write to.
    QPointer<ScreenshotIndex> m_index;
};

} // namespace vl::screengrabs
