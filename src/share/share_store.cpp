#include "share/share_store.h"

#include "foundation/platform_error.h"
#include "foundation/product_paths.h"
#include "share/share_log.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace vl::share {

namespace {

std::vector<ShareRecord> usableRecords(std::optional<ShareStore::Records> list)
{
    std::vector<ShareRecord> records;
    if (!list)
        return records;
    for (ShareRecord& record : list->elements) {
        if (record.hasUsableID())
            records.push_back(std::move(record));
    }
    return records;
}

} // namespace

ShareStore::ShareStore(QString file, QString uploads, foundation::FileManager* fileManager, QObject* parent)
    : QObject(parent)
    , m_uploads(std::move(uploads))
{
    foundation::JSONFileStoreConfiguration configuration;
    configuration.path = file;
    configuration.name = QStringLiteral("shares");
    configuration.currentVersion = 1;
    configuration.copiesFolder = QFileInfo(file).absolutePath();
    configuration.recovery = foundation::JSONFileRecovery::setAside;
    configuration.outputFormatting = {false, false};
    configuration.fileManager = fileManager;
    m_store = std::make_unique<foundation::JSONFileStore<Records>>(configuration);
    m_records = usableRecords(m_store->load().value);
}

ShareStore::~ShareStore() = default;

std::unique_ptr<ShareStore> ShareStore::standard(const foundation::ProductPaths& paths)
{
    const QDir folder(paths.vellumetFolder + QStringLiteral("/screengrabs"));
    return std::make_unique<ShareStore>(folder.filePath(QStringLiteral("shares.json")),
                                        folder.filePath(QStringLiteral("share-uploads")));
}

void ShareStore::setRecords(std::vector<ShareRecord> records)
{
    if (records == m_records)
        return;
    m_records = std::move(records);
    Q_EMIT recordsChanged();
}

std::optional<ShareRecord> ShareStore::record(const QString& id) const
{
    const auto it = std::find_if(m_records.begin(), m_records.end(), [&id](const ShareRecord& r) { return r.id == id; });
    if (it == m_records.end())
        return std::nullopt;
    return *it;
}

void ShareStore::put(const ShareRecord& record, std::optional<QString> replacing)
{
    const QString key = replacing.value_or(record.id);
    // In place: a part's commit touches one record of a list that may hold a thousand.
    const auto it = std::find_if(m_records.begin(), m_records.end(), [&key](const ShareRecord& r) { return r.id == key; });
    bool changed = true;
    if (it != m_records.end()) {
        changed = !(*it == record);
        if (changed)
            *it = record;
    } else {
        m_records.insert(m_records.begin(), record);
    }
    if (changed)
        Q_EMIT recordsChanged();
    save();
}

void ShareStore::remove(const QString& id)
{
    std::vector<ShareRecord> records = m_records;
    records.erase(std::remove_if(records.begin(), records.end(), [&id](const ShareRecord& r) { return r.id == id; }),
                  records.end());
    setRecords(std::move(records));
    save();
}

void ShareStore::save()
{
    if (!m_store->isWritable())
        return;
    try {
        m_store->save(Records{m_records, 0});
    } catch (const std::exception& error) {
        shareLogLine(QStringLiteral("store failed save code=%1").arg(foundation::PlatformError::of(error).code));
    }
}

} // namespace vl::share
