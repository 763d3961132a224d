#pragma once

// What the clipboard history asks about screenshots, answered from the folder the desktop's
// screenshot tool saves into (GNOME's and KDE's "Pictures/Screenshots"): a file is a screenshot
// when it is an image directly in that folder, and a copied image is a screenshot's when its
// fingerprint equals that of one of the newest files there. Fingerprints are worked out once per
// file (again only when its size or modification time changed), and only for files as long as
// the copied image.
#include "capabilities/clipboard/clipboard_history_service.h"

#include <QDateTime>
#include <QHash>
#include <QString>

namespace vl::clipboard {

class ScreenshotFolderLookup final : public ScreenshotHistoryLookup {
public:
    // How many of the newest files a fingerprint is compared with.
    static constexpr int newestFiles = 100;

    explicit ScreenshotFolderLookup(QString folder);

    // "Screenshots" in the user's pictures folder.
    static QString defaultFolder();

    const QString& folder() const { return m_folder; }
    std::optional<core::ScreenshotRecord> screenshotRecord(const QString& fingerprint) const override;
    // Files of another length are passed over without being read.
    std::optional<core::ScreenshotRecord> screenshotRecord(const QString& fingerprint, qint64 byteCount) const override;
    // How many files were read to fingerprint them, for the tests.
    int filesRead() const { return m_filesRead; }
    bool isScreenshot(const QString& path) const override;

private:
    struct Known {
        qint64 size = -1;
        QDateTime modified;
        QString fingerprint;
        QString pasteboardType;
    };

    QString m_folder;
    mutable QHash<QString, Known> m_known;
    mutable int m_filesRead = 0;
};

} // namespace vl::clipboard
