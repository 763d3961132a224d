#include "capabilities/screengrabs/history/screenshot_index.h"

#include "capabilities/screengrabs/history/screengrab_files.h"
#include "core/image_file.h"
#include "foundation/file_manager.h"
#include "foundation/product_paths.h"
#include "support/clock.h"
#include "support/log.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace vl::screengrabs {

namespace {

const support::Log& screenshotIndexHistoryLog()
{
    static const support::Log log(QStringLiteral("screengrabs-history"));
    return log;
}

// Why a picture was not taken into the history, for the log: the watcher lists every picture the
// image readers know, and the history keeps the five kinds of images alone, each up to its size.
QString screenshotIndexLeftOutReason(const QString& path)
{
    if (!core::ImageFile::Kind::forPath(path))
        return QStringLiteral("kind");
    const QFileInfo info(path);
    if (info.isFile() && info.size() > core::ImageFile::maximumByteCount)
        return QStringLiteral("size");
    return QStringLiteral("unreadable");
}

QString screenshotIndexBoolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

QString toString(ScreenshotIndexMigration::Stage stage)
{
    switch (stage) {
    case ScreenshotIndexMigration::Stage::take:
        return QStringLiteral("take");
    case ScreenshotIndexMigration::Stage::adopt:
        return QStringLiteral("adopt");
    case ScreenshotIndexMigration::Stage::save:
        return QStringLiteral("save");
    case ScreenshotIndexMigration::Stage::drop:
        return QStringLiteral("drop");
    }
    return {};
}

ScreenshotIndex::ScreenshotIndex(Environment environment, QObject* parent)
    : QObject(parent)
    , m_environment(std::move(environment))
    , m_fileManager(m_environment.fileManager ? m_environment.fileManager : &foundation::FileManager::standard())
{
    m_folder = QDir::cleanPath(m_environment.folder.value_or(foundation::ProductPaths::current().vellumetFolder +
                                                             QStringLiteral("/screengrabs/screenshots")));
    m_indexPath = m_environment.indexPath.value_or(QFileInfo(m_folder).path() + QStringLiteral("/screenshots.json"));
    foundation::JSONFileStoreConfiguration configuration;
    configuration.path = m_indexPath;
    configuration.name = QStringLiteral("screenshotsIndex");
    configuration.currentVersion = 1;
    configuration.recovery = foundation::JSONFileRecovery::setAside;
    configuration.fileManager = m_fileManager;
    configuration.clock = m_environment.clock;
    m_store = std::make_unique<ScreenshotIndexFile>(configuration);
    const auto outcome = m_store->load();
    if (outcome.value) {
        for (const ScreenshotIndexEntry& entry : outcome.value->elements)
            m_screenshots.push_back(indexed(entry));
    }
    m_deferredSaves = std::make_unique<foundation::DeferredSaves>([this]() -> foundation::DeferredSaves::Write {
        foundation::LenientList<ScreenshotIndexEntry> list;
        list.elements.reserve(m_screenshots.size());
        for (const IndexedScreenshot& item : m_screenshots)
            list.elements.push_back(item.entry);
        return [store = m_store.get(), list = std::move(list)] {
            try {
                store->save(list);
            } catch (const std::exception&) {
                // Logged by the store; the entries stay in memory and reach the file with the
                // next save.
            }
        };
    });
}

ScreenshotIndex::~ScreenshotIndex()
{
    m_deferredSaves.reset();
}

void ScreenshotIndex::flushSaves()
{
    m_deferredSaves->flush();
}

QDateTime ScreenshotIndex::now() const
{
    return m_environment.clock ? m_environment.clock->now() : QDateTime::currentDateTimeUtc();
}

IndexedScreenshot ScreenshotIndex::indexed(ScreenshotIndexEntry entry) const
{
    QString path = m_folder + u'/' + entry.file;
    return {std::move(entry), std::move(path)};
}

void ScreenshotIndex::setScreenshots(std::vector<IndexedScreenshot> list)
{
    if (list == m_screenshots)
        return;
    m_screenshots = std::move(list);
    Q_EMIT screenshotsChanged();
}

std::optional<ScreenshotIndex::ImageDetails> ScreenshotIndex::imageDetails(const QString& path)
{
    const auto image = core::ImageFile::load(path);
    if (!image)
        return std::nullopt;
    const QByteArray digest = QCryptographicHash::hash(image->data, QCryptographicHash::Sha256);
    return ImageDetails{image->kind.pasteboardType, core::ImageFile::fingerprint(digest)};
}

std::optional<IndexedScreenshot> ScreenshotIndex::screenshotNamed(const QString& path) const
{
    if (!ScreengrabFiles::isInside(path, m_folder))
        return std::nullopt;
    const QString name = QFileInfo(path).fileName();
    for (const IndexedScreenshot& item : m_screenshots) {
        if (item.entry.file == name)
            return item;
    }
    return std::nullopt;
}

std::optional<IndexedScreenshot> ScreenshotIndex::screenshotForFile(const QString& path) const
{
    if (auto named = screenshotNamed(path))
        return named;
    const auto details = imageDetails(path);
    if (!details)
        return std::nullopt;
    for (const IndexedScreenshot& item : m_screenshots) {
        if (item.entry.fingerprint && *item.entry.fingerprint == details->fingerprint)
            return item;
    }
    return std::nullopt;
}

bool ScreenshotIndex::isScreenshot(const QString& path) const
{
    return screenshotNamed(path).has_value();
}

core::ScreenshotRecord ScreenshotIndex::record(const IndexedScreenshot& item)
{
    return {item.entry.id,          QUrl::fromLocalFile(item.path), item.entry.capturedAt,
            item.entry.pasteboardType, item.entry.fingerprint,      item.entry.sourceAppName};
}

std::optional<core::ScreenshotRecord> ScreenshotIndex::screenshotRecord(const QString& fingerprint) const
{
    for (const IndexedScreenshot& item : m_screenshots) {
        if (item.entry.fingerprint && *item.entry.fingerprint == fingerprint)
            return record(item);
    }
    return std::nullopt;
}

std::optional<QString> ScreenshotIndex::placeFile(const QString& path)
{
    const QFileInfo info(path);
    if (ScreengrabFiles::isInside(path, m_folder))
        return m_folder + u'/' + info.fileName();
    const QString stem = info.suffix().isEmpty() ? info.fileName() : info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    if (m_fileManager->createFolderWithIntermediates(m_folder) != 0)
        return std::nullopt;
    for (int n = 1; n <= 1000; ++n) {
        const QString name = n == 1 ? QString(stem + suffix) : QString(stem + u' ' + QString::number(n) + suffix);
        const QString destination = m_folder + u'/' + name;
        const auto result = ScreengrabFiles::copy(path, destination, *m_fileManager);
        switch (result.kind) {
        case ScreengrabFilesResult::Kind::copied:
            return destination;
        case ScreengrabFilesResult::Kind::failed:
            return std::nullopt;
        case ScreengrabFilesResult::Kind::exists:
            if (ScreengrabFiles::contentsEqual(destination, path))
                return destination;
            break;
        }
    }
    return std::nullopt;
}

std::optional<IndexedScreenshot> ScreenshotIndex::add(const QString& path)
{
    if (!isWritable())
        return std::nullopt;
    const auto details = imageDetails(path);
    if (!details) {
        screenshotIndexHistoryLog().notice(QStringLiteral("screenshot left out reason=%1 extension=%2 file=%3")
                                               .arg(screenshotIndexLeftOutReason(path),
                                                    support::publicValue(QFileInfo(path).suffix().toLower()),
                                                    support::privateValue(QFileInfo(path).fileName())));
        return std::nullopt;
    }
    if (isScreenshot(path))
        return std::nullopt;
    const auto placed = placeFile(path);
    if (!placed || isScreenshot(*placed))
        return std::nullopt;
    ScreenshotIndexEntry entry;
    entry.id = QUuid::createUuid();
    entry.file = QFileInfo(*placed).fileName();
    entry.capturedAt = now();
    entry.pasteboardType = details->pasteboardType;
    entry.fingerprint = details->fingerprint;
    const IndexedScreenshot item = indexed(entry);
    // Moved over rather than copied: an index of thousands takes each new one as quickly.
    std::vector<IndexedScreenshot> list;
    list.reserve(m_screenshots.size() + 1);
    list.push_back(item);
    list.insert(list.end(), std::make_move_iterator(m_screenshots.begin()), std::make_move_iterator(m_screenshots.end()));
    m_screenshots.clear();
    setScreenshots(std::move(list));
    // Thousands may come one after the other: the whole index is written once for all that came
    // within a moment, and not on this thread.
    m_deferredSaves->request();
    return item;
}

void ScreenshotIndex::updateScreenshots(const IndexedScreenshot& item)
{
    auto list = m_screenshots;
    const auto at = std::find_if(list.begin(), list.end(), [&](const IndexedScreenshot& other) {
        return other.entry.capturedAt < item.entry.capturedAt;
    });
    list.insert(at, item);
    setScreenshots(std::move(list));
}

void ScreenshotIndex::save()
{
    // This write holds every entry: no earlier one may land after it.
    m_deferredSaves->settle();
    foundation::LenientList<ScreenshotIndexEntry> list;
    for (const IndexedScreenshot& item : m_screenshots)
        list.elements.push_back(item.entry);
    m_store->save(list);
}

std::vector<IndexedScreenshot> ScreenshotIndex::trashFiles(const std::vector<IndexedScreenshot>& remembered,
                                                           const std::vector<IndexedScreenshot>& items)
{
    std::vector<IndexedScreenshot> failures;
    for (const IndexedScreenshot& item : items) {
        if (!ScreengrabFiles::entryExists(item.path))
            continue;
        try {
            m_environment.trash.send(item.path, foundation::OwnTrashPlacement::inAFolderOfItsOwn);
        } catch (const std::exception&) {
            failures.push_back(item);
        }
    }
    if (failures.empty())
        return failures;
    std::vector<IndexedScreenshot> list;
    for (const IndexedScreenshot& element : remembered) {
        const bool asked = std::any_of(items.begin(), items.end(),
                                       [&](const IndexedScreenshot& item) { return item.entry.id == element.entry.id; });
        const bool failed = std::any_of(failures.begin(), failures.end(),
                                        [&](const IndexedScreenshot& item) { return item.entry.id == element.entry.id; });
        if (!asked || failed)
            list.push_back(element);
    }
    setScreenshots(std::move(list));
    try {
        save();
    } catch (const std::exception&) {
    }
    return failures;
}

namespace {

std::vector<IndexedScreenshot> screenshotIndexWithout(const std::vector<IndexedScreenshot>& list,
                                                      const std::vector<IndexedScreenshot>& items)
{
    std::vector<IndexedScreenshot> kept;
    for (const IndexedScreenshot& element : list) {
        if (std::none_of(items.begin(), items.end(),
                         [&](const IndexedScreenshot& item) { return item.entry.id == element.entry.id; }))
            kept.push_back(element);
    }
    return kept;
}

} // namespace

std::vector<IndexedScreenshot> ScreenshotIndex::moveToTrash(const std::vector<IndexedScreenshot>& items)
{
    const auto remembered = m_screenshots;
    if (!isWritable())
        return items;
    setScreenshots(screenshotIndexWithout(remembered, items));
    try {
        save();
    } catch (const std::exception&) {
        setScreenshots(remembered);
        return items;
    }
    return trashFiles(remembered, items);
}

std::vector<IndexedScreenshot> ScreenshotIndex::trashForClear(const std::vector<IndexedScreenshot>& items)
{
    const auto remembered = m_screenshots;
    setScreenshots(screenshotIndexWithout(remembered, items));
    m_deferredSaves->settle();
    m_store->removeLeftovers();
    try {
        save();
    } catch (const std::exception&) {
        m_store->removeFile();
        if (ScreengrabFiles::entryExists(m_indexPath)) {
            setScreenshots(remembered);
            return items;
        }
    }
    return trashFiles(remembered, items);
}

QStringList ScreenshotIndex::clear(core::ScreenshotClipboard& clipboard)
{
    if (!isWritable())
        return {};
    QStringList paths;
    for (const IndexedScreenshot& item : m_screenshots)
        paths << item.path;
    const QStringList held = clipboard.removeScreenshots(paths);
    std::vector<IndexedScreenshot> cleared;
    for (const IndexedScreenshot& item : m_screenshots) {
        if (!held.contains(item.path))
            cleared.push_back(item);
    }
    if (cleared.empty())
        return {};
    const auto failures = trashForClear(cleared);
    QStringList result;
    for (const IndexedScreenshot& item : cleared) {
        if (std::none_of(failures.begin(), failures.end(),
                         [&](const IndexedScreenshot& failed) { return failed.entry.id == item.entry.id; }))
            result << item.path;
    }
    return result;
}

int ScreenshotIndex::takeRecords(const std::vector<core::ScreenshotRecord>& records)
{
    int taken = 0;
    for (const core::ScreenshotRecord& record : records) {
        const QString path = record.file.toLocalFile();
        if (!ScreengrabFiles::isInside(path, m_folder) || screenshotNamed(path))
            continue;
        ScreenshotIndexEntry entry;
        const bool idUsed = std::any_of(m_screenshots.begin(), m_screenshots.end(),
                                        [&](const IndexedScreenshot& item) { return item.entry.id == record.id; });
        entry.id = idUsed ? QUuid::createUuid() : record.id;
        entry.file = QFileInfo(path).fileName();
        if (!ScreenshotIndexEntry::isSafeFileName(entry.file))
            continue;
        entry.capturedAt = record.capturedAt;
        entry.pasteboardType = record.pasteboardType;
        entry.fingerprint = record.fingerprint;
        entry.sourceAppName = record.sourceAppName;
        updateScreenshots(indexed(entry));
        ++taken;
    }
    return taken;
}

std::pair<int, bool> ScreenshotIndex::adoptFiles(const QSet<QString>& excludedFingerprints)
{
    if (!ScreengrabFiles::entryExists(m_folder))
        return {0, false};
    QStringList names;
    if (m_fileManager->contentsOfFolder(m_folder, &names) != 0)
        return {0, true};
    QSet<QString> known;
    for (const IndexedScreenshot& item : m_screenshots)
        known.insert(item.entry.file);
    std::sort(names.begin(), names.end());
    int adopted = 0;
    for (const QString& name : std::as_const(names)) {
        if (name.startsWith(u'.') || known.contains(name))
            continue;
        const QString path = m_folder + u'/' + name;
        if (!core::ImageFile::Kind::forPath(path))
            continue;
        const QFileInfo info(path);
        if (info.isSymLink() || !info.isFile())
            continue;
        const auto details = imageDetails(path);
        if (!details || excludedFingerprints.contains(details->fingerprint))
            continue;
        ScreenshotIndexEntry entry;
        entry.id = QUuid::createUuid();
        entry.file = name;
        QDateTime date = info.birthTime();
        if (!date.isValid())
            date = info.lastModified();
        entry.capturedAt = date.isValid() ? date.toUTC() : now();
        entry.pasteboardType = details->pasteboardType;
        entry.fingerprint = details->fingerprint;
        updateScreenshots(indexed(entry));
        known.insert(name);
        ++adopted;
    }
    return {adopted, false};
}

QSet<QString> ScreenshotIndex::listedFileNames() const
{
    QSet<QString> names;
    QByteArray bytes;
    if (m_fileManager->readFile(m_indexPath, &bytes) != 0)
        return names;
    try {
        const auto list = support::decodeJson<foundation::LenientList<ScreenshotIndexEntry>>(bytes);
        for (const ScreenshotIndexEntry& entry : list.elements)
            names.insert(entry.file);
    } catch (const std::exception&) {
        return {};
    }
    return names;
}

void ScreenshotIndex::logMigration(const ScreenshotIndexMigration& outcome, std::chrono::milliseconds elapsed) const
{
    if (outcome == ScreenshotIndexMigration{})
        return;
    const support::Log& log = screenshotIndexHistoryLog();
    if (outcome.failedStage)
        log.error(QStringLiteral("screenshot index migration failed stage=%1 code=%2")
                      .arg(toString(*outcome.failedStage))
                      .arg(outcome.code));
    log.info(QStringLiteral("screenshot index migration taken=%1 adopted=%2 dropped=%3 unlisted=%4 readOnly=%5 ms=%6")
                 .arg(outcome.taken)
                 .arg(outcome.adopted)
                 .arg(outcome.dropped)
                 .arg(screenshotIndexBoolText(outcome.unlisted), screenshotIndexBoolText(outcome.readOnly))
                 .arg(qint64(elapsed.count())));
}

ScreenshotIndexMigration ScreenshotIndex::migrate(core::ScreenshotClipboard& clipboard,
                                                  std::optional<ScreenshotIndexMigration::Stage> lastStage)
{
    using Stage = ScreenshotIndexMigration::Stage;
    const support::SystemClock stopwatch;
    ScreenshotIndexMigration outcome;
    const auto finish = [&] {
        logMigration(outcome, stopwatch.elapsed());
        return outcome;
    };
    if (!isWritable()) {
        outcome.readOnly = true;
        return finish();
    }
    const auto records = clipboard.screenCaptureRecords();
    outcome.taken = takeRecords(records);
    if (lastStage == Stage::take)
        return finish();
    QSet<QString> excluded;
    for (const core::ScreenshotRecord& record : records) {
        if (record.fingerprint && !ScreengrabFiles::isInside(record.file.toLocalFile(), m_folder))
            excluded.insert(*record.fingerprint);
    }
    std::tie(outcome.adopted, outcome.unlisted) = adoptFiles(excluded);
    if (lastStage == Stage::adopt)
        return finish();
    if (outcome.taken + outcome.adopted > 0) {
        try {
            save();
        } catch (const std::exception& error) {
            outcome.failedStage = Stage::save;
            outcome.code = foundation::PlatformError::of(error).code;
        }
    }
    if (lastStage == Stage::save)
        return finish();
    outcome.dropped = clipboard.removeEntries(m_folder, listedFileNames());
    return finish();
}

} // namespace vl::screengrabs
