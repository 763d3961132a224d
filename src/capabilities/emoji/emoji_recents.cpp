#include "capabilities/emoji/emoji_recents.h"

#include "foundation/product_paths.h"

#include <QDir>

namespace vl::emoji {

std::unique_ptr<EmojiRecents> EmojiRecents::standard()
{
    const foundation::ProductPaths paths = foundation::ProductPaths::current();
    return std::make_unique<EmojiRecents>(foundation::currentPath(foundation::VellumetFolderItem::emojiRecents, paths),
                                          QDir(paths.vellumetFolder).filePath(QStringLiteral("emoji_picker")));
}

EmojiRecents::EmojiRecents(const QString& path, const QString& copiesFolder, QObject* parent) : QObject(parent)
{
    // Version 1, set aside when unreadable: the store's defaults.
    m_store = std::make_unique<EmojiRecentsFile>(foundation::JSONFileStoreConfiguration{
        .path = path, .name = QStringLiteral("emojiRecents"), .copiesFolder = copiesFolder});
    const foundation::JSONFileLoad<QStringList> load = m_store->load();
    switch (load.kind) {
    case foundation::JSONFileLoadKind::loaded:
    case foundation::JSONFileLoadKind::copied:
    case foundation::JSONFileLoadKind::newer:
        m_glyphs = load.value.value_or(QStringList());
        break;
    case foundation::JSONFileLoadKind::recovered:
    case foundation::JSONFileLoadKind::missing:
    case foundation::JSONFileLoadKind::unreadable:
        break;
    }
}

EmojiRecents::~EmojiRecents() = default;

void EmojiRecents::setGlyphs(const QStringList& glyphs)
{
    if (glyphs == m_glyphs)
        return;
    m_glyphs = glyphs;
    Q_EMIT glyphsChanged();
}

void EmojiRecents::record(const QString& glyph)
{
    QStringList list = m_glyphs;
    list.removeAll(glyph);
    list.prepend(glyph);
    if (list.size() > limit)
        list.resize(limit);
    setGlyphs(list);
    save();
}

void EmojiRecents::save()
{
    if (!m_store->isWritable())
        return;
    try {
        m_store->save(m_glyphs);
    } catch (const std::exception&) {
        // The store logged it; the list stays in memory.
    }
}

void EmojiRecents::forget()
{
    setGlyphs({});
    m_store->removeFile();
}

void EmojiRecents::clearIfWritable()
{
    if (!m_store->isWritable())
        return;
    setGlyphs({});
    m_store->removeFile();
}

} // namespace vl::emoji
