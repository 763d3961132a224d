#include "quicksearch/stores/recent_item_store.h"

#include "foundation/product_paths.h"

#include <QSet>

namespace vl::quicksearch {

QJsonValue RecentItem::toJson() const
{
    return support::ObjectEncoder().set(QStringLiteral("result"), result).set(QStringLiteral("openedAt"), openedAt);
}

RecentItem RecentItem::decode(const support::Decoder& decoder)
{
    return {decoder.decode<QuickSearchResult>(QStringLiteral("result")),
            decoder.decode<QDateTime>(QStringLiteral("openedAt"))};
}

RecentItemStore::RecentItemStore(std::optional<QString> storagePath, qint64 limit,
                                 foundation::FileManager* fileManager, Now now, QObject* parent)
    : QObject(parent)
    , m_storagePath(storagePath.value_or(defaultFilePath()))
    , m_limit(std::max<qint64>(limit, 1))
    , m_now(now ? std::move(now) : Now([] { return QDateTime::currentDateTimeUtc(); }))
{
    // Version 1, set aside when unreadable, copies beside the file: the store's defaults.
    m_store = std::make_unique<foundation::JSONFileStore<std::vector<RecentItem>>>(foundation::JSONFileStoreConfiguration{
        .path = m_storagePath, .name = QStringLiteral("recentItems"), .fileManager = fileManager});
    load();
}

RecentItemStore::~RecentItemStore() = default;

QString RecentItemStore::defaultFilePath()
{
    foundation::ProductPaths paths = foundation::ProductPaths::current();
    paths.leftInOldPlace.clear();
    return foundation::newPath(foundation::VellumetFolderItem::recentItems, paths);
}

void RecentItemStore::load()
{
    const auto outcome = m_store->load();
    std::vector<RecentItem> kept;
    QSet<QUrl> seen;
    for (const RecentItem& item : outcome.value.value_or(std::vector<RecentItem>{})) {
        // The file is outside input: only local files may come back as something to open.
        if (!item.result.url.isLocalFile() || seen.contains(item.result.url))
            continue;
        seen.insert(item.result.url);
        kept.push_back(item);
        if (qint64(kept.size()) == m_limit)
            break;
    }
    setItems(std::move(kept));
}

void RecentItemStore::setItems(std::vector<RecentItem> items)
{
    if (items == m_items)
        return;
    m_items = std::move(items);
    Q_EMIT itemsChanged();
}

void RecentItemStore::record(const QuickSearchResult& result)
{
    std::vector<RecentItem> items;
    items.reserve(m_items.size() + 1);
    items.push_back(RecentItem{result, m_now()});
    for (const auto& item : m_items) {
        if (item.result.url != result.url)
            items.push_back(item);
    }
    while (qint64(items.size()) > m_limit)
        items.pop_back();
    setItems(std::move(items));
    save();
}

void RecentItemStore::remove(const QuickSearchResult& result)
{
    std::vector<RecentItem> items;
    for (const auto& item : m_items) {
        if (item.result.url != result.url)
            items.push_back(item);
    }
    setItems(std::move(items));
    save();
}

void RecentItemStore::clear()
{
    setItems({});
    // Removes the leftovers and the file; success makes the store writable again.
    m_store->removeFile();
}

void RecentItemStore::save()
{
    if (!m_store->isWritable())
        return;
    try {
        m_store->save(m_items);
    } catch (const std::exception&) {
        // Logged by the file store; the list stays in memory.
    }
}

} // namespace vl::quicksearch
