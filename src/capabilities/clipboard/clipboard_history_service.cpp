#include "capabilities/clipboard/clipboard_history_service.h"

#include "capabilities/clipboard/clipboard_image_payload.h"
#include "capabilities/clipboard/clipboard_pasteboard_types.h"
#include "core/image_file.h"
#include "foundation/atomic_file.h"
#include "foundation/product_paths.h"
#include "support/log.h"
#include "support/main_thread.h"
#include "support/precondition.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace vl::clipboard {

namespace {

QString imageFingerprint(const QByteArray& data)
{
    return core::ImageFile::fingerprint(QCryptographicHash::hash(data, QCryptographicHash::Sha256));
}

QString uuidName(const QUuid& id)
{
    return support::uuidText(id);
}

// The file URLs of a text/uri-list, file addresses only.
QStringList filePaths(const platform::PasteboardItem& item)
{
    QStringList paths;
    const auto list = item.data(platform::pasteboardType::uriList);
    if (!list)
        return paths;
    for (const QByteArray& rawLine : list->split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QUrl url = QUrl::fromEncoded(line);
        if (url.isLocalFile())
            paths.push_back(url.toLocalFile());
    }
    return paths;
}

const support::Log& historyLog()
{
    static const support::Log log(QStringLiteral("clipboard-history"));
    return log;
}

void logRefusedText()
{
    historyLog().notice(QStringLiteral("copied text not recorded reason=too-large limit=%1")
                            .arg(ClipboardHistoryService::largestText));
}

const support::Clock& systemClock()
{
    static const support::SystemClock clock;
    return clock;
}

} // namespace

ClipboardHistoryService::ImageWriter ClipboardHistoryService::backgroundImageWriter()
{
    return [](QByteArray bytes, QString path, foundation::FileManager* fileManager,
              std::function<void(bool, QString)> done) {
        auto* watcher = new QFutureWatcher<QString>();
        QObject::connect(watcher, &QFutureWatcher<QString>::finished, watcher, [watcher, done = std::move(done)] {
            const QString error = watcher->result();
            watcher->deleteLater();
            done(error.isEmpty(), error);
        });
        watcher->setFuture(QtConcurrent::run([bytes = std::move(bytes), path, fileManager]() -> QString {
            try {
                foundation::writeFileAtomically(bytes, path, *fileManager);
                return {};
            } catch (const std::exception& error) {
                return QString::fromUtf8(error.what()).isEmpty() ? QStringLiteral("error")
                                                                 : QString::fromUtf8(error.what());
            }
        }));
    };
}

ClipboardHistoryService::ClipboardHistoryService(Environment environment, QObject* parent)
    : QObject(parent)
    , m_environment(std::move(environment))
    , m_pasteboard(m_environment.pasteboard)
    , m_fileManager(m_environment.fileManager ? m_environment.fileManager : &foundation::FileManager::standard())
    , m_tracker(m_environment.reader)
{
    VL_PRECONDITION(m_pasteboard && m_environment.scheduler, "clipboard history: needs a pasteboard and a scheduler");
    const foundation::ProductPaths paths = foundation::ProductPaths::current();
    m_storagePath = m_environment.storagePath.value_or(
        foundation::currentPath(foundation::VellumetFolderItem::clipboardHistory, paths));
    m_files.mediaFolder = m_environment.mediaFolder.value_or(
        foundation::currentPath(foundation::VellumetFolderItem::clipboardMedia, paths));
    m_files.fileManager = m_fileManager;

    // Version 1, set aside when unreadable: the store's defaults. A given file keeps its copies
    // beside it (the store's default, an empty folder); the product's file, in its own folder.
    m_store = std::make_unique<ClipboardHistoryFile>(foundation::JSONFileStoreConfiguration{
        .path = m_storagePath,
        .name = QStringLiteral("clipboardHistory"),
        .copiesFolder = m_environment.storagePath
                            ? QString()
                            : QDir(paths.vellumetFolder).filePath(QStringLiteral("clipboard_history")),
        .fileManager = m_fileManager,
        .clock = m_environment.clock});
    m_lastChangeCount = m_pasteboard->changeCount();
    m_deferredSaves = std::make_unique<foundation::DeferredSaves>([this]() -> foundation::DeferredSaves::Write {
        if (!m_store->isWritable())
            return {};
        return [store = m_store.get(), list = foundation::LenientList<ClipboardEntry>{m_entries, 0}] {
            try {
                store->save(list);
            } catch (const std::exception&) {
                // Logged by the store; the entries reach the file with the next save.
            }
        };
    });

    for (const QString& folder : {QFileInfo(m_storagePath).absolutePath(), m_files.mediaFolder}) {
        try {
            foundation::createPrivateFolder(folder, *m_fileManager);
        } catch (const std::exception& error) {
            m_failures.record(QStringLiteral("clipboard-folder"), error);
        }
    }

    auto load = m_store->load();
    std::vector<ClipboardEntry> loaded;
    switch (load.kind) {
    case foundation::JSONFileLoadKind::loaded:
    case foundation::JSONFileLoadKind::copied:
        if (load.value)
            loaded = load.value->elements;
        break;
    case foundation::JSONFileLoadKind::newer:
        if (load.value)
            loaded = load.value->elements;
        else
            m_holdsItemsItCantRead = true;
        break;
    case foundation::JSONFileLoadKind::unreadable:
        m_holdsItemsItCantRead = true;
        break;
    case foundation::JSONFileLoadKind::recovered:
    case foundation::JSONFileLoadKind::missing:
        break;
    }
    // Only a history this build can read and write knows which media files are its own.
    if (m_store->isWritable() && !m_holdsItemsItCantRead)
        sweepMedia(loaded);
    m_entries = applyLimit(loaded).first;
    ++m_entriesGeneration;
}

