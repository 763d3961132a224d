#pragma once

// The translations the user saved from the Translate tab, newest first, at most 50, in
// "recent-translations.json" of the product folder's "translations" folder. Saving the same text
// between the same two languages again moves its record to the front with the new translation
// and time, keeping its id.
//
// Main thread only. No operation reports an error: the store logs failed writes and the list
// keeps its changes in memory; a later build's file is listed but never overwritten.
#include "foundation/json_file_store.h"
#include "support/clock.h"

#include <QDateTime>
#include <QObject>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vl::translation {

struct TranslationRecord {
    QUuid id;
    QString sourceText;
    QString translatedText;
    QString sourceLanguage;
    QString targetLanguage;
    QDateTime savedAt;

    friend bool operator==(const TranslationRecord&, const TranslationRecord&) = default;
};

using RecentTranslationsFile = foundation::JSONFileStore<std::vector<TranslationRecord>>;

class RecentTranslations final : public QObject {
    Q_OBJECT
public:
    static constexpr int limit = 50;

    // The standard list of the product folder (or the old place the launch move left it in).
    static std::unique_ptr<RecentTranslations> standard();
    // A list kept in memory only (an empty path) or in the file at `path`, loaded at once.
    explicit RecentTranslations(const QString& path = {}, const QString& copiesFolder = {},
                                std::function<QDateTime()> now = {}, QObject* parent = nullptr);
    ~RecentTranslations() override;

    const std::vector<TranslationRecord>& records() const { return m_records; }
    const RecentTranslationsFile* file() const { return m_store.get(); }

    TranslationRecord save(const QString& sourceText, const QString& translatedText, const QString& source,
                           const QString& target);
    void remove(const QUuid& id);

Q_SIGNALS:
    void recordsChanged();

private:
    void setRecords(std::vector<TranslationRecord> records, bool always);
    void persist();

    std::unique_ptr<RecentTranslationsFile> m_store;
    std::function<QDateTime()> m_now;
    std::vector<TranslationRecord> m_records;
};

} // namespace vl::translation

namespace vl::support {
template <>
struct Coding<vl::translation::TranslationRecord> {
    static vl::translation::TranslationRecord decode(const Decoder& d);
    static QJsonValue encode(const vl::translation::TranslationRecord& record);
};
} // namespace vl::support
