#include "capabilities/snippets/model/snippet.h"

#include "support/coding.h"

#include <QJsonObject>

namespace vl::snippets {

QDateTime snippetReferenceDate()
{
    return support::fromReferenceSeconds(0);
}

QString trimmedText(const QString& text)
{
    // QChar::isSpace is exactly the separators, U+0009 to U+000D and U+0085.
    return text.trimmed();
}

QJsonValue Snippet::toJson() const
{
    support::ObjectEncoder encoder;
    encoder.setValue(QStringLiteral("id"), support::encodeUuid(id));
    encoder.set(QStringLiteral("name"), name);
    if (!isSensitive)
        encoder.set(QStringLiteral("text"), text);
    if (keyword)
        encoder.set(QStringLiteral("keyword"), *keyword);
    encoder.set(QStringLiteral("isSensitive"), isSensitive);
    encoder.setValue(QStringLiteral("createdAt"), support::encodeDate(createdAt));
    encoder.setValue(QStringLiteral("updatedAt"), support::encodeDate(updatedAt));
    if (lastUsedAt)
        encoder.setValue(QStringLiteral("lastUsedAt"), support::encodeDate(*lastUsedAt));
    if (lostKeyword)
        encoder.set(QStringLiteral("lostKeyword"), *lostKeyword);
    if (!laterFields.empty()) {
        QJsonObject fields;
        for (const auto& [key, value] : laterFields)
            fields.insert(key, value);
        encoder.setValue(QStringLiteral("laterFields"), QJsonValue(fields));
    }
    return encoder;
}

Snippet Snippet::decode(const support::Decoder& decoder)
{
    Snippet snippet;
    snippet.id = decoder.member(QStringLiteral("id")).uuid();
    snippet.name = decoder.member(QStringLiteral("name")).string();
    if (auto sensitive = decoder.optionalMember(QStringLiteral("isSensitive")))
        snippet.isSensitive = sensitive->boolean();
    // A sensitive snippet's element is never trusted for its text, whatever the file holds.
    if (!snippet.isSensitive) {
        if (auto text = decoder.optionalMember(QStringLiteral("text")))
            snippet.text = text->string();
    }
    if (auto keyword = decoder.optionalMember(QStringLiteral("keyword")))
        snippet.keyword = keyword->string();
    snippet.createdAt = snippetReferenceDate();
    if (auto created = decoder.optionalMember(QStringLiteral("createdAt")))
        snippet.createdAt = created->date();
    snippet.updatedAt = snippet.createdAt;
    if (auto updated = decoder.optionalMember(QStringLiteral("updatedAt")))
        snippet.updatedAt = updated->date();
    if (auto used = decoder.optionalMember(QStringLiteral("lastUsedAt")))
        snippet.lastUsedAt = used->date();
    if (auto lost = decoder.optionalMember(QStringLiteral("lostKeyword")))
        snippet.lostKeyword = lost->string();
    // Fields of later builds are a courtesy: a damaged map costs the map, never the snippet.
    if (auto fields = decoder.optionalMember(QStringLiteral("laterFields")); fields && fields->value().isObject()) {
        const QJsonObject object = fields->value().toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            snippet.laterFields.emplace(it.key(), it.value());
    }
    return snippet;
}

} // namespace vl::snippets
