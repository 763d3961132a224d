#pragma once

// What the clipboard history asks the screenshot side about screenshots: whether a file is one of
// the managed screenshots, and which screenshot a copied image's fingerprint belongs to. The
// screenshot index answers; where there is none, a lookup over the desktop's screenshot folder.
#include "core/screenshot_record.h"

#include <QString>

#include <optional>

namespace vl::core {

class ScreenshotHistoryLookup {
public:
    virtual ~ScreenshotHistoryLookup() = default;
    virtual std::optional<ScreenshotRecord> screenshotRecord(const QString& fingerprint) const = 0;
    // The same for image bytes of a known length: only files of that length can match, so a
    // lookup that fingerprints files on demand reads no others.
    virtual std::optional<ScreenshotRecord> screenshotRecord(const QString& fingerprint, qint64 byteCount) const
    {
        (void)byteCount;
        return screenshotRecord(fingerprint);
    }
    virtual bool isScreenshot(const QString& path) const = 0;
};

} // namespace vl::core
