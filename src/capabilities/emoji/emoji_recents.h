#pragma once

// The emoji the user picked most recently: at most 24 base glyphs, newest first, kept in
// "emoji-recent.json" of the product folder's "emoji_picker" folder. Never synchronised.
// Turning remembering off empties the list and deletes the file.
//
// Main thread only. Every file error is absorbed: the list keeps working in memory.
#include "foundation/json_file_store.h"

#include <QObject>
#include <QStringList>

#include <memory>
#include <optional>

namespace vl::emoji {

using EmojiRecentsFile = foundation::JSONFileStore<QStringList>;

class EmojiRecents final : public QObject {
    Q_OBJECT
public:
    static constexpr int limit = 24;

    // The standard file of the product folder (or the old place the launch move left it in).
    static std::unique_ptr<EmojiRecents> standard();
    // The file at `path`; `copiesFolder` empty: the file's own folder. Loads at once.
    explicit EmojiRecents(const QString& path, const QString& copiesFolder = {}, QObject* parent = nullptr);
    ~EmojiRecents() override;

    const QStringList& glyphs() const { return m_glyphs; }
    // Notifies only when the list differs; writes nothing.
    void setGlyphs(const QStringList& glyphs);

    // One use of a base glyph: moved to the front, the list cut to the limit, saved.
    void record(const QString& glyph);
    // Writes the list when the store may write.
    void save();
    // The user turned remembering off: the list, the file and its leftovers go.
    void forget();
    // Remembering was found off: the list and the file go, but only when the store may write.
    void clearIfWritable();

    std::optional<bool> remembered() const { return m_remembered; }
    void setRemembered(std::optional<bool> remembered) { m_remembered = remembered; }

    const EmojiRecentsFile& file() const { return *m_store; }

Q_SIGNALS:
    void glyphsChanged();

private:
    std::unique_ptr<EmojiRecentsFile> m_store;
    QStringList m_glyphs;
    std::optional<bool> m_remembered;
};

} // namespace vl::emoji
