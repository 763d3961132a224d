#include "capabilities/translation/recent_translations.h"

#include "foundation/product_paths.h"
#include "language/translation_languages.h"

#include <QDir>

namespace vl::support {

vl::translation::TranslationRecord Coding<vl::translation::TranslationRecord>::decode(const Decoder& d)
{
    vl::translation::TranslationRecord record;
    record.id = d.decode<QUuid>(QStringLiteral("id"));
    record.sourceText = d.decode<QString>(QStringLiteral("sourceText"));
    record.translatedText = d.decode<QString>(QStringLiteral("translatedText"));
    record.sourceLanguage = d.decode<QString>(QStringLiteral("sourceLanguage"));
    record.targetLanguage = d.decode<QString>(QStringLiteral("targetLanguage"));
    record.savedAt = d.decode<QDateTime>(QStringLiteral("savedAt"));
    return record;
}

QJsonValue Coding<vl::translation::TranslationRecord>::encode(const vl::translation::TranslationRecord& record)
{
    ObjectEncoder object;
    object.set(QStringLiteral("id"), record.id)
        .set(QStringLiteral("sourceText"), record.sourceText)
        .set(QStringLiteral("translatedText"), record.translatedText)
        .set(QStringLiteral("sourceLanguage"), record.sourceLanguage)
        .set(QStringLiteral("targetLanguage"), record.targetLanguage)
        .set(QStringLiteral("savedAt"), record.savedAt);
    return object.object();
}

} // namespace vl::support

namespace vl::translation {

using language::TranslationLanguages;

std::unique_ptr<RecentTranslations> RecentTranslations::standard()
{
    const foundation::ProductPaths paths = foundation::ProductPaths::current();
    return std::make_unique<RecentTranslations>(
        foundation::currentPath(foundation::VellumetFolderItem::recentTranslations, paths),
        QDir(paths.vellumetFolder).filePath(QStringLiteral("translations")));
}

RecentTranslations::RecentTranslations(const QString& path, const QString& copiesFolder,
                                       std::function<QDateTime()> now, QObject* parent)
    : QObject(parent), m_now(std::move(now))
{
    if (!m_now)
        m_now = [] { return QDateTime::currentDateTimeUtc(); };
    if (path.isEmpty())
        return;
    m_store = std::make_unique<RecentTranslationsFile>(foundation::JSONFileStoreConfiguration{
        .path = path, .name = QStringLiteral("recentTranslations"), .copiesFolder = copiesFolder});
    const foundation::JSONFileLoad<std::vector<TranslationRecord>> load = m_store->load();
    switch (load.kind) {
    case foundation::JSONFileLoadKind::loaded:
    case foundation::JSONFileLoadKind::copied:
    case foundation::JSONFileLoadKind::newer:
        m_records = load.value.value_or(std::vector<TranslationRecord>{});
        break;
    case foundation::JSONFileLoadKind::recovered:
    case foundation::JSONFileLoadKind::missing:
    case foundation::JSONFileLoadKind::unreadable:
        break;
    }
    // The file keeps what it holds until the next change.
    if (m_records.size() > size_t(limit))
        m_records.resize(limit);
}

RecentTranslations::~RecentTranslations() = default;

void RecentTranslations::setRecords(std::vector<TranslationRecord> records, bool always)
{
    if (!always && records == m_records)
        return;
    m_records = std::move(records);
    Q_EMIT recordsChanged();
}

TranslationRecord RecentTranslations::save(const QString& sourceText, const QString& translatedText,
                                           const QString& source, const QString& target)
{
    const QString from = TranslationLanguages::normalizedCode(source);
    const QString to = TranslationLanguages::normalizedCode(target);
    std::vector<TranslationRecord> records = m_records;
    std::optional<QUuid> id;
    for (auto it = records.begin(); it != records.end(); ++it) {
        if (it->sourceText == sourceText && it->sourceLanguage == from && it->targetLanguage == to) {
            id = it->id;
            records.erase(it);
            break;
        }
    }
    TranslationRecord record{id.value_or(QUuid::createUuid()), sourceText, translatedText, from, to, m_now()};
    records.insert(records.begin(), record);
    if (records.size() > size_t(limit))
        records.resize(limit);
    setRecords(std::move(records), true);
    persist();
    return record;
}

void RecentTranslations::remove(const QUuid& id)
{
    std::vector<TranslationRecord> records = m_records;
    const auto found = std::find_if(records.begin(), records.end(),
                                    [&id](const TranslationRecord& record) { return record.id == id; });
    if (found == records.end())
        return;
    records.erase(found);
    setRecords(std::move(records), true);
    persist();
}

void RecentTranslations::persist()
{
    if (!m_store || !m_store->isWritable())
        return;
    try {
        m_store->save(m_records);
    } catch (const std::exception&) {
        // The store logged it; the list keeps the change in memory.
    }
}

} // namespace vl::translation
