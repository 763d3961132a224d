#include "capabilities/screengrabs/history/screenshot_index_entry.h"

#include "support/coding.h"

namespace vl::screengrabs {

bool ScreenshotIndexEntry::isSafeFileName(const QString& name)
{
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') && !name.contains(QChar(0));
}

QJsonValue ScreenshotIndexEntry::toJson() const
{
    return support::ObjectEncoder()
        .set(QStringLiteral("id"), id)
        .set(QStringLiteral("file"), file)
        .set(QStringLiteral("capturedAt"), capturedAt)
        .setIfPresent(QStringLiteral("pasteboardType"), pasteboardType)
        .setIfPresent(QStringLiteral("fingerprint"), fingerprint)
        .setIfPresent(QStringLiteral("sourceAppName"), sourceAppName);
}

ScreenshotIndexEntry ScreenshotIndexEntry::fromJson(const QJsonValue& value)
{
    const support::Decoder d(value);
    ScreenshotIndexEntry entry;
    entry.id = d.decode<QUuid>(QStringLiteral("id"));
    entry.file = d.decode<QString>(QStringLiteral("file"));
    if (!isSafeFileName(entry.file))
        d.member(QStringLiteral("file")).failCorrupted(QStringLiteral("Not a file name inside the folder"));
    entry.capturedAt = d.decode<QDateTime>(QStringLiteral("capturedAt"));
    entry.pasteboardType = d.decodeIfPresent<QString>(QStringLiteral("pasteboardType"));
    entry.fingerprint = d.decodeIfPresent<QString>(QStringLiteral("fingerprint"));
    entry.sourceAppName = d.decodeIfPresent<QString>(QStringLiteral("sourceAppName"));
    return entry;
}

} // namespace vl::screengrabs
