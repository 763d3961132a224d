#include "capabilities/screengrabs/history/screengrabs_history_move.h"

#include "capabilities/screengrabs/history/screengrab_files.h"
#include "foundation/atomic_file.h"
#include "foundation/file_manager.h"
#include "foundation/platform_error.h"
#include "foundation/preference_migrations.h"
#include "foundation/take_folder_name.h"
#include "foundation/vellumet_folder_move.h"
#include "platform/user_defaults.h"
#include "support/clock.h"
#include "support/log.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>

namespace vl::screengrabs {

namespace {

const support::Log& historyMoveLog()
{
    static const support::Log log(QStringLiteral("screengrabs-history"));
    return log;
}

enum class HistoryMovePlaced { placed, found, named, failed };

struct HistoryMoveOutcome {
    HistoryMovePlaced kind = HistoryMovePlaced::failed;
    QString path;
    qint64 code = 0;
};

std::optional<QJsonDocument> historyMoveReadJson(const QString& path, foundation::FileManager& files)
{
    QByteArray bytes;
    if (files.readFile(path, &bytes) != 0)
        return std::nullopt;
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    return document;
}

bool historyMoveIsScreenCaptureImage(const QJsonObject& entry)
{
    if (entry.value(QStringLiteral("kind")).toString() != u"image")
        return false;
    if (entry.contains(QStringLiteral("isScreenCapture")) && entry.value(QStringLiteral("isScreenCapture")).isBool())
        return entry.value(QStringLiteral("isScreenCapture")).toBool();
    return entry.value(QStringLiteral("sourcePath")).isString();
}

} // namespace

ScreengrabsHistoryMove::ScreengrabsHistoryMove(foundation::ProductPaths paths, foundation::FileManager& fileManager,
                                               platform::UserDefaults& defaults,
                                               std::function<int(const QString&, const QString&)> clone)
    : m_paths(std::move(paths))
    , m_fileManager(&fileManager)
    , m_defaults(&defaults)
    , m_clone(clone ? std::move(clone) : &ScreengrabFiles::clone)
{
}

void ScreengrabsHistoryMove::runAtLaunch(const foundation::FileRoots& roots, platform::UserDefaults& defaults)
{
    if (!(roots == foundation::FileRoots::standard()))
        return;
    ScreengrabsHistoryMove move(foundation::ProductPaths::current(), foundation::FileManager::standard(), defaults, {});
    move.run();
}

QString ScreengrabsHistoryMove::screenshotsFolder() const
{
    return m_paths.vellumetFolder + QStringLiteral("/screengrabs/screenshots");
}

QString ScreengrabsHistoryMove::recordingsFolder() const
{
    return m_paths.vellumetFolder + QStringLiteral("/screengrabs/recordings");
}

void ScreengrabsHistoryMove::recordFailure(const QString& stage, qint64 code)
{
    ++m_summary.failures;
    historyMoveLog().error(QStringLiteral("screengrabs history move failed stage=%1 code=%2").arg(stage).arg(code));
}

QSet<QString> ScreengrabsHistoryMove::claimedNames(const QString& folder, const QStringList& paths) const
{
    QSet<QString> names;
    for (const QString& path : paths) {
        if (ScreengrabFiles::isInside(path, folder))
            names.insert(QFileInfo(path).fileName());
    }
    return names;
}

ScreengrabsHistoryMove::Summary ScreengrabsHistoryMove::run()
{
    const support::SystemClock stopwatch;
    m_summary = {};
    m_summary.partials = ScreengrabFiles::removeLeftovers(screenshotsFolder(), *m_fileManager) +
                         ScreengrabFiles::removeLeftovers(recordingsFolder(), *m_fileManager);
    moveClipboardScreenshots();
    if (!waitsForOldRecordings()) {
        const QSet<QString> handled = moveIndexedRecordings();
        if (!m_defaults->contains(movedKey)) {
            const int failuresBefore = m_summary.failures;
            copyUnindexedRecordings(handled);
            if (m_summary.failures == failuresBefore)
                m_defaults->set(movedKey, platform::DefaultsValue(QDateTime::currentDateTimeUtc()));
        }
    }
    if (!(m_summary == Summary{}))
        historyMoveLog().info(QStringLiteral("screengrabs history move screenshots=%1 recordings=%2 duplicates=%3 "
                                             "partials=%4 failures=%5 ms=%6")
                                  .arg(m_summary.screenshots)
                                  .arg(m_summary.recordings)
                                  .arg(m_summary.duplicates)
                                  .arg(m_summary.partials)
                                  .arg(m_summary.failures)
                                  .arg(qint64(stopwatch.elapsed().count())));
    return m_summary;
}

void ScreengrabsHistoryMove::moveClipboardScreenshots()
{
    using foundation::VellumetFolderItem;
    const QString historyFile = foundation::currentPath(VellumetFolderItem::clipboardHistory, m_paths);
    const QString mediaFolder = QDir::cleanPath(foundation::currentPath(VellumetFolderItem::clipboardMedia, m_paths));
    const auto document = historyMoveReadJson(historyFile, *m_fileManager);
    if (!document || !document->isArray())
        return;
    QJsonArray entries = document->array();
    for (const QJsonValue& value : std::as_const(entries)) {
        if (!value.isObject())
            return;
    }
    const QString folder = screenshotsFolder();
    QStringList paths;
    for (const QJsonValue& value : std::as_const(entries)) {
        const QJsonObject entry = value.toObject();
        for (const QString& key : {QStringLiteral("mediaPath"), QStringLiteral("sourcePath")}) {
            if (entry.value(key).isString())
                paths << entry.value(key).toString();
        }
    }
    QSet<QString> claimed = claimedNames(folder, paths);
    QStringList sourcesToDelete;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        QJsonObject entry = entries[i].toObject();
        if (!historyMoveIsScreenCaptureImage(entry) || !entry.value(QStringLiteral("mediaPath")).isString())
            continue;
        const QString mediaPath = entry.value(QStringLiteral("mediaPath")).toString();
        if (ScreengrabFiles::isInside(mediaPath, folder))
            continue;
        const std::optional<QString> sourcePath = entry.value(QStringLiteral("sourcePath")).isString()
                                                      ? std::optional<QString>(entry.value(QStringLiteral("sourcePath")).toString())
                                                      : std::nullopt;
        QString source;
        for (const QString& candidate : {mediaPath, sourcePath.value_or(QString())}) {
            if (!candidate.isEmpty() && ScreengrabFiles::entryExists(candidate)) {
                source = candidate;
                break;
            }
        }
        if (source.isEmpty())
            continue;
        const QFileInfo sourceInfo(source);
        const QString stem = QFileInfo(sourcePath.value_or(source)).completeBaseName().isEmpty()
                                 ? QFileInfo(sourcePath.value_or(source)).fileName()
                                 : QFileInfo(sourcePath.value_or(source)).completeBaseName();
        const QString extension = !sourceInfo.suffix().isEmpty() ? sourceInfo.suffix()
                                                                 : QFileInfo(sourcePath.value_or(QString())).suffix();
        const QString suffix = extension.isEmpty() ? QString() : u'.' + extension;
        HistoryMoveOutcome outcome;
        if (const int error = m_fileManager->createFolderWithIntermediates(folder)) {
            outcome = {HistoryMovePlaced::failed, {}, error};
        } else {
            outcome = {HistoryMovePlaced::failed, {}, EEXIST};
            for (int n = 1; n <= 1000; ++n) {
                const QString candidate =
                    folder + u'/' + stem + (n >= 2 ? QStringLiteral(" %1").arg(n) : QString()) + suffix;
                const auto result = ScreengrabFiles::move(source, candidate, *m_fileManager, m_clone);
                if (result.kind == ScreengrabFilesResult::Kind::copied) {
                    outcome = {HistoryMovePlaced::placed, candidate, 0};
                    break;
                }
                if (result.kind == ScreengrabFilesResult::Kind::failed) {
                    outcome = {HistoryMovePlaced::failed, {}, result.code};
                    break;
                }
                if (ScreengrabFiles::contentsEqual(candidate, source) && !claimed.contains(QFileInfo(candidate).fileName())) {
                    outcome = {HistoryMovePlaced::found, candidate, 0};
                    break;
                }
            }
        }
        if (outcome.kind == HistoryMovePlaced::failed) {
            recordFailure(QStringLiteral("copyScreenshot"), outcome.code);
            continue;
        }
        claimed.insert(QFileInfo(outcome.path).fileName());
        entry.insert(QStringLiteral("mediaPath"), outcome.path);
        entry.insert(QStringLiteral("sourcePath"), outcome.path);
        entries[i] = entry;
        ++m_summary.screenshots;
        const QString resolved = QDir::cleanPath(QFileInfo(source).absoluteFilePath());
        if (resolved.startsWith(mediaFolder + u'/'))
            sourcesToDelete << source;
    }
    if (m_summary.screenshots == 0)
        return;
    try {
        foundation::writeFileAtomically(QJsonDocument(entries).toJson(QJsonDocument::Compact), historyFile, *m_fileManager);
        for (const QString& source : std::as_const(sourcesToDelete))
            m_fileManager->removeItem(source);
    } catch (const std::exception& error) {
        recordFailure(QStringLiteral("writeClipboardHistory"), foundation::PlatformError::of(error).code);
        m_summary.screenshots = 0;
    }
}

