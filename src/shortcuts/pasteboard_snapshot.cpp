#include "shortcuts/pasteboard_snapshot.h"

#include <QStringList>

namespace vl::shortcuts {

bool PasteboardSnapshot::isImage(const QString& type)
{
    return type.startsWith(QLatin1String("image/"));
}

bool PasteboardSnapshot::isRestorable(const QString& type)
{
    static const QStringList kept{
        platform::pasteboardType::plainText,
        QStringLiteral("text/plain;charset=utf-8"),
        platform::pasteboardType::html,
        platform::pasteboardType::uriList,
        // File managers' own form of a copied or cut file list.
        QStringLiteral("x-special/gnome-copied-files"),
        QStringLiteral("application/x-kde-cutselection"),
        platform::pasteboardType::passwordManagerHint,
    };
    // The shared markers: concealed, transient, generated and the source application.
    return kept.contains(type) || isImage(type) || type.startsWith(QLatin1String("org.nspasteboard."));
}

PasteboardSnapshot PasteboardSnapshot::of(const std::optional<platform::PasteboardItem>& contents)
{
    if (!contents)
        return {};
    platform::PasteboardItem item;
    qint64 total = 0;
    bool hasImage = false;
    for (const platform::PasteboardItem::Representation& representation : contents->representations) {
        if (!isRestorable(representation.type))
            continue;
        if (isImage(representation.type)) {
            if (hasImage)
                continue;
        }
        const qint64 size = representation.data.size();
        if (size > maxBytesPerType || total + size > maxBytes)
            continue;
        hasImage = hasImage || isImage(representation.type);
        total += size;
        item.setData(representation.type, representation.data);
    }
    if (item.isEmpty())
        return {};
    return {std::move(item)};
}

PasteboardSnapshot PasteboardSnapshot::capture(const platform::Pasteboard& pasteboard)
{
    return of(pasteboard.boundedContents(maxBytesPerType));
}

void PasteboardSnapshot::restore(platform::Pasteboard& pasteboard) const
{
    if (item)
        pasteboard.write(*item);
    else
        pasteboard.clear();
}

} // namespace vl::shortcuts