void ClipboardHistoryService::sweepMedia(const std::vector<ClipboardEntry>& loaded)
{
    // What an interrupted write left (its temporary file, once old enough not to be a write under
    // way) and what no entry names any more (a crash between a media file's write and the save
    // that names it, or a file left by a failed delete). Files of entries that the limit dropped
    // at this load stay until the history is next cleared.
    foundation::removeStaleTemporaryFiles(m_files.mediaFolder, *m_fileManager);
    foundation::removeStaleTemporaryFiles(QFileInfo(m_storagePath).absolutePath(), *m_fileManager);
    QSet<QString> named;
    for (const ClipboardEntry& entry : loaded) {
        if (entry.mediaPath)
            named.insert(resolvedPath(*entry.mediaPath));
    }
    QStringList names;
    if (m_fileManager->contentsOfFolder(m_files.mediaFolder, &names) != 0)
        return;
    const QDir folder(m_files.mediaFolder);
    int removed = 0;
    for (const QString& name : std::as_const(names)) {
        if (name.startsWith(QLatin1Char('.')) && name.endsWith(QLatin1String(".tmp")))
            continue;
        const QString path = folder.filePath(name);
        if (!named.contains(resolvedPath(path)) && m_fileManager->removeItem(path) == 0)
            ++removed;
    }
    if (removed > 0)
        historyLog().notice(QStringLiteral("orphaned media removed count=%1").arg(removed));
}

ClipboardHistoryService::~ClipboardHistoryService()
{
    m_timer.cancel();
    m_deferredSaves.reset();
}

void ClipboardHistoryService::flushSaves()
{
    m_deferredSaves->flush();
}

QDateTime ClipboardHistoryService::now() const
{
    return (m_environment.clock ? *m_environment.clock : systemClock()).now();
}

void ClipboardHistoryService::setSuppressedChangeCount(std::optional<qint64> count)
{
    m_suppressedChangeCount = count;
}

void ClipboardHistoryService::setEnabled(bool enabled)
{
    if (m_isEnabled == enabled)
        return;
    m_isEnabled = enabled;
    Q_EMIT enabledChanged();
}

void ClipboardHistoryService::setEntries(std::vector<ClipboardEntry> entries)
{
    if (entries == m_entries)
        return;
    m_entries = std::move(entries);
    ++m_entriesGeneration;
    Q_EMIT entriesChanged();
}

// ---- polling ------------------------------------------------------------------------------------

