#include "foundation/vellumet_folder_move.h"

#include "foundation/atomic_file.h"
#include "foundation/exclusive_rename.h"
#include "foundation/preference_migrations.h"
#include "foundation/shell_preferences.h"
#include "platform/user_defaults.h"
#include "support/clock.h"
#include "support/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>

#include <sys/stat.h>
#include <unistd.h>

namespace vl::foundation {

namespace {

const support::Log& moveLog()
{
    static const support::Log log(QStringLiteral("vellumet-folder"));
    return log;
}

QString joined(const QString& folder, const QString& name)
{
    return folder.endsWith(u'/') ? QString(folder + name) : QString(folder + u'/' + name);
}

QString parentOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

QString lastComponent(const QString& path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

double modificationSeconds(const struct stat& status)
{
    return double(status.st_mtim.tv_sec) + double(status.st_mtim.tv_nsec) / 1'000'000'000.0;
}

bool isDigitGroup(QStringView group)
{
    return !group.isEmpty() && std::all_of(group.begin(), group.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// One or two non-empty digit groups joined by "-": a dictation recording's folder name.
bool isDictationRecordingName(const QString& name)
{
    const QStringList parts = name.split(u'-');
    return parts.size() <= 2 && std::all_of(parts.begin(), parts.end(), [](const QString& p) { return isDigitGroup(p); });
}

constexpr qsizetype kCompareChunk = 1 << 16;

// The target of a symbolic link as stored, or none.
std::optional<QByteArray> linkTarget(const QString& path)
{
    QByteArray target(4096, '\0');
    for (;;) {
        const ssize_t length = ::readlink(QFile::encodeName(path).constData(), target.data(), size_t(target.size()));
        if (length < 0)
            return std::nullopt;
        if (length < target.size()) {
            target.truncate(length);
            return target;
        }
        target.resize(target.size() * 2);
    }
}

} // namespace

QString toString(VellumetFolderMove::Stage stage)
{
    using S = VellumetFolderMove::Stage;
    switch (stage) {
    case S::inspect: return QStringLiteral("inspect");
    case S::makeFolder: return QStringLiteral("makeFolder");
    case S::list: return QStringLiteral("list");
    case S::copy: return QStringLiteral("copy");
    case S::verify: return QStringLiteral("verify");
    case S::place: return QStringLiteral("place");
    case S::removeOriginal: return QStringLiteral("removeOriginal");
    case S::rewrite: return QStringLiteral("rewrite");
    }
    return {};
}

VellumetFolderMove::VellumetFolderMove(ProductPaths paths, FileManager& fileManager, platform::UserDefaults& defaults,
                                       const support::Clock& clock, Rename rename)
    : m_paths(std::move(paths))
    , m_fileManager(fileManager)
    , m_defaults(defaults)
    , m_clock(clock)
    , m_rename(std::move(rename))
{
}

int VellumetFolderMove::renameExclusively(const QString& source, const QString& destination)
{
    return foundation::renameExclusively(source, destination);
}

void VellumetFolderMove::runIfNeeded()
{
    static const support::SystemClock clock;
    runAtLaunch(FileRoots::current(), StandardFolders::system(), FileManager::standard(),
                platform::UserDefaults::standard(), clock, &VellumetFolderMove::renameExclusively);
}

std::optional<VellumetFolderMove::Summary> VellumetFolderMove::runAtLaunch(const FileRoots& roots,
                                                                           const StandardFolders& folders,
                                                                           FileManager& fileManager,
                                                                           platform::UserDefaults& defaults,
                                                                           const support::Clock& clock,
                                                                           const Rename& rename)
{
    // Re-rooted folders belong to a test or a sandbox that has no old layout to bring along.
    if (roots != FileRoots::standard())
        return std::nullopt;
    ProductPaths paths = ProductPaths::build(QStringLiteral("Vellumet"), folders, roots, folders);
    paths.leftInOldPlace = ProductPaths::itemsLeftAtLaunch();
    VellumetFolderMove move(std::move(paths), fileManager, defaults, clock, rename);
    const Summary summary = move.run();
    ProductPaths::publishItemsLeftAtLaunch(summary.left);
    return summary;
}

QString VellumetFolderMove::markerPath(const QString& destination)
{
    return joined(parentOf(destination), u'.' + lastComponent(destination) + markerSuffix);
}

VellumetFolderMove::Summary VellumetFolderMove::run()
{
    const auto started = m_clock.elapsed();
    m_summary = Summary{};
    const Entry folder = classify(m_paths.vellumetFolder);
    if (folder.kind == EntryKind::file)
        moveLog().error(QStringLiteral("vellumet folder is not a folder"));
    m_summary.documents = shouldMoveDocuments();
    const QStringList chosen = PreferencesMigrations::legacyCaptureFolders(m_defaults);

    int documentsProblems = 0;
    for (VellumetFolderItem item : support::allCases<VellumetFolderItem>()) {
        const bool documentsItem = isDocumentsItem(item);
        if (documentsItem && !m_summary.documents)
            continue;
        const QString oldLocation = oldPath(item, m_paths);
        const QString newLocation = newPath(item, m_paths);
        if (holdsChosenFolder(oldLocation, chosen)) {
            // A folder the user picked for captures lives here: moving it would pull it away
            // from under the user's own setting.
            if (exists(oldLocation))
                m_summary.left.insert(item);
            if (documentsItem)
                ++documentsProblems;
            continue;
        }
        const int failuresBefore = m_summary.failures;
        moveEntry(oldLocation, newLocation, item);
        if (item == VellumetFolderItem::snippets)
            moveSnippetSetAsides();
        if (exists(oldLocation) && !exists(newLocation))
            m_summary.left.insert(item);
        if (documentsItem)
            documentsProblems += m_summary.failures - failuresBefore;
    }

    gatherDictationRecordings();

    // Saves killed mid-way leave their temporary files beside the data files.
    ProductPaths placed = m_paths;
    placed.leftInOldPlace = m_summary.left;
    QSet<QString> folders{m_paths.vellumetFolder};
    for (VellumetFolderItem item : support::allCases<VellumetFolderItem>())
        folders.insert(parentOf(currentPath(item, placed)));
    for (const QString& dataFolder : std::as_const(folders))
        removeStaleTemporaryFiles(dataFolder, m_fileManager);

    const int failuresBeforeRewrite = m_summary.failures;
    rewriteStoredPaths(m_summary.documents);

    if (m_summary.documents) {
        documentsProblems += m_summary.failures - failuresBeforeRewrite;
        if (!holdsChosenFolder(m_paths.oldDocumentsFolder, chosen))
            removeIfOnlyFinderFiles(m_paths.oldDocumentsFolder);
        if (documentsProblems == 0)
            m_defaults.set(documentsMovedKey, m_clock.now());
        else
            m_defaults.remove(documentsMovedKey);
    }

    const qint64 ms = (m_clock.elapsed() - started).count();
    moveLog().info(QStringLiteral("vellumet folder move moved=%1 conflicts=%2 failures=%3 left=%4 documents=%5 ms=%6")
                       .arg(m_summary.moved)
                       .arg(m_summary.conflicts)
                       .arg(m_summary.failures)
                       .arg(m_summary.left.size())
                       .arg(m_summary.documents ? QStringLiteral("true") : QStringLiteral("false"))
                       .arg(ms));
    return m_summary;
}

bool VellumetFolderMove::shouldMoveDocuments()
{
    std::optional<QDateTime> movedAt;
    if (const auto stored = m_defaults.object(documentsMovedKey)) {
        if (const auto date = stored->asDate())
            movedAt = *date;
        else if (stored->asBool() == true)
            movedAt = QDateTime::fromSecsSinceEpoch(std::numeric_limits<qint32>::min(), Qt::UTC); // distant past
    }
    if (!movedAt) {
        if (exists(m_paths.vellumetFolder) || ShellPreferences::isExistingUser(m_defaults))
            return true;
        // A fresh installation: nothing lies in the documents folder, and nothing will.
        m_defaults.set(documentsMovedKey, m_clock.now());
        return false;
    }
    const double since = double(movedAt->toMSecsSinceEpoch()) / 1000.0;
    for (VellumetFolderItem item : support::allCases<VellumetFolderItem>()) {
        if (isDocumentsItem(item))
            continue;
        struct stat status {};
        if (m_fileManager.status(oldPath(item, m_paths), &status) == 0 && modificationSeconds(status) > since)
            return true; // an older build ran after the last move and may have written there again
    }
    return false;
}

bool VellumetFolderMove::holdsChosenFolder(const QString& location, const QStringList& chosenFolders)
{
    const QString standardised = QDir::cleanPath(location);
    const QString prefix = standardised == u"/" ? standardised : standardised + u'/';
    return std::any_of(chosenFolders.begin(), chosenFolders.end(), [&](const QString& chosen) {
        const QString path = QDir::cleanPath(chosen);
        return path == standardised || path.startsWith(prefix);
    });
}

VellumetFolderMove::Entry VellumetFolderMove::classify(const QString& path)
{
    struct stat status {};
    const int error = m_fileManager.status(path, &status);
    if (error == ENOENT || error == ENOTDIR)
        return {EntryKind::missing, 0};
    if (error != 0)
        return {EntryKind::unreadable, error};
    return {S_ISDIR(status.st_mode) ? EntryKind::folder : EntryKind::file, 0};
}

bool VellumetFolderMove::exists(const QString& path)
{
    struct stat status {};
    return m_fileManager.status(path, &status) == 0;
}

std::optional<QStringList> VellumetFolderMove::sortedNames(const QString& folder, int* error)
{
    QStringList names;
    const int listed = m_fileManager.contentsOfFolder(folder, &names);
    if (error)
        *error = listed;
    if (listed != 0)
        return std::nullopt;
    std::sort(names.begin(), names.end());
    return names;
}

void VellumetFolderMove::moveEntry(const QString& source, const QString& destination, VellumetFolderItem item)
{
    const Entry sourceEntry = classify(source);
    if (sourceEntry.kind == EntryKind::unreadable)
        return recordFailure(Stage::inspect, item, sourceEntry.error);
    if (sourceEntry.kind == EntryKind::missing)
        return;
    const Entry destinationEntry = classify(destination);
    switch (destinationEntry.kind) {
    case EntryKind::unreadable: return recordFailure(Stage::inspect, item, destinationEntry.error);
    case EntryKind::file:
    case EntryKind::folder: return resolveConflict(source, sourceEntry, destination, item);
    case EntryKind::missing: return placeEntry(source, sourceEntry, destination, item);
    }
}

void VellumetFolderMove::placeEntry(const QString& source, Entry sourceEntry, const QString& destination,
                                    VellumetFolderItem item)
{
    try {
        createPrivateFolder(parentOf(destination), m_fileManager);
    } catch (const FileError& error) {
        return recordFailure(Stage::makeFolder, item, error.code());
    }
    // The remains of a copy an earlier launch did not finish.
    const QString marker = markerPath(destination);
    if (exists(marker))
        m_fileManager.removeItem(marker);

    const int renamed = m_rename(source, destination);
    if (renamed == 0)
        ++m_summary.moved;
    else if (renamed == EEXIST)
        resolveConflict(source, sourceEntry, destination, item);
    else
        copyIntoPlace(source, destination, item);
}

void VellumetFolderMove::resolveConflict(const QString& source, Entry sourceEntry, const QString& destination,
                                         VellumetFolderItem item)
{
    const Entry destinationEntry = classify(destination);

    // The same file or folder reached through a link is not a duplicate: removing the "old" one
    // would remove the only copy.
    struct stat sourceStatus {}, destinationStatus {};
    if (::stat(QFile::encodeName(source).constData(), &sourceStatus) == 0
        && ::stat(QFile::encodeName(destination).constData(), &destinationStatus) == 0
        && sourceStatus.st_dev == destinationStatus.st_dev && sourceStatus.st_ino == destinationStatus.st_ino) {
        ++m_summary.conflicts;
        return;
    }

    if (sourceEntry.kind == EntryKind::file && destinationEntry.kind == EntryKind::file) {
        if (!contentsEqual(source, destination)) {
            ++m_summary.conflicts;
            return;
        }
        if (const int removed = m_fileManager.removeItem(source); removed != 0)
            return recordFailure(Stage::removeOriginal, item, removed);
        ++m_summary.moved;
        return;
    }

    if (sourceEntry.kind == EntryKind::folder && destinationEntry.kind == EntryKind::folder) {
        int listError = 0;
        const std::optional<QStringList> names = sortedNames(source, &listError);
        if (!names)
            return recordFailure(Stage::list, item, listError);
        for (const QString& name : *names) {
            if (name == finderMetadataName)
                continue;
            const QString childSource = joined(source, name);
            const QString childDestination = joined(destination, name);
            const Entry childSourceEntry = classify(childSource);
            if (childSourceEntry.kind == EntryKind::unreadable) {
                recordFailure(Stage::inspect, item, childSourceEntry.error);
                continue;
            }
            if (childSourceEntry.kind == EntryKind::missing)
                continue;
            const Entry childDestinationEntry = classify(childDestination);
            switch (childDestinationEntry.kind) {
            case EntryKind::unreadable: recordFailure(Stage::inspect, item, childDestinationEntry.error); break;
            case EntryKind::file:
            case EntryKind::folder: resolveConflict(childSource, childSourceEntry, childDestination, item); break;
            case EntryKind::missing: placeEntry(childSource, childSourceEntry, childDestination, item); break;
            }
        }
        removeIfOnlyFinderFiles(source);
        return;
    }

    ++m_summary.conflicts;
}

void VellumetFolderMove::copyIntoPlace(const QString& source, const QString& destination, VellumetFolderItem item)
{
    const QString marker = markerPath(destination);
    if (const int copied = copyItem(source, marker); copied != 0) {
        m_fileManager.removeItem(marker);
        return recordFailure(Stage::copy, item, copied);
    }
    if (!contentsEqual(source, marker)) {
        m_fileManager.removeItem(marker);
        return recordFailure(Stage::verify, item, 0);
    }
    if (const int placed = m_rename(marker, destination); placed != 0) {
        m_fileManager.removeItem(marker);
        return recordFailure(Stage::place, item, placed);
    }
    m_fileManager.synchroniseFolder(parentOf(destination));
    if (const int removed = m_fileManager.removeItem(source); removed != 0)
        return recordFailure(Stage::removeOriginal, item, removed);
    ++m_summary.moved;
}

void VellumetFolderMove::removeIfOnlyFinderFiles(const QString& folder)
{
    const std::optional<QStringList> names = sortedNames(folder);
    if (!names)
        return;
    for (const QString& name : *names) {
        if (name != finderMetadataName)
            return;
    }
    for (const QString& name : *names)
        m_fileManager.removeItem(joined(folder, name));
    // rmdir, not a recursive removal: should anything have appeared meanwhile, the folder stays.
    ::rmdir(QFile::encodeName(folder).constData());
}

void VellumetFolderMove::moveSnippetSetAsides()
{
    const std::optional<QStringList> names = sortedNames(m_paths.vellumetFolder);
    if (!names)
        return;
    // The names under which the JSON store sets an unreadable snippets.json aside.
    const QString prefix = QStringLiteral("snippets.unreadable-");
    const QString suffix = QStringLiteral(".json");
    const QString snippetsFolder = joined(m_paths.vellumetFolder, QStringLiteral("snippets"));
    for (const QString& name : *names) {
        if (name.size() >= prefix.size() + suffix.size() && name.startsWith(prefix) && name.endsWith(suffix))
            moveEntry(joined(m_paths.vellumetFolder, name), joined(snippetsFolder, name), VellumetFolderItem::snippets);
    }
}

void VellumetFolderMove::gatherDictationRecordings()
{
    const QString dictationFolder = joined(m_paths.vellumetFolder, QStringLiteral("dictation"));
    const std::optional<QStringList> names = sortedNames(dictationFolder);
    if (!names)
        return;
    const QString recordingsFolder = joined(dictationFolder, QStringLiteral("recordings"));
    for (const QString& name : *names) {
        if (!isDictationRecordingName(name))
            continue;
        const QString source = joined(dictationFolder, name);
        if (classify(source).kind == EntryKind::folder)
            moveEntry(source, joined(recordingsFolder, name), VellumetFolderItem::dictationHistory);
    }
}

std::optional<QString> VellumetFolderMove::rewrittenPath(const QString& stored,
                                                         const QList<QPair<QString, QString>>& pairs)
{
    for (const auto& [oldPrefix, newPrefix] : pairs) {
        if (stored != oldPrefix && !stored.startsWith(oldPrefix + u'/'))
            continue;
        const QString candidate = newPrefix + stored.mid(oldPrefix.size());
        if (!exists(stored) && exists(candidate))
            return candidate;
        return std::nullopt;
    }
    return std::nullopt;
}

void VellumetFolderMove::rewriteStoredPaths(bool documents)
{
    const QString& p = m_paths.vellumetFolder;
    QList<QPair<QString, QString>> pairs{
        {joined(p, QStringLiteral("clipboard-media")), joined(p, QStringLiteral("clipboard_history/media"))},
        {joined(p, QStringLiteral("DictationModels")), joined(p, QStringLiteral("dictation/models"))},
    };
    if (documents)
        pairs.append({joined(m_paths.oldDocumentsFolder, QStringLiteral("captures")),
                      joined(p, QStringLiteral("screengrabs/recordings"))});

    // Clipboard history: an array of entry objects with media and source paths. It can be large,
    // so it is rewritten once, and again only after a launch that moved something (an older
    // build may have run in between and written old paths).
    const QString historyPath = currentPath(VellumetFolderItem::clipboardHistory, m_paths);
    const bool historyDone = m_defaults.boolValue(clipboardHistoryRewrittenKey) && m_summary.moved == 0;
    const int failuresBeforeHistory = m_summary.failures;
    QByteArray bytes;
    int historyRead = ENOENT;
    if (!historyDone && (historyRead = m_fileManager.readFile(historyPath, &bytes)) == 0) {
        const QJsonDocument document = QJsonDocument::fromJson(bytes);
        const QJsonArray entries = document.array();
        const bool arrayOfObjects = document.isArray()
            && std::all_of(entries.begin(), entries.end(), [](const QJsonValue& v) { return v.isObject(); });
        if (arrayOfObjects) {
            QJsonArray rewritten;
            bool changed = false;
            for (const QJsonValue& value : entries) {
                QJsonObject entry = value.toObject();
                for (const QString& key : {QStringLiteral("mediaPath"), QStringLiteral("sourcePath")}) {
                    if (!entry.value(key).isString())
                        continue;
                    if (const auto path = rewrittenPath(entry.value(key).toString(), pairs)) {
                        entry.insert(key, *path);
                        changed = true;
                    }
                }
                rewritten.append(entry);
            }
            if (changed) {
                try {
                    writeFileAtomically(QJsonDocument(rewritten).toJson(QJsonDocument::Compact), historyPath,
                                        m_fileManager);
                } catch (const FileError& error) {
                    recordFailure(Stage::rewrite, VellumetFolderItem::clipboardHistory, error.code());
                }
            }
        }
    }

    if (!historyDone && (historyRead == 0 || historyRead == ENOENT) && m_summary.failures == failuresBeforeHistory
        && !m_summary.left.contains(VellumetFolderItem::clipboardMedia))
        m_defaults.set(clipboardHistoryRewrittenKey, true);

    // Recordings index: only the version this build knows.
    const QString indexPath = currentPath(VellumetFolderItem::recordingsIndex, m_paths);
    bytes.clear();
    if (m_fileManager.readFile(indexPath, &bytes) == 0) {
        const QJsonDocument document = QJsonDocument::fromJson(bytes);
        QJsonObject index = document.object();
        const QJsonValue version = index.value(QStringLiteral("version"));
        const bool knownVersion = version.isDouble() && version.toDouble() == 1.0;
        if (document.isObject() && knownVersion && index.value(QStringLiteral("recordings")).isArray()) {
            QJsonArray recordings = index.value(QStringLiteral("recordings")).toArray();
            bool changed = false;
            for (qsizetype i = 0; i < recordings.size(); ++i) {
                if (!recordings.at(i).isObject())
                    continue;
                QJsonObject recording = recordings.at(i).toObject();
                const QJsonValue folder = recording.value(QStringLiteral("folder"));
                if (!folder.isString())
                    continue;
                if (const auto path = rewrittenPath(folder.toString(), pairs)) {
                    recording.insert(QStringLiteral("folder"), *path);
                    recordings.replace(i, recording);
                    changed = true;
                }
            }
            if (changed) {
                index.insert(QStringLiteral("recordings"), recordings);
                try {
                    writeFileAtomically(QJsonDocument(index).toJson(QJsonDocument::Indented), indexPath, m_fileManager);
                } catch (const FileError& error) {
                    recordFailure(Stage::rewrite, VellumetFolderItem::recordingsIndex, error.code());
                }
            }
        }
    }

    // The whisper.cpp model location, a path in a text file.
    const QString locationFile = currentPath(VellumetFolderItem::dictationModels, m_paths)
        + QStringLiteral("/whisperCppTurbo/model-location.txt");
    bytes.clear();
    if (m_fileManager.readFile(locationFile, &bytes) == 0) {
        if (const auto path = rewrittenPath(QString::fromUtf8(bytes).trimmed(), pairs)) {
            try {
                writeFileAtomically(path->toUtf8(), locationFile, m_fileManager);
            } catch (const FileError& error) {
                recordFailure(Stage::rewrite, VellumetFolderItem::dictationModels, error.code());
            }
        }
    }

    // The folders the recording settings remember.
    const QStringList stored = m_defaults.stringArray(recordingsFoldersKey).value_or(QStringList{});
    QStringList folders = stored;
    for (QString& folder : folders) {
        if (const auto path = rewrittenPath(folder, pairs))
            folder = *path;
    }
    if (folders != stored) {
        QStringList unique;
        for (const QString& folder : folders) {
            if (!unique.contains(folder))
                unique.append(folder);
        }
        m_defaults.set(recordingsFoldersKey, unique);
    }
}

void VellumetFolderMove::recordFailure(Stage stage, VellumetFolderItem item, qint64 code)
{
    ++m_summary.failures;
    moveLog().error(QStringLiteral("vellumet folder move failed stage=%1 item=%2 code=%3")
                        .arg(toString(stage), toString(item))
                        .arg(code));
}

int VellumetFolderMove::copyItem(const QString& source, const QString& destination)
{
    struct stat status {};
    if (const int error = m_fileManager.status(source, &status); error != 0)
        return error;
    const mode_t mode = status.st_mode & 07777;

    if (S_ISDIR(status.st_mode)) {
        // Owner access first, so the children can be created even under a read-only original.
        if (const int made = m_fileManager.makeFolder(destination, mode | 0700); made != 0)
            return made;
        QStringList names;
        if (const int listed = m_fileManager.contentsOfFolder(source, &names); listed != 0)
            return listed;
        std::sort(names.begin(), names.end());
        for (const QString& name : names) {
            if (const int copied = copyItem(joined(source, name), joined(destination, name)); copied != 0)
                return copied;
        }
        return mode == (mode | 0700) ? 0 : m_fileManager.setPermissions(destination, mode);
    }

    if (S_ISLNK(status.st_mode)) {
        // A link is copied as a link; what it points at is not ours to move.
        const std::optional<QByteArray> target = linkTarget(source);
        if (!target)
            return errno != 0 ? errno : EIO;
        return ::symlink(target->constData(), QFile::encodeName(destination).constData()) == 0 ? 0 : errno;
    }

    if (!S_ISREG(status.st_mode))
        return ENOTSUP; // devices, sockets and pipes are no data of ours

    QFile input(source);
    if (!input.open(QIODevice::ReadOnly))
        return errno != 0 ? errno : EIO;
    int descriptor = -1;
    if (const int created = m_fileManager.createExclusively(destination, mode | 0600, &descriptor); created != 0)
        return created;
    int result = 0;
    while (result == 0 && !input.atEnd()) {
        const QByteArray chunk = input.read(kCompareChunk);
        if (chunk.isEmpty() && input.error() != QFileDevice::NoError)
            result = EIO;
        else
            result = m_fileManager.writeAll(descriptor, chunk);
    }
    // The original is removed after this copy, so it must be on the disk first.
    if (result == 0)
        result = m_fileManager.synchronise(descriptor);
    const int closed = m_fileManager.close(descriptor);
    if (result == 0)
        result = closed;
    if (result == 0 && (mode | 0600) != mode)
        result = m_fileManager.setPermissions(destination, mode);
    return result;
}

bool VellumetFolderMove::contentsEqual(const QString& a, const QString& b)
{
    struct stat statusA {}, statusB {};
    if (m_fileManager.status(a, &statusA) != 0 || m_fileManager.status(b, &statusB) != 0)
        return false;
    // Links compare by what they point at when both are links, and by the contents they lead
    // to otherwise (an old file against its new copy placed behind a link).
    if (S_ISLNK(statusA.st_mode) && S_ISLNK(statusB.st_mode)) {
        const std::optional<QByteArray> targetA = linkTarget(a);
        return targetA && targetA == linkTarget(b);
    }
    if (S_ISLNK(statusA.st_mode) || S_ISLNK(statusB.st_mode)) {
        if (::stat(QFile::encodeName(a).constData(), &statusA) != 0
            || ::stat(QFile::encodeName(b).constData(), &statusB) != 0)
            return false;
    }

    if (S_ISDIR(statusA.st_mode) && S_ISDIR(statusB.st_mode)) {
        const std::optional<QStringList> namesA = sortedNames(a);
        const std::optional<QStringList> namesB = sortedNames(b);
        if (!namesA || !namesB || *namesA != *namesB)
            return false;
        return std::all_of(namesA->begin(), namesA->end(),
                           [&](const QString& name) { return contentsEqual(joined(a, name), joined(b, name)); });
    }
    if (!S_ISREG(statusA.st_mode) || !S_ISREG(statusB.st_mode) || statusA.st_size != statusB.st_size)
        return false;

    QFile fileA(a), fileB(b);
    if (!fileA.open(QIODevice::ReadOnly) || !fileB.open(QIODevice::ReadOnly))
        return false;
    while (!fileA.atEnd()) {
        const QByteArray chunkA = fileA.read(kCompareChunk);
        const QByteArray chunkB = fileB.read(kCompareChunk);
        if (chunkA.isEmpty() || chunkA != chunkB)
            return false;
    }
    return fileB.atEnd();
}

} // namespace vl::foundation
