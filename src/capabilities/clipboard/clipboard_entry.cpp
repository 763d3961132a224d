#include "capabilities/clipboard/clipboard_entry.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>

namespace vl::clipboard {

QJsonValue ClipboardSourceApp::toJson() const
{
    return support::ObjectEncoder()
        .setIfPresent(QStringLiteral("bundleIdentifier"), bundleIdentifier)
        .set(QStringLiteral("name"), name);
}

ClipboardSourceApp ClipboardSourceApp::decode(const support::Decoder& decoder)
{
    ClipboardSourceApp app;
    app.bundleIdentifier = decoder.decodeIfPresent<QString>(QStringLiteral("bundleIdentifier"));
    app.name = decoder.decode<QString>(QStringLiteral("name"));
    return app;
}

QString toString(ClipboardEntry::Kind kind)
{
    return kind == ClipboardEntry::Kind::image ? QStringLiteral("image") : QStringLiteral("text");
}

std::optional<ClipboardEntry::Kind> clipboardEntryKindFromString(QStringView raw)
{
    if (raw == u"text")
        return ClipboardEntry::Kind::text;
    if (raw == u"image")
        return ClipboardEntry::Kind::image;
    return std::nullopt;
}

// An absolute path without empty, "." or ".." components and without a trailing "/": what
// cleanPath gives back unchanged. Most paths are stored that way, and the history compares a new
// screenshot's path with every entry's.
static bool clipboardEntryPathIsClean(QStringView path)
{
    if (!path.startsWith(u'/') || (path.size() > 1 && path.endsWith(u'/')))
        return false;
    for (qsizetype at = 0; at < path.size(); ++at) {
        if (path[at] != u'/')
            continue;
        const QStringView rest = path.mid(at + 1);
        if (rest.startsWith(u'/') || rest == u"." || rest.startsWith(u"./") || rest == u".." || rest.startsWith(u"../"))
            return false;
    }
    return true;
}

QString standardizedPath(const QString& path)
{
    if (path.isEmpty() || clipboardEntryPathIsClean(path))
        return path;
    return QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
}

QString ClipboardEntry::displayName() const
{
    if (kind == Kind::text)
        return text;
    if (!sourcePath)
        return QStringLiteral("Image");
    const QString name = QFileInfo(*sourcePath).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

QString ClipboardEntry::historyKey() const
{
    return fingerprint.value_or(QStringLiteral("text:") + text);
}

bool ClipboardEntry::refersTo(const QSet<QString>& standardizedPaths) const
{
    if (mediaPath && standardizedPaths.contains(standardizedPath(*mediaPath)))
        return true;
    return sourcePath && standardizedPaths.contains(standardizedPath(*sourcePath));
}

QJsonValue ClipboardEntry::toJson() const
{
    return support::ObjectEncoder()
        .set(QStringLiteral("capturedAt"), capturedAt)
        .setIfPresent(QStringLiteral("fingerprint"), fingerprint)
        .set(QStringLiteral("id"), id)
        .set(QStringLiteral("isHiddenFromClipboardTab"), isHiddenFromClipboardTab)
        .set(QStringLiteral("isScreenCapture"), isScreenCapture)
        .set(QStringLiteral("kind"), toString(kind))
        .setIfPresent(QStringLiteral("mediaPasteboardType"), mediaPasteboardType)
        .setIfPresent(QStringLiteral("mediaPath"), mediaPath)
        .setIfPresent(QStringLiteral("sourceApp"), sourceApp)
        .setIfPresent(QStringLiteral("sourceDomain"), sourceDomain)
        .setIfPresent(QStringLiteral("sourcePath"), sourcePath)
        .set(QStringLiteral("text"), text);
}

ClipboardEntry ClipboardEntry::decode(const support::Decoder& decoder)
{
    ClipboardEntry entry;
    entry.id = decoder.decode<QUuid>(QStringLiteral("id"));
    entry.text = decoder.decode<QString>(QStringLiteral("text"));
    entry.capturedAt = decoder.decode<QDateTime>(QStringLiteral("capturedAt"));
    if (const auto raw = decoder.decodeIfPresent<QString>(QStringLiteral("kind"))) {
        const auto kind = clipboardEntryKindFromString(*raw);
        if (!kind)
            decoder.member(QStringLiteral("kind"))
                .fail(support::DecodingError::Category::dataCorrupted, QStringLiteral("Unknown kind ") + *raw);
        entry.kind = *kind;
    }
    entry.mediaPath = decoder.decodeIfPresent<QString>(QStringLiteral("mediaPath"));
    entry.mediaPasteboardType = decoder.decodeIfPresent<QString>(QStringLiteral("mediaPasteboardType"));
    entry.fingerprint = decoder.decodeIfPresent<QString>(QStringLiteral("fingerprint"));
    // A text's fingerprint written by older builds repeats the text: it is the history key anyway,
    // so it goes, and the next save holds the text once.
    if (entry.kind == ClipboardEntry::Kind::text && entry.fingerprint && entry.fingerprint->startsWith(u"text:")
        && QStringView(*entry.fingerprint).mid(5) == entry.text)
        entry.fingerprint.reset();
    entry.sourcePath = decoder.decodeIfPresent<QString>(QStringLiteral("sourcePath"));
    entry.isScreenCapture =
        decoder.decodeIfPresent<bool>(QStringLiteral("isScreenCapture")).value_or(entry.sourcePath.has_value());
    entry.sourceApp = decoder.decodeIfPresent<ClipboardSourceApp>(QStringLiteral("sourceApp"));
    entry.sourceDomain = decoder.decodeIfPresent<QString>(QStringLiteral("sourceDomain"));
    entry.isHiddenFromClipboardTab =
        decoder.decodeIfPresent<bool>(QStringLiteral("isHiddenFromClipboardTab")).value_or(false);
    return entry;
}

} // namespace vl::clipboard
