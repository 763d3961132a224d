#pragma once

// How often and how recently each application and command was opened from Quick Search, kept in
// "application-usage.json" in the product folder's "quick_search" subfolder. The file is read once
// when the store is made; every recorded opening rewrites it whole. Main thread only.
#include "foundation/file_manager.h"
#include "foundation/json_file_store.h"
#include "support/coding.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace vl::quicksearch {

struct ApplicationUsageRecord {
    qint64 launchCount = 0;
    QDateTime lastOpenedAt;

    friend bool operator==(const ApplicationUsageRecord&, const ApplicationUsageRecord&) = default;

    QJsonValue toJson() const;
    static ApplicationUsageRecord decode(const support::Decoder& decoder);
};

using ApplicationUsageRecords = std::map<QString, ApplicationUsageRecord>;

class ApplicationUsageStore {
public:
    using Now = std::function<QDateTime()>;

    static constexpr qint64 launchBonus = 1500;
    static constexpr qint64 countedLaunches = 20;

    // Loads the file before returning. No path: the default file. No clock: the system's.
    explicit ApplicationUsageStore(std::optional<QString> storagePath = std::nullopt,
                                   foundation::FileManager* fileManager = nullptr, Now now = {});

    // "application-usage.json" in "quick_search" of the product folder.
    static QString defaultFilePath();

    const ApplicationUsageRecords& records() const { return m_records; }
    const QString& storagePath() const { return m_storagePath; }
    QDateTime now() const { return m_now(); }
    const foundation::JSONFileStore<ApplicationUsageRecords>& fileStore() const { return *m_store; }

    // Counts one opening of the key and writes the file when it may be written.
    void recordOpen(const QString& key);
    // min(count, 20) × 1500 plus a bonus by age: 1000 below a day (or a date after now), 600 below
    // a week, 250 below thirty days, else 0. No record: 0.
    qint64 usageScore(const std::optional<ApplicationUsageRecord>& record) const;
    static qint64 recencyBonus(double ageSeconds);

    // Moves the usage under one key to another in the given file, merging with what the new key
    // already has (counts added, the later date kept). Works on the bare object and on the
    // enveloped form of version 1, and writes the file back in the form it had. Read and decode
    // failures leave the file alone silently; encode and write failures are logged
    // ("usage-move"). Never throws.
    static void moveRecord(const QString& oldKey, const QString& newKey, const QString& filePath);

private:
    void load();

    QString m_storagePath;
    Now m_now;
    std::unique_ptr<foundation::JSONFileStore<ApplicationUsageRecords>> m_store;
    ApplicationUsageRecords m_records;
};

} // namespace vl::quicksearch
