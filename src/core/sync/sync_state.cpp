#include "core/sync/sync_state.h"

#include <QJsonArray>
#include <QJsonObject>

namespace vl::sync {

namespace {

QJsonValue encodeTexts(const std::set<QString>& texts)
{
    QJsonArray array;
    for (const QString& text : texts)
        array.append(text);
    return array;
}

std::set<QString> decodeTexts(const support::Decoder& decoder)
{
    std::set<QString> texts;
    for (const support::Decoder& element : decoder.elements())
        texts.insert(element.string());
    return texts;
}

// A SyncValue member that must be present but may be JSON null.
SyncValue requiredValue(const support::Decoder& decoder, const QString& key)
{
    if (!decoder.contains(key))
        decoder.fail(support::DecodingError::Category::keyNotFound, QStringLiteral("No value for key \"%1\".").arg(key));
    QStringList path = decoder.codingPath();
    path.append(key);
    return SyncValue::decode(support::Decoder(decoder.object().value(key), path));
}

QJsonValue encodeValue(const SyncValue& value, const QString& key)
{
    try {
        return value.toJson();
    } catch (const support::EncodingError& error) {
        QStringList path{key};
        path += error.codingPath();
        throw support::EncodingError(path, error.debugDescription());
    }
}

} // namespace

QJsonValue SyncLedgerEntry::toJson() const
{
    support::ObjectEncoder encoder;
    encoder.set(QStringLiteral("version"), version);
    encoder.setValue(QStringLiteral("value"), encodeValue(value, QStringLiteral("value")));
    encoder.setIfPresent(QStringLiteral("systemFields"), systemFields);
    return encoder;
}

SyncLedgerEntry SyncLedgerEntry::decode(const support::Decoder& decoder)
{
    SyncLedgerEntry entry;
    entry.version = decoder.decode<qint64>(QStringLiteral("version"));
    entry.value = requiredValue(decoder, QStringLiteral("value"));
    entry.systemFields = decoder.decodeIfPresent<QByteArray>(QStringLiteral("systemFields"));
    return entry;
}

QJsonValue SyncRetry::toJson() const
{
    support::ObjectEncoder encoder;
    encoder.setIfPresent(QStringLiteral("cloud"), cloud);
    encoder.setValue(QStringLiteral("kinds"), encodeTexts(kinds));
    encoder.set(QStringLiteral("attempts"), attempts);
    encoder.set(QStringLiteral("after"), after);
    return encoder;
}

SyncRetry SyncRetry::decode(const support::Decoder& decoder)
{
    SyncRetry retry;
    retry.cloud = decoder.decodeIfPresent<QByteArray>(QStringLiteral("cloud"));
    retry.kinds = decodeTexts(decoder.member(QStringLiteral("kinds")));
    retry.attempts = decoder.decode<qint64>(QStringLiteral("attempts"));
    retry.after = decoder.decode<QDateTime>(QStringLiteral("after"));
    return retry;
}

void SyncState::noteBuild(const QString& runningBuild)
{
    if (runningBuild == build)
        return;
    build = runningBuild;
    cloud.reset();
}

QJsonValue SyncState::toJson() const
{
    support::ObjectEncoder encoder;
    encoder.setIfPresent(QStringLiteral("cloud"), cloud);
    encoder.set(QStringLiteral("build"), build);
    encoder.set(QStringLiteral("ledgers"), ledgers);
    QJsonObject tooLargeObject;
    for (const auto& [collection, values] : tooLarge) {
        QJsonObject items;
        for (const auto& [id, value] : values)
            items.insert(id, encodeValue(value, QStringLiteral("tooLarge")));
        tooLargeObject.insert(collection, items);
    }
    encoder.setValue(QStringLiteral("tooLarge"), tooLargeObject);
    encoder.setValue(QStringLiteral("skipped"), encodeTexts(skipped));
    if (retry)
        encoder.setValue(QStringLiteral("retry"), retry->toJson());
    return encoder;
}

SyncState SyncState::decode(const support::Decoder& decoder)
{
    SyncState state;
    state.cloud = decoder.decodeIfPresent<QByteArray>(QStringLiteral("cloud"));
    state.build = decoder.decode<QString>(QStringLiteral("build"));
    state.ledgers = decoder.decode<std::map<QString, SyncLedger>>(QStringLiteral("ledgers"));
    const support::Decoder tooLargeDecoder = decoder.member(QStringLiteral("tooLarge"));
    const QJsonObject tooLargeObject = tooLargeDecoder.object();
    for (auto it = tooLargeObject.begin(); it != tooLargeObject.end(); ++it) {
        const support::Decoder collection(it.value(), tooLargeDecoder.codingPath() + QStringList{it.key()});
        std::map<QString, SyncValue> values;
        const QJsonObject items = collection.object();
        for (auto item = items.begin(); item != items.end(); ++item)
            values.emplace(item.key(), requiredValue(collection, item.key()));
        state.tooLarge.emplace(it.key(), std::move(values));
    }
    if (auto skipped = decoder.optionalMember(QStringLiteral("skipped")))
        state.skipped = decodeTexts(*skipped);
    if (auto retry = decoder.optionalMember(QStringLiteral("retry"))) {
        try {
            state.retry = SyncRetry::decode(*retry);
        } catch (const support::DecodingError&) {
            state.retry.reset();
        }
    }
    return state;
}

} // namespace vl::sync