bool ScreengrabsHistoryMove::waitsForOldRecordings() const
{
    using foundation::VellumetFolderItem;
    const QStringList legacy = foundation::PreferencesMigrations::legacyCaptureFolders(*m_defaults);
    for (const VellumetFolderItem item : {VellumetFolderItem::recordings, VellumetFolderItem::recordingsIndex}) {
        if (m_paths.leftInOldPlace.contains(item) &&
            !foundation::VellumetFolderMove::holdsChosenFolder(foundation::oldPath(item, m_paths), legacy))
            return true;
    }
    return false;
}

QSet<QString> ScreengrabsHistoryMove::moveIndexedRecordings()
{
    using foundation::VellumetFolderItem;
    QSet<QString> handled;
    const QString indexPath = foundation::currentPath(VellumetFolderItem::recordingsIndex, m_paths);
    const auto document = historyMoveReadJson(indexPath, *m_fileManager);
    if (!document || !document->isObject())
        return handled;
    QJsonObject root = document->object();
    const QJsonValue version = root.value(QStringLiteral("version"));
    if (!version.isDouble() || version.toDouble() != 1 || !root.value(QStringLiteral("recordings")).isArray())
        return handled;
    QJsonArray records = root.value(QStringLiteral("recordings")).toArray();
    const QString folder = recordingsFolder();
    QStringList paths;
    for (const QJsonValue& value : std::as_const(records)) {
        if (value.isObject() && value.toObject().value(QStringLiteral("folder")).isString())
            paths << value.toObject().value(QStringLiteral("folder")).toString();
    }
    QSet<QString> claimed = claimedNames(folder, paths);
    std::vector<qsizetype> duplicates;
    bool changed = false;
    for (qsizetype i = 0; i < records.size(); ++i) {
        if (!records[i].isObject() || !records[i].toObject().value(QStringLiteral("folder")).isString())
            continue;
        QJsonObject record = records[i].toObject();
        const QString take = QDir::cleanPath(record.value(QStringLiteral("folder")).toString());
        if (ScreengrabFiles::isInside(take, folder))
            continue;
        if (!ScreengrabFiles::isFolder(take))
            continue;
        handled.insert(foundation::ProductPaths::canonicalPath(take));
        const QString name = QFileInfo(take).fileName();
        const QString base = foundation::isTakeFolderName(name) ? name.section(u'-', 0, 0) : name;
        HistoryMoveOutcome outcome;
        if (const int error = m_fileManager->createFolderWithIntermediates(folder)) {
            outcome = {HistoryMovePlaced::failed, {}, error};
        } else {
            outcome = {HistoryMovePlaced::failed, {}, EEXIST};
            for (int n = 1; n <= 1000; ++n) {
                const QString candidate = folder + u'/' + (n == 1 ? name : base + QStringLiteral("-%1").arg(n));
                const auto result = ScreengrabFiles::move(take, candidate, *m_fileManager, m_clone);
                if (result.kind == ScreengrabFilesResult::Kind::copied) {
                    outcome = {HistoryMovePlaced::placed, candidate, 0};
                    break;
                }
                if (result.kind == ScreengrabFilesResult::Kind::failed) {
                    outcome = {HistoryMovePlaced::failed, {}, result.code};
                    break;
                }
                if (ScreengrabFiles::contentsEqual(candidate, take)) {
                    outcome = {claimed.contains(QFileInfo(candidate).fileName()) ? HistoryMovePlaced::named
                                                                                 : HistoryMovePlaced::found,
                               candidate, 0};
                    break;
                }
            }
        }
        switch (outcome.kind) {
        case HistoryMovePlaced::placed:
        case HistoryMovePlaced::found:
            claimed.insert(QFileInfo(outcome.path).fileName());
            record.insert(QStringLiteral("folder"), outcome.path);
            records[i] = record;
            ++m_summary.recordings;
            changed = true;
            break;
        case HistoryMovePlaced::named:
            duplicates.push_back(i);
            changed = true;
            break;
        case HistoryMovePlaced::failed:
            recordFailure(QStringLiteral("copyRecording"), outcome.code);
            break;
        }
    }
    if (!changed)
        return handled;
    for (auto it = duplicates.rbegin(); it != duplicates.rend(); ++it)
        records.removeAt(*it);
    root.insert(QStringLiteral("recordings"), records);
    try {
        QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Indented);
        foundation::writeFileAtomically(bytes, indexPath, *m_fileManager);
        m_summary.duplicates += int(duplicates.size());
    } catch (const std::exception& error) {
        recordFailure(QStringLiteral("writeIndex"), foundation::PlatformError::of(error).code);
        m_summary.recordings = 0;
    }
    return handled;
}

