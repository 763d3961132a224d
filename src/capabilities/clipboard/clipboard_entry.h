#pragma once

// One copied text or image as the clipboard history keeps it, its JSON form in
// "clipboard-history.json", and the source application a copy came from.
#include "support/coding.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

namespace vl::clipboard {

// The application a copy came from. On Linux the identifier is the desktop-file id.
struct ClipboardSourceApp {
    std::optional<QString> bundleIdentifier;
    QString name;

    QJsonValue toJson() const;
    static ClipboardSourceApp decode(const support::Decoder& decoder);
    friend bool operator==(const ClipboardSourceApp&, const ClipboardSourceApp&) = default;
};

struct ClipboardEntry {
    enum class Kind { text, image };

    QUuid id;
    QString text;
    QDateTime capturedAt;
    Kind kind = Kind::text;
    std::optional<QString> mediaPath;
    // Stored in its uniform-type form ("public.png"), whatever the desktop calls it.
    std::optional<QString> mediaPasteboardType;
    // "image:" + the SHA-256 of an image's bytes. Texts keep none: their key is "text:" + text.
    std::optional<QString> fingerprint;
    std::optional<QString> sourcePath;
    bool isScreenCapture = false;
    std::optional<ClipboardSourceApp> sourceApp;
    std::optional<QString> sourceDomain;
    bool isHiddenFromClipboardTab = false;

    // The text of a text entry; an image's source file name without extension, or "Image".
    QString displayName() const;
    // The fingerprint, or "text:" + text.
    QString historyKey() const;
    // The media or source path, standardized (links not resolved), is one of the paths.
    bool refersTo(const QSet<QString>& standardizedPaths) const;
    bool isImage() const { return kind == Kind::image; }
    bool isScreenCaptureImage() const { return kind == Kind::image && isScreenCapture; }

    QJsonValue toJson() const;
    static ClipboardEntry decode(const support::Decoder& decoder);
    friend bool operator==(const ClipboardEntry&, const ClipboardEntry&) = default;
};

QString toString(ClipboardEntry::Kind kind);
std::optional<ClipboardEntry::Kind> clipboardEntryKindFromString(QStringView raw);

// A path as a file URL standardized: "." and ".." removed, links left alone.
QString standardizedPath(const QString& path);

} // namespace vl::clipboard
