#pragma once

// Lists a screenshot folder and tells screenshots from other images. A file is a screenshot when
// it carries the screen-capture mark, when its PNG text "Software" (read from its first 64 KiB)
// names a screenshot tool, or when its name is one a screenshot tool gives ("Screenshot from ...",
// "Screenshot_...", "..._scrot.png", Flameshot's "2026-12-16_13-14.png").
#include <QDateTime>
#include <QSet>
#include <QString>

#include <optional>
#include <variant>
#include <vector>

namespace vl::screengrabs {

struct ScreenshotDirectoryEntry {
    QString path;
    QDateTime createdAt;
    qint64 size = 0;
    bool isScreenCapture = false;

    friend bool operator==(const ScreenshotDirectoryEntry&, const ScreenshotDirectoryEntry&) = default;
};

enum class ScreenshotFolderReadError { accessDenied, unavailable };

class ScreenshotDirectoryReading {
public:
    virtual ~ScreenshotDirectoryReading() = default;
    // The folder's image files among `names` (their names in the folder); hidden entries, links
    // and anything that is not a regular file are left out. An error when the folder cannot be
    // listed.
    virtual std::variant<std::vector<ScreenshotDirectoryEntry>, ScreenshotFolderReadError>
    entries(const QString& folder, const QSet<QString>& names) const = 0;
    // Whether the folder lists at all.
    virtual std::optional<ScreenshotFolderReadError> check(const QString& folder) const = 0;
    // Whether the image file is whole: a screenshot tool that writes in parts leaves a file that
    // stops growing for a while before it is done.
    virtual bool isWhole(const QString& path) const
    {
        Q_UNUSED(path);
        return true;
    }
};

class FileSystemScreenshotDirectoryReader final : public ScreenshotDirectoryReading {
public:
    std::variant<std::vector<ScreenshotDirectoryEntry>, ScreenshotFolderReadError>
    entries(const QString& folder, const QSet<QString>& names) const override;
    std::optional<ScreenshotFolderReadError> check(const QString& folder) const override;
    // A PNG's chunks run whole to its end chunk; a JPEG ends with its end marker; a WebP holds the
    // length its header states; a GIF ends with its trailer; a TIFF holds the strips or tiles its
    // first directory names; a HEIC's boxes run to its end; any other kind decodes. Nothing of
    // these kinds is decoded: this runs on the main thread.
    bool isWhole(const QString& path) const override;

    static bool hasImageExtension(const QString& name);
    // The text of a PNG's "Software" chunk within its first 64 KiB.
    static std::optional<QString> pngSoftware(const QString& path);
    static bool softwareIsScreenshotTool(const QString& software);
    static bool nameIsScreenshotTools(const QString& name);
};

} // namespace vl::screengrabs