void ScreengrabsHistoryMove::copyUnindexedRecordings(const QSet<QString>& handled)
{
    const QString folder = recordingsFolder();
    const QString canonicalFolder = foundation::ProductPaths::canonicalPath(folder);
    const QStringList extra = m_defaults->stringArray(QStringLiteral("screencast.recordingsFolders")).value_or(QStringList());
    for (const QString& listed : extra) {
        if (foundation::ProductPaths::canonicalPath(listed) == canonicalFolder)
            continue;
        QStringList names;
        if (m_fileManager->contentsOfFolder(listed, &names) != 0)
            names.clear();
        names.sort();
        for (const QString& name : std::as_const(names)) {
            if (name.startsWith(u'.') || !foundation::isTakeFolderName(name))
                continue;
            const QString take = QDir::cleanPath(listed) + u'/' + name;
            if (!ScreengrabFiles::isFolder(take) || handled.contains(foundation::ProductPaths::canonicalPath(take)) ||
                ScreengrabFiles::entryExists(folder + u'/' + name))
                continue;
            const auto meta = historyMoveReadJson(take + QStringLiteral("/meta.json"), *m_fileManager);
            if (!meta || !meta->isObject())
                continue;
            const QJsonObject structure = meta->object();
            if (structure.value(QStringLiteral("kind")).toString() == u"screenshot" ||
                !structure.value(QStringLiteral("videos")).isArray() ||
                structure.value(QStringLiteral("videos")).toArray().isEmpty())
                continue;
            if (const int error = m_fileManager->createFolderWithIntermediates(folder)) {
                recordFailure(QStringLiteral("copyUnindexedRecording"), error);
                continue;
            }
            const QString base = name.section(u'-', 0, 0);
            HistoryMoveOutcome outcome{HistoryMovePlaced::failed, {}, EEXIST};
            for (int j = 1; j <= 1000; ++j) {
                const QString candidate = folder + u'/' + (j == 1 ? name : base + QStringLiteral("-%1").arg(j));
                const auto result = ScreengrabFiles::move(take, candidate, *m_fileManager, m_clone);
                if (result.kind == ScreengrabFilesResult::Kind::copied) {
                    outcome = {HistoryMovePlaced::placed, candidate, 0};
                    break;
                }
                if (result.kind == ScreengrabFilesResult::Kind::failed) {
                    outcome = {HistoryMovePlaced::failed, {}, result.code};
                    break;
                }
                if (ScreengrabFiles::contentsEqual(candidate, take)) {
                    outcome = {HistoryMovePlaced::found, candidate, 0};
                    break;
                }
            }
            if (outcome.kind == HistoryMovePlaced::placed)
                ++m_summary.recordings;
            else if (outcome.kind == HistoryMovePlaced::failed)
                recordFailure(QStringLiteral("copyUnindexedRecording"), outcome.code);
        }
    }
}

} // namespace vl::screengrabs
