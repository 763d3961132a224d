#pragma once

// An image the program copies, keeps or compares: its kind (pasteboard type and file extensions)
// and its bytes, unchanged. The clipboard history walks the kinds in their fixed order; the
// clipboard history, the screenshot index and the recordings library load image files and
// fingerprint them to recognise the same image again.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QUrl>

#include <optional>
#include <set>
#include <vector>

namespace vl::core {

struct ImageFile {
    struct Kind {
        QString pasteboardType;              // the uniform type identifier
        QString fileExtension;               // used when a file of this kind is written
        std::set<QString> fileExtensions;    // lower-case extensions recognised as this kind

        // PNG, JPEG, HEIC, GIF, TIFF, in this order.
        static const std::vector<Kind>& all();
        // The kind named by the file name's extension, compared case-insensitively; the
        // contents are not looked at.
        static std::optional<Kind> forURL(const QUrl& url);
        static std::optional<Kind> forPath(const QString& path);

        friend bool operator==(const Kind&, const Kind&) = default;
    };

    Kind kind;
    QByteArray data;

    // The largest file, in bytes, that load() reads: 50 MiB.
    static constexpr qint64 maximumByteCount = 50 * 1024 * 1024;

    // The image in a local file; none when the name has no image kind, the file cannot be read,
    // is empty, or is larger than maximumByteCount. Never reads more than the limit plus one byte,
    // so a file that grows after its size was checked is refused, not read whole.
    static std::optional<ImageFile> load(const QUrl& fileUrl);
    static std::optional<ImageFile> load(const QString& path);

    // "image:" followed by the digest's bytes as lower-case hexadecimal; callers pass the
    // SHA-256 digest of the image bytes.
    static QString fingerprint(QByteArrayView digest);

    friend bool operator==(const ImageFile&, const ImageFile&) = default;
};

} // namespace vl::core
