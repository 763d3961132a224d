#pragma once

// The results recently opened from the Search tab (applications, files, folders), newest first, at
// most `limit`, kept in "recent-items.json" in the product folder's "quick_search" subfolder. The
// file is read once when the store is made; only local file addresses are taken from it. Main
// thread only.
#include "foundation/file_manager.h"
#include "foundation/json_file_store.h"
#include "quicksearch/items/quick_search_result.h"

#include <QDateTime>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vl::quicksearch {

struct RecentItem {
    QuickSearchResult result;
    QDateTime openedAt;

    const QUrl& id() const { return result.url; }
    friend bool operator==(const RecentItem&, const RecentItem&) = default;

    QJsonValue toJson() const;
    static RecentItem decode(const support::Decoder& decoder);
};

class RecentItemStore : public QObject {
    Q_OBJECT
public:
    using Now = std::function<QDateTime()>;

    // Loads the file before returning. A limit below 1 keeps one item.
    explicit RecentItemStore(std::optional<QString> storagePath = std::nullopt, qint64 limit = 10,
                             foundation::FileManager* fileManager = nullptr, Now now = {},
                             QObject* parent = nullptr);
    ~RecentItemStore() override;

    // "recent-items.json" in "quick_search" of the product folder.
    static QString defaultFilePath();

    const std::vector<RecentItem>& items() const { return m_items; }
    qint64 limit() const { return m_limit; }
    const QString& storagePath() const { return m_storagePath; }
    const foundation::JSONFileStore<std::vector<RecentItem>>& fileStore() const { return *m_store; }

    // Puts the result first with the time now, dropping an older entry of the same address.
    void record(const QuickSearchResult& result);
    // Forgets every entry of the result's address.
    void remove(const QuickSearchResult& result);
    // Forgets everything and deletes the file (and this store's leftovers).
    void clear();

Q_SIGNALS:
    void itemsChanged();

private:
    void load();
    void save();
    void setItems(std::vector<RecentItem> items);

    QString m_storagePath;
    qint64 m_limit;
    Now m_now;
    std::unique_ptr<foundation::JSONFileStore<std::vector<RecentItem>>> m_store;
    std::vector<RecentItem> m_items;
};

} // namespace vl::quicksearch
