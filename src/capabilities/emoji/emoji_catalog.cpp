#include "capabilities/emoji/emoji_catalog.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

#include <cmath>

namespace vl::emoji {

namespace {

[[noreturn]] void malformed()
{
    throw EmojiCatalog::Malformed();
}

QStringList strings(const QJsonValue& value)
{
    if (!value.isArray())
        malformed();
    QStringList list;
    for (const QJsonValue& element : value.toArray()) {
        if (!element.isString())
            malformed();
        list.append(element.toString());
    }
    return list;
}

QString string(const QJsonValue& value)
{
    if (!value.isString())
        malformed();
    return value.toString();
}

} // namespace

QString Emoji::glyphWithTone(int toneIndex) const
{
    if (toneIndex >= 1 && toneIndex <= 5 && tones.size() == 5)
        return tones[toneIndex - 1];
    return glyph;
}

Emoji EmojiCatalog::decodeEntry(const QJsonArray& entry, const QStringList& groups)
{
    if (entry.size() != 6 && entry.size() != 7)
        malformed();
    Emoji emoji;
    emoji.glyph = string(entry[0]);
    emoji.name = string(entry[1]);
    emoji.keywords = strings(entry[2]);
    emoji.aliases = strings(entry[3]);
    if (emoji.aliases.isEmpty())
        malformed();
    // An integer number: JSON has only doubles, so a fraction or a value out of range is refused.
    const QJsonValue group = entry[4];
    if (!group.isDouble())
        malformed();
    const double number = group.toDouble();
    if (std::floor(number) != number || number < 0 || number >= double(groups.size()))
        malformed();
    emoji.group = int(number);
    emoji.version = string(entry[5]);
    if (entry.size() == 7) {
        emoji.tones = strings(entry[6]);
        if (emoji.tones.size() != 5)
            malformed();
    }
    return emoji;
}

EmojiCatalog EmojiCatalog::decode(const QByteArray& data)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError)
        throw ParseError(error.errorString());
    if (!document.isObject())
        malformed();
    const QJsonObject root = document.object();
    EmojiCatalog catalog;
    if (!root.contains(QStringLiteral("groups")))
        malformed();
    catalog.groups = strings(root.value(QStringLiteral("groups")));
    const QJsonValue entries = root.value(QStringLiteral("emoji"));
    if (!entries.isArray())
        malformed();
    for (const QJsonValue& entry : entries.toArray()) {
        if (!entry.isArray())
            malformed();
    }
    const QJsonValue sources = root.value(QStringLiteral("sources"));
    if (!sources.isObject())
        malformed();
    const QJsonObject sourceObject = sources.toObject();
    for (auto it = sourceObject.begin(); it != sourceObject.end(); ++it)
        catalog.sources.insert(it.key(), string(it.value()));
    const QJsonArray list = entries.toArray();
    catalog.emoji.reserve(std::size_t(list.size()));
    for (const QJsonValue& entry : list)
        catalog.emoji.push_back(decodeEntry(entry.toArray(), catalog.groups));
    return catalog;
}

} // namespace vl::emoji
