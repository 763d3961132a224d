#include "share/share_record.h"

#include "support/coding.h"

#include <cmath>

namespace vl::share {

namespace {

ShareRecord::Document documentFromString(const QString& text)
{
    if (text == QStringLiteral("live"))
        return ShareRecord::Document::live;
    if (text == QStringLiteral("tooLarge"))
        return ShareRecord::Document::tooLarge;
    return ShareRecord::Document::none;
}

} // namespace

QString toString(ShareRecord::Document document)
{
    switch (document) {
    case ShareRecord::Document::none: return QStringLiteral("none");
    case ShareRecord::Document::live: return QStringLiteral("live");
    case ShareRecord::Document::tooLarge: return QStringLiteral("tooLarge");
    }
    return QStringLiteral("none");
}

QJsonValue ShareSourceVideo::toJson() const
{
    return support::ObjectEncoder()
        .set(QStringLiteral("file"), file)
        .setValue(QStringLiteral("modified"), support::encodeNumber(double(modified.toMSecsSinceEpoch()) / 1000.0))
        .set(QStringLiteral("size"), size);
}

ShareSourceVideo ShareSourceVideo::decode(const support::Decoder& decoder)
{
    ShareSourceVideo video;
    video.file = decoder.member(QStringLiteral("file")).string();
    const double seconds = decoder.member(QStringLiteral("modified")).number();
    video.modified = QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0)), Qt::UTC);
    video.size = decoder.member(QStringLiteral("size")).int64();
    return video;
}

QJsonValue ShareRecord::toJson() const
{
    support::ObjectEncoder encoder;
    encoder.set(QStringLiteral("id"), id)
        .set(QStringLiteral("url"), url.toString(QUrl::FullyEncoded))
        .set(QStringLiteral("markdownURL"), markdownURL.toString(QUrl::FullyEncoded))
        .set(QStringLiteral("recording"), recording)
        .set(QStringLiteral("title"), title)
        .set(QStringLiteral("createdAt"), createdAt)
        .set(QStringLiteral("durationMs"), durationMs)
        .setIfPresent(QStringLiteral("documentComing"), documentComing)
        .setIfPresent(QStringLiteral("videoBytes"), videoBytes)
        .setIfPresent(QStringLiteral("partBytes"), partBytes)
        .set(QStringLiteral("parts"), parts)
        .set(QStringLiteral("videoDone"), videoDone)
        .setIfPresent(QStringLiteral("inputsSent"), inputsSent)
        .set(QStringLiteral("document"), toString(document))
        .setIfPresent(QStringLiteral("documentPreparedAt"), documentPreparedAt)
        .set(QStringLiteral("stopRequested"), stopRequested)
        .setIfPresent(QStringLiteral("deletesAt"), deletesAt);
    if (source)
        encoder.setValue(QStringLiteral("source"), source->toJson());
    if (failure)
        encoder.set(QStringLiteral("failure"), toString(*failure));
    return encoder;
}

ShareRecord ShareRecord::decode(const support::Decoder& decoder)
{
    const auto address = [&decoder](const QString& key) {
        const support::Decoder member = decoder.member(key);
        const QUrl url(member.string(), QUrl::StrictMode);
        if (!url.isValid() || url.isRelative())
            member.failCorrupted(QStringLiteral("Not an address"));
        return url;
    };
    ShareRecord record;
    record.id = decoder.member(QStringLiteral("id")).string();
    record.url = address(QStringLiteral("url"));
    record.markdownURL = address(QStringLiteral("markdownURL"));
    record.recording = decoder.member(QStringLiteral("recording")).string();
    record.title = decoder.member(QStringLiteral("title")).string();
    record.createdAt = decoder.member(QStringLiteral("createdAt")).date();
    record.durationMs = decoder.member(QStringLiteral("durationMs")).int64();
    if (const auto m = decoder.optionalMember(QStringLiteral("documentComing")))
        record.documentComing = m->boolean();
    record.source = decoder.decodeIfPresent<ShareSourceVideo>(QStringLiteral("source"));
    if (const auto m = decoder.optionalMember(QStringLiteral("videoBytes")))
        record.videoBytes = m->int64();
    if (const auto m = decoder.optionalMember(QStringLiteral("partBytes")))
        record.partBytes = m->int64();
    record.parts = decoder.decode<std::vector<ShareSentPart>>(QStringLiteral("parts"));
    record.videoDone = decoder.member(QStringLiteral("videoDone")).boolean();
    if (const auto m = decoder.optionalMember(QStringLiteral("inputsSent")))
        record.inputsSent = m->boolean();
    record.document = documentFromString(decoder.member(QStringLiteral("document")).string());
    if (const auto m = decoder.optionalMember(QStringLiteral("documentPreparedAt")))
        record.documentPreparedAt = m->date();
    if (const auto m = decoder.optionalMember(QStringLiteral("failure")))
        record.failure = decodeStoredShareFailure(*m);
    record.stopRequested = decoder.member(QStringLiteral("stopRequested")).boolean();
    if (const auto m = decoder.optionalMember(QStringLiteral("deletesAt")))
        record.deletesAt = m->date();
    return record;
}

} // namespace vl::share