void ClipboardHistoryService::start()
{
    if (m_polling)
        return;
    m_lastChangeCount = m_pasteboard->changeCount();
    m_suppressedChangeCount.reset();
    m_tracker.forgetSamples();
    m_polling = true;
    // The change notice is the clock. The tick runs a moment later, never inside the notice: a
    // writer of our own sets the suppressed change count right after its write, which is when Qt
    // reports it.
    m_changeConnection = connect(m_pasteboard, &platform::Pasteboard::changed, this, [this] { scheduleTick(); });
    Q_EMIT pollingChanged();
}

void ClipboardHistoryService::stop()
{
    if (!m_polling)
        return;
    m_polling = false;
    disconnect(m_changeConnection);
    m_timer.cancel();
    m_timer = {};
    Q_EMIT pollingChanged();
}

void ClipboardHistoryService::scheduleTick()
{
    if (m_timer.isPending())
        return;
    QPointer<ClipboardHistoryService> self(this);
    m_timer = m_environment.scheduler->schedule(std::chrono::milliseconds(0), [self] {
        if (self && self->m_polling)
            self->poll();
    });
}

void ClipboardHistoryService::poll()
{
    const qint64 count = m_pasteboard->changeCount();
    if (count == m_lastChangeCount)
        return;
    m_lastChangeCount = count;
    m_lastChangeSeenAt = now();
    if (m_suppressedChangeCount) {
        const bool own = *m_suppressedChangeCount == count;
        m_suppressedChangeCount.reset();
        if (own)
            return;
    }
    if (!m_store->isWritable())
        return;
    m_tracker.recordSample();
    readContents();
}

void ClipboardHistoryService::readContents()
{
    if (m_reading) {
        m_readAgain = true;
        return;
    }
    m_reading = true;
    QPointer<ClipboardHistoryService> self(this);
    const qint64 count = m_pasteboard->changeCount();
    m_pasteboard->read(platform::PasteboardReadLimits{largestImage, largestText},
                       [self, count](platform::PasteboardRead read) {
                           if (!self)
                               return;
                           self->m_reading = false;
                           // The clipboard changed while the read ran: what it found may be the
                           // newer contents, perhaps our own write, which its own tick decides on.
                           if (self->m_polling && self->m_pasteboard->changeCount() == count)
                               self->capture(read);
                           if (self && std::exchange(self->m_readAgain, false) && self->m_polling)
                               self->readContents();
                       });
}

void ClipboardHistoryService::capture(const platform::PasteboardRead& read)
{
    if (!m_store->isWritable())
        return;
    if (read.timedOut)
        historyLog().notice(QStringLiteral("clipboard read gave up reason=deadline"));
    const bool textTooLarge = read.oversizedTypes.contains(platform::pasteboardType::plainText);
    if (!read.item) {
        if (textTooLarge)
            logRefusedText();
        return;
    }
    const auto& contents = read.item;
    if (pasteboardTypes::mustNotRecord(*contents))
        return;
    const auto app = m_tracker.sourceApp(*contents, read.owner);
    const auto domain = ClipboardSourceTracker::sourceDomain(*contents);

    const QStringList files = filePaths(*contents);
    if (!files.isEmpty()) {
        const auto image = std::find_if(files.begin(), files.end(), [](const QString& path) {
            return core::ImageFile::Kind::forPath(path).has_value();
        });
        if (image == files.end())
            return;
        const auto loaded = core::ImageFile::load(*image);
        if (!loaded)
            return;
        addImage(loaded->data, loaded->kind.pasteboardType, loaded->kind.fileExtension, *image, app, domain);
        return;
    }
    if (const auto payload = ClipboardImagePayload::read(*contents)) {
        addImage(payload->data, payload->type, payload->fileExtension, std::nullopt, app, domain);
        return;
    }
    const auto text = contents->string();
    if (textTooLarge || (text && storedTextSize(*text) > largestText)) {
        logRefusedText();
        return;
    }
    if (text && !text->isEmpty())
        addText(*text, app, domain);
}

qint64 ClipboardHistoryService::storedTextSize(const QString& text)
{
    // As the history file writes it: UTF-8, with quotes, backslashes and control characters
    // escaped (the last in six bytes at worst).
    qint64 size = 0;
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit < 0x20)
            size += 6;
        else if (unit == u'"' || unit == u'\\')
            size += 2;
        else if (unit < 0x80)
            size += 1;
        else if (unit < 0x800)
            size += 2;
        else
            size += 3; // a surrogate pair's four bytes are counted as six
    }
    return size;
}

