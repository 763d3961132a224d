#include "platform/pasteboard/pasteboard_item.h"

namespace vl::platform {

PasteboardItem PasteboardItem::text(const QString& text)
{
    PasteboardItem item;
    item.setData(pasteboardType::plainText, text.toUtf8());
    return item;
}

PasteboardItem PasteboardItem::concealedText(const QString& text)
{
    PasteboardItem item = PasteboardItem::text(text);
    item.setData(pasteboardType::concealed, QByteArray());
    item.setData(pasteboardType::passwordManagerHint, pasteboardType::passwordManagerHintSecret);
    return item;
}

void PasteboardItem::setData(const QString& type, const QByteArray& data)
{
    for (Representation& representation : representations) {
        if (representation.type == type) {
            representation.data = data;
            return;
        }
    }
    representations.push_back({type, data});
}

std::optional<QByteArray> PasteboardItem::data(const QString& type) const
{
    for (const Representation& representation : representations) {
        if (representation.type == type)
            return representation.data;
    }
    return std::nullopt;
}

QStringList PasteboardItem::types() const
{
    QStringList types;
    for (const Representation& representation : representations)
        types.append(representation.type);
    return types;
}

std::optional<QString> PasteboardItem::string() const
{
    if (const auto bytes = data(pasteboardType::plainText))
        return QString::fromUtf8(*bytes);
    return std::nullopt;
}

bool PasteboardItem::isConcealed() const
{
    return hasType(pasteboardType::concealed)
        || data(pasteboardType::passwordManagerHint) == pasteboardType::passwordManagerHintSecret;
}

} // namespace vl::platform
