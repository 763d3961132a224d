#include "capabilities/snippets/sync/synced_snippet.h"

#include "core/internet_dates.h"
#include "support/coding.h"

#include <QCryptographicHash>

#include <cmath>

namespace vl::snippets {

using sync::SyncValue;

namespace {

const QStringList& knownKeys()
{
    static const QStringList keys = {QStringLiteral("name"),      QStringLiteral("text"),      QStringLiteral("keyword"),
                                     QStringLiteral("sensitive"), QStringLiteral("createdAt"), QStringLiteral("updatedAt"),
                                     QStringLiteral("lastUsedAt"), QStringLiteral("lostKeyword")};
    return keys;
}

SyncValue optionalText(const std::optional<QString>& text) { return text ? SyncValue::string(*text) : SyncValue(); }

qint64 roundedMilliseconds(double seconds)
{
    return qint64(std::round(seconds * 1000.0));
}

QDateTime fromMilliseconds(qint64 milliseconds) { return QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC); }

} // namespace

std::optional<QUuid> SyncedSnippet::snippetID(const QString& recordID)
{
    const QUuid id = QUuid::fromString(recordID);
    if (id.isNull() || id.toString(QUuid::WithoutBraces).toLower() != recordID)
        return std::nullopt;
    return id;
}

QString SyncedSnippet::recordID(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toLower(); }

QString SyncedSnippet::dateText(const QDateTime& date)
{
    // Milliseconds since 1970, halves away from zero; whole seconds rounded down.
    const qint64 milliseconds = roundedMilliseconds(double(date.toMSecsSinceEpoch()) / 1000.0);
    const qint64 seconds = milliseconds >= 0 ? milliseconds / 1000 : -((-milliseconds + 999) / 1000);
    const QDateTime whole = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
    return whole.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + u'.' +
           QStringLiteral("%1").arg(milliseconds - seconds * 1000, 3, 10, QChar(u'0')) + u'Z';
}

std::optional<QDateTime> SyncedSnippet::date(const SyncValue& value)
{
    const auto text = value.asString();
    if (!text)
        return std::nullopt;
    const auto parsed = core::InternetDates::parse(*text);
    if (!parsed)
        return std::nullopt;
    return fromMilliseconds(parsed->toMSecsSinceEpoch());
}

SyncValue::Object SyncedSnippet::fields(const Snippet& snippet, const QString& text)
{
    SyncValue::Object object{
        {QStringLiteral("name"), SyncValue::string(snippet.name)},
        {QStringLiteral("keyword"), optionalText(snippet.keyword)},
        {QStringLiteral("text"), SyncValue::string(text)},
        {QStringLiteral("sensitive"), SyncValue::boolean(snippet.isSensitive)},
        {QStringLiteral("createdAt"), SyncValue::string(dateText(snippet.createdAt))},
        {QStringLiteral("updatedAt"), SyncValue::string(dateText(snippet.updatedAt))},
    };
    if (snippet.lostKeyword)
        object.emplace(QStringLiteral("lostKeyword"), SyncValue::string(*snippet.lostKeyword));
    return object;
}

SyncValue SyncedSnippet::value(const Snippet& snippet, const QString& fullText)
{
    SyncValue::Object object;
    for (const auto& [key, later] : snippet.laterFields)
        if (!knownKeys().contains(key))
            object.insert_or_assign(key, SyncValue::fromJson(later.isUndefined() ? QJsonValue(QJsonValue::Null) : later));
    for (auto& [key, member] : fields(snippet, fullText))
        object.insert_or_assign(key, member);
    object.insert_or_assign(QStringLiteral("lastUsedAt"),
                            snippet.lastUsedAt ? SyncValue::string(dateText(*snippet.lastUsedAt)) : SyncValue());
    return SyncValue::object(std::move(object));
}

SyncValue SyncedSnippet::signature(const Snippet& snippet)
{
    const SyncValue own = SyncValue::object(fields(snippet, snippet.isSensitive ? QString() : snippet.text));
    QByteArray bytes;
    try {
        bytes = support::toJsonBytes(own.toJson()); // sorted keys
    } catch (const support::EncodingError&) {
    }
    const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).left(16);
    return SyncValue::object({
        {QStringLiteral("edit"), SyncValue::string(QString::fromLatin1(digest.toHex()))},
        {QStringLiteral("keyword"), optionalText(snippet.keyword)},
        {QStringLiteral("used"), snippet.lastUsedAt ? SyncValue::string(dateText(*snippet.lastUsedAt)) : SyncValue()},
    });
}

std::optional<SyncedSnippet> SyncedSnippet::read(const QUuid& id, const SyncValue& content)
{
    const SyncValue::Object* object = content.asObject();
    if (!object || object->empty())
        return std::nullopt;
    const auto member = [object](const char* key) -> const SyncValue* {
        auto it = object->find(QString::fromLatin1(key));
        return it == object->end() ? nullptr : &it->second;
    };
    const SyncValue* name = member("name");
    const SyncValue* text = member("text");
    if (!name || !name->asString() || !text || !text->asString())
        return std::nullopt;
    Snippet snippet;
    snippet.id = id;
    snippet.name = *name->asString();
    if (const SyncValue* keyword = member("keyword"))
        snippet.keyword = keyword->asString();
    const SyncValue* sensitive = member("sensitive");
    snippet.isSensitive = sensitive && sensitive->asBool() == true;
    const SyncValue* created = member("createdAt");
    snippet.createdAt = (created ? date(*created) : std::nullopt).value_or(snippetReferenceDate());
    const SyncValue* updated = member("updatedAt");
    snippet.updatedAt = (updated ? date(*updated) : std::nullopt).value_or(snippet.createdAt);
    if (const SyncValue* used = member("lastUsedAt"))
        snippet.lastUsedAt = date(*used);
    if (const SyncValue* lost = member("lostKeyword"))
        snippet.lostKeyword = lost->asString();
    for (const auto& [key, later] : *object)
        if (!knownKeys().contains(key))
            snippet.laterFields.emplace(key, later.toJson());
    const QString fullText = *text->asString();
    snippet.text = snippet.isSensitive ? QString() : fullText;
    return SyncedSnippet{std::move(snippet), fullText};
}

} // namespace vl::snippets