// ---- recording ----------------------------------------------------------------------------------

void ClipboardHistoryService::addText(const QString& text, const std::optional<ClipboardSourceApp>& app,
                                      const std::optional<QString>& domain)
{
    ClipboardEntry entry;
    entry.id = QUuid::createUuid();
    entry.capturedAt = now();
    entry.text = text;
    entry.kind = ClipboardEntry::Kind::text;
    // No fingerprint: a text's history key is "text:" + the text already, and storing that
    // would hold every text twice.
    entry.sourceApp = app;
    entry.sourceDomain = domain;
    insert(std::move(entry));
}

bool ClipboardHistoryService::addImage(const QByteArray& data, const QString& type, const QString& extension,
                                       const std::optional<QString>& sourcePath,
                                       const std::optional<ClipboardSourceApp>& app,
                                       const std::optional<QString>& domain)
{
    if (!m_store->isWritable() || data.size() > largestImage)
        return false;
    const QString fingerprint = imageFingerprint(data);
    if (reuseNewest(fingerprint))
        return false;
    const auto capture = std::find_if(m_entries.begin(), m_entries.end(), [&](const ClipboardEntry& entry) {
        return entry.isScreenCaptureImage() && entry.fingerprint == fingerprint;
    });
    if (capture != m_entries.end()) {
        moveToTop(capture->id);
        return true;
    }
    if (m_screenshots) {
        if (const auto record = m_screenshots->screenshotRecord(fingerprint, data.size())) {
            if (screenshotEntry(*record, true))
                return true;
        }
    }
    ClipboardEntry entry;
    entry.id = QUuid::createUuid();
    entry.capturedAt = now();
    entry.kind = ClipboardEntry::Kind::image;
    entry.mediaPath = QDir(m_files.mediaFolder).filePath(uuidName(entry.id) + QLatin1Char('.') + extension);
    entry.mediaPasteboardType = type;
    entry.fingerprint = fingerprint;
    entry.sourcePath = sourcePath;
    entry.sourceApp = app;
    entry.sourceDomain = domain;

    const QString path = *entry.mediaPath;
    QPointer<ClipboardHistoryService> self(this);
    auto done = [self, entry, path, fileManager = m_fileManager](bool written, const QString& error) mutable {
        if (!self) {
            if (written)
                fileManager->removeItem(path);
            return;
        }
        --self->m_pendingWrites;
        if (!written) {
            self->m_failures.record(QStringLiteral("clipboard-image-write"),
                                    std::runtime_error(error.toStdString()));
            fileManager->removeItem(path);
            return;
        }
        if (!self->m_store->isWritable()) {
            fileManager->removeItem(path);
            return;
        }
        self->insert(std::move(entry));
    };
    ++m_pendingWrites;
    if (m_environment.imageWriter) {
        m_environment.imageWriter(data, path, m_fileManager, std::move(done));
        return true;
    }
    QString error;
    bool written = true;
    try {
        foundation::writeFileAtomically(data, path, *m_fileManager);
    } catch (const std::exception& failure) {
        written = false;
        error = QString::fromUtf8(failure.what());
    }
    done(written, error);
    return written;
}

void ClipboardHistoryService::insert(ClipboardEntry entry)
{
    if (!m_store->isWritable())
        return;
    const QString key = entry.historyKey();
    if (reuseNewest(key))
        return;
    std::vector<ClipboardEntry> next;
    next.reserve(m_entries.size() + 1);
    next.push_back(std::move(entry));
    for (const ClipboardEntry& old : m_entries) {
        if (!old.isScreenCaptureImage() && old.historyKey() == key) {
            m_files.removeMedia(old);
            continue;
        }
        next.push_back(old);
    }
    auto [kept, dropped] = applyLimit(next);
    for (const ClipboardEntry& gone : dropped)
        m_files.removeMedia(gone);
    setEntries(std::move(kept));
    save();
}

bool ClipboardHistoryService::reuseNewest(const QString& key)
{
    if (m_entries.empty() || m_entries.front().historyKey() != key)
        return false;
    unhide(m_entries.front().id);
    return true;
}

