#pragma once

// The share links of this computer, newest first, kept in "shares.json" of the ScreenGrabs data
// folder. Main thread. A file from a later build is shown but never written; a file that cannot be
// read leaves an empty list that is not written either.
#include "foundation/json_file_store.h"
#include "share/share_record.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace vl::foundation {
struct ProductPaths;
}

namespace vl::share {

class ShareStore final : public QObject {
    Q_OBJECT
public:
    using Records = foundation::LenientList<ShareRecord>;

    // Loads the file at once; never fails.
    ShareStore(QString file, QString uploads, foundation::FileManager* fileManager = nullptr, QObject* parent = nullptr);
    ~ShareStore() override;

    // "<product folder>/screengrabs/shares.json" and "<product folder>/screengrabs/share-uploads".
    static std::unique_ptr<ShareStore> standard(const foundation::ProductPaths& paths);

    const std::vector<ShareRecord>& records() const { return m_records; }
    // Notifies only a real change; callers save afterwards.
    void setRecords(std::vector<ShareRecord> records);
    const QString& uploads() const { return m_uploads; }
    const QString& file() const { return m_store->path(); }
    bool isWritable() const { return m_store->isWritable(); }
    bool holdsALaterBuildsFile() const { return m_store->holdsALaterBuildsFile(); }

    std::optional<ShareRecord> record(const QString& id) const;
    // Replaces the record with `replacing` (else its own id) in place, or puts it first; saves.
    void put(const ShareRecord& record, std::optional<QString> replacing = std::nullopt);
    // Drops every record with the id; saves even when none matched.
    void remove(const QString& id);
    // Writes the list unless the file is not this build's to write; a failed write is logged.
    void save();

Q_SIGNALS:
    void recordsChanged();

private:
    std::unique_ptr<foundation::JSONFileStore<Records>> m_store;
    std::vector<ShareRecord> m_records;
    QString m_uploads;
};

} // namespace vl::share