std::pair<std::vector<ClipboardEntry>, std::vector<ClipboardEntry>>
ClipboardHistoryService::applyLimit(const std::vector<ClipboardEntry>& list)
{
    std::vector<ClipboardEntry> kept, dropped;
    int counted = 0;
    for (const ClipboardEntry& entry : list) {
        if (entry.isScreenCaptureImage()) {
            kept.push_back(entry);
        } else if (counted < itemLimit) {
            ++counted;
            kept.push_back(entry);
        } else {
            dropped.push_back(entry);
        }
    }
    return {std::move(kept), std::move(dropped)};
}

void ClipboardHistoryService::moveToTop(const QUuid& id)
{
    if (!m_store->isWritable())
        return;
    const auto found = std::find_if(m_entries.begin(), m_entries.end(),
                                    [&](const ClipboardEntry& entry) { return entry.id == id; });
    if (found == m_entries.end())
        return;
    ClipboardEntry moved = *found;
    moved.isHiddenFromClipboardTab = false;
    std::vector<ClipboardEntry> next = m_entries;
    next.erase(next.begin() + (found - m_entries.begin()));
    next.insert(next.begin(), std::move(moved));
    setEntries(std::move(next));
    save();
}

void ClipboardHistoryService::unhide(const QUuid& id)
{
    if (!m_store->isWritable())
        return;
    std::vector<ClipboardEntry> next = m_entries;
    for (ClipboardEntry& entry : next) {
        if (entry.id == id && entry.isHiddenFromClipboardTab) {
            entry.isHiddenFromClipboardTab = false;
            setEntries(std::move(next));
            save();
            return;
        }
    }
}

std::optional<ClipboardEntry> ClipboardHistoryService::screenshotEntry(const core::ScreenshotRecord& record,
                                                                        bool atTop)
{
    const QString path = standardizedPath(record.file.toLocalFile());
    if (m_pathsGeneration != m_entriesGeneration) {
        m_entryPaths.clear();
        for (const ClipboardEntry& entry : m_entries) {
            if (entry.mediaPath)
                m_entryPaths.insert(standardizedPath(*entry.mediaPath));
            if (entry.sourcePath)
                m_entryPaths.insert(standardizedPath(*entry.sourcePath));
        }
        m_pathsGeneration = m_entriesGeneration;
    }
    if (m_entryPaths.contains(path)) {
        for (const ClipboardEntry& entry : m_entries) {
            if (entry.refersTo({path}))
                return entry;
        }
    }
    if (!m_store->isWritable())
        return std::nullopt;
    const auto loaded = core::ImageFile::load(path);
    if (!loaded)
        return std::nullopt;
    ClipboardEntry entry;
    const bool idTaken = std::any_of(m_entries.begin(), m_entries.end(),
                                     [&](const ClipboardEntry& other) { return other.id == record.id; });
    entry.id = idTaken || record.id.isNull() ? QUuid::createUuid() : record.id;
    entry.capturedAt = record.capturedAt;
    entry.kind = ClipboardEntry::Kind::image;
    entry.mediaPath = path;
    entry.sourcePath = path;
    entry.mediaPasteboardType = loaded->kind.pasteboardType;
    entry.fingerprint = imageFingerprint(loaded->data);
    entry.isScreenCapture = true;
    // The entries move over rather than being copied: a history of thousands of screenshots
    // takes each new one in as quickly as the first.
    const auto later = atTop ? m_entries.begin()
                             : std::find_if(m_entries.begin(), m_entries.end(), [&](const ClipboardEntry& other) {
                                   return other.capturedAt < entry.capturedAt;
                               });
    std::vector<ClipboardEntry> next;
    next.reserve(m_entries.size() + 1);
    next.insert(next.end(), std::make_move_iterator(m_entries.begin()), std::make_move_iterator(later));
    next.push_back(entry);
    next.insert(next.end(), std::make_move_iterator(later), std::make_move_iterator(m_entries.end()));
    m_entries.clear();
    const bool pathsCurrent = m_pathsGeneration == m_entriesGeneration;
    setEntries(std::move(next));
    if (pathsCurrent) {
        m_entryPaths.insert(path);
        m_pathsGeneration = m_entriesGeneration;
    }
    // Screenshots can come by the thousand: the history is written once for all that came within
    // a moment, and not on this thread.
    m_deferredSaves->request();
    return entry;
}

bool ClipboardHistoryService::save()
{
    // This write holds every entry: no earlier one may land after it.
    m_deferredSaves->settle();
    if (!m_store->isWritable())
        return false;
    try {
        m_store->save(foundation::LenientList<ClipboardEntry>{m_entries, 0});
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// ---- writing back, deleting, clearing ---------------------------------------------------------------

bool ClipboardHistoryService::writeToPasteboard(const ClipboardEntry& entry, bool refile)
{
    platform::PasteboardItem item;
    if (entry.isImage()) {
        if (!entry.mediaPath || !entry.mediaPasteboardType)
            return false;
        const auto mime = pasteboardTypes::mimeTypeForImageType(*entry.mediaPasteboardType);
        QByteArray data;
        if (!mime || foundation::FileManager::standard().readFile(*entry.mediaPath, &data) != 0 || data.isEmpty())
            return false;
        item.setData(*mime, data);
        if (entry.sourcePath)
            item.setData(platform::pasteboardType::uriList,
                         QUrl::fromLocalFile(*entry.sourcePath).toEncoded() + QByteArrayLiteral("\r\n"));
    } else {
        item = platform::PasteboardItem::text(entry.text);
    }
    if (!m_pasteboard->write(item))
        return false;
    m_lastChangeCount = m_pasteboard->changeCount();
    if (refile) {
        m_lastChangeSeenAt = now();
        unhide(entry.id);
    }
    m_suppressedChangeCount.reset();
    return true;
}

bool ClipboardHistoryService::isHeldByIndex(const ClipboardEntry& entry) const
{
    return m_screenshots && entry.mediaPath && m_screenshots->isScreenshot(*entry.mediaPath);
}

void ClipboardHistoryService::deleteEntry(const ClipboardEntry& entry)
{
    if (!entry.isScreenCaptureImage() || isHeldByIndex(entry)) {
        remove(entry);
        return;
    }
    if (!m_store->isWritable())
        return;
    std::vector<ClipboardEntry> next = m_entries;
    for (ClipboardEntry& held : next) {
        if (held.id == entry.id)
            held.isHiddenFromClipboardTab = true;
    }
    setEntries(std::move(next));
    save();
}

bool ClipboardHistoryService::remove(const ClipboardEntry& entry)
{
    if (!m_store->isWritable())
        return false;
    m_files.removeMedia(entry);
    std::vector<ClipboardEntry> next = m_entries;
    std::erase_if(next, [&](const ClipboardEntry& held) { return held.id == entry.id; });
    setEntries(std::move(next));
    save();
    return true;
}

void ClipboardHistoryService::clear()
{
    std::vector<ClipboardEntry> kept;
    for (const ClipboardEntry& entry : m_entries) {
        if (entry.isScreenCaptureImage() && !isHeldByIndex(entry)) {
            ClipboardEntry hidden = entry;
            hidden.isHiddenFromClipboardTab = true;
            kept.push_back(hidden);
        }
    }
    m_deferredSaves->settle();
    const auto result = m_store->reset(foundation::LenientList<ClipboardEntry>{kept, 0});
    if (result == foundation::JSONFileResetResult::failed)
        return;
    m_holdsItemsItCantRead = false;
    setEntries(kept);
    m_files.removeOrphans(kept);
}

void ClipboardHistoryService::ignoreCurrentContents()
{
    m_suppressedChangeCount = m_pasteboard->changeCount();
}

// ---- the screenshot side ----------------------------------------------------------------------------

bool ClipboardHistoryService::sawChange(const QDateTime& date)
{
    if (m_polling)
        poll();
    return m_lastChangeSeenAt && *m_lastChangeSeenAt >= date;
}

void ClipboardHistoryService::addScreenshot(const core::ScreenshotRecord& record, bool copies)
{
    if (m_isEnabled) {
        if (const auto entry = screenshotEntry(record, true)) {
            if (copies)
                writeToPasteboard(*entry, false);
            return;
        }
    }
    if (copies)
        copyImageFile(record.file.toLocalFile());
}

bool ClipboardHistoryService::copyScreenshot(const core::ScreenshotRecord& record)
{
    if (m_isEnabled) {
        if (const auto entry = screenshotEntry(record, false))
            return writeToPasteboard(*entry, true);
    }
    const auto loaded = core::ImageFile::load(record.file.toLocalFile());
    if (!loaded)
        return false;
    ClipboardEntry transient;
    transient.id = QUuid::createUuid();
    transient.capturedAt = now();
    transient.kind = ClipboardEntry::Kind::image;
    transient.mediaPath = transient.sourcePath = record.file.toLocalFile();
    transient.mediaPasteboardType = loaded->kind.pasteboardType;
    transient.fingerprint = imageFingerprint(loaded->data);
    transient.isScreenCapture = true;
    return writeToPasteboard(transient, true);
}

bool ClipboardHistoryService::copyImageFile(const QString& path)
{
    const auto loaded = core::ImageFile::load(path);
    if (!loaded)
        return false;
    ClipboardEntry transient;
    transient.id = QUuid::createUuid();
    transient.capturedAt = now();
    transient.kind = ClipboardEntry::Kind::image;
    transient.mediaPath = transient.sourcePath = path;
    transient.mediaPasteboardType = loaded->kind.pasteboardType;
    transient.fingerprint = imageFingerprint(loaded->data);
    transient.isScreenCapture = true;
    return writeToPasteboard(transient, false);
}

QStringList ClipboardHistoryService::removeScreenshots(const QStringList& paths)
{
    if (m_holdsItemsItCantRead)
        return paths;
    QSet<QString> standardized;
    for (const QString& path : paths)
        standardized.insert(standardizedPath(path));
    std::vector<ClipboardEntry> matches;
    for (const ClipboardEntry& entry : m_entries) {
        if (entry.isScreenCaptureImage() && entry.refersTo(standardized))
            matches.push_back(entry);
    }
    if (matches.empty())
        return {};
    QStringList held;
    for (const QString& path : paths) {
        const QSet<QString> one{standardizedPath(path)};
        if (std::any_of(matches.begin(), matches.end(), [&](const ClipboardEntry& entry) { return entry.refersTo(one); }))
            held.push_back(path);
    }
    if (!m_store->isWritable())
        return held;
    const std::vector<ClipboardEntry> old = m_entries;
    std::vector<ClipboardEntry> next = m_entries;
    std::erase_if(next, [&](const ClipboardEntry& entry) {
        return entry.isScreenCaptureImage() && entry.refersTo(standardized);
    });
    setEntries(std::move(next));
    if (save())
        return {};
    setEntries(old);
    return held;
}

std::vector<core::ScreenshotRecord> ClipboardHistoryService::screenCaptureRecords() const
{
    std::vector<core::ScreenshotRecord> records;
    for (const ClipboardEntry& entry : m_entries) {
        if (!entry.isScreenCaptureImage() || !entry.mediaPath)
            continue;
        core::ScreenshotRecord record;
        record.id = entry.id;
        record.file = QUrl::fromLocalFile(*entry.mediaPath);
        record.capturedAt = entry.capturedAt;
        record.pasteboardType = entry.mediaPasteboardType;
        record.fingerprint = entry.fingerprint;
        if (entry.sourceApp)
            record.sourceAppName = entry.sourceApp->name;
        records.push_back(record);
    }
    return records;
}

int ClipboardHistoryService::removeEntries(const QString& folder, const QSet<QString>& names)
{
    if (!m_store->isWritable())
        return 0;
    const QString standardFolder = standardizedPath(folder);
    const QString canonicalFolder = foundation::ProductPaths::canonicalPath(folder);
    std::vector<ClipboardEntry> next = m_entries;
    const auto before = next.size();
    std::erase_if(next, [&](const ClipboardEntry& entry) {
        if (!entry.isScreenCaptureImage() || !entry.isHiddenFromClipboardTab || !entry.mediaPath)
            return false;
        const QFileInfo file(*entry.mediaPath);
        const QString parent = standardizedPath(file.absolutePath());
        const bool inFolder =
            parent == standardFolder || foundation::ProductPaths::canonicalPath(parent) == canonicalFolder;
        return inFolder && names.contains(file.fileName());
    });
    const int removed = int(before - next.size());
    if (removed == 0)
        return 0;
    setEntries(std::move(next));
    return save() ? removed : 0;
}

} // namespace vl::clipboard
