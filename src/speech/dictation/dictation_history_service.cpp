#include "speech/dictation/dictation_history_service.h"

#include "foundation/atomic_file.h"
#include "foundation/file_error.h"
#include "foundation/product_paths.h"
#include "speech/dictation_error.h"
#include "speech/whisper/wav_header_repair.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <sys/stat.h>

namespace vl::speech {

namespace {

const QString metaName = QStringLiteral("meta.json");
const QString audioName = QStringLiteral("output.wav");

QString child(const QString& folder, const QString& name)
{
    return folder + QLatin1Char('/') + name;
}

QString folderName(const QString& folder)
{
    return QFileInfo(folder).fileName();
}

} // namespace

QString DictationHistoryService::defaultRecordingsFolder()
{
    const foundation::ProductPaths paths = foundation::ProductPaths::current();
    return foundation::currentPath(foundation::VellumetFolderItem::dictationHistory, paths);
}

DictationHistoryService::DictationHistoryService(foundation::FileManager& fileManager,
                                                 std::optional<QString> recordingsFolder, QString appVersion,
                                                 const platform::AudioFileReading& audio, QObject* parent)
    : QObject(parent), m_files(fileManager), m_folder(recordingsFolder.value_or(defaultRecordingsFolder())),
      m_appVersion(std::move(appVersion)), m_audio(audio)
{
    for (const QString& folder : {QFileInfo(m_folder).path(), m_folder}) {
        try {
            foundation::createPrivateFolder(folder, m_files);
        } catch (const std::exception& error) {
            m_failures.record(QStringLiteral("dictation-history-folder"), error);
        }
    }
    reload();
}

bool DictationHistoryService::exists(const QString& path) const
{
    struct stat status {};
    return m_files.status(path, &status) == 0;
}

void DictationHistoryService::setEntries(QList<DictationHistoryEntry> entries)
{
    if (entries == m_entries)
        return;
    m_entries = std::move(entries);
    Q_EMIT entriesChanged();
}

void DictationHistoryService::setActive(QSet<QString> active)
{
    if (active == m_active)
        return;
    m_active = std::move(active);
    Q_EMIT activeRecordingIDsChanged();
}

void DictationHistoryService::sortEntries(QList<DictationHistoryEntry>& entries)
{
    std::stable_sort(entries.begin(), entries.end(), [](const DictationHistoryEntry& a, const DictationHistoryEntry& b) {
        if (a.metadata.datetime != b.metadata.datetime)
            return a.metadata.datetime > b.metadata.datetime;
        return a.metadata.id > b.metadata.id;
    });
}

void DictationHistoryService::reload()
{
    QStringList names;
    QList<DictationHistoryEntry> loaded;
    if (m_files.contentsOfFolder(m_folder, &names) == 0) {
        for (const QString& name : names) {
            if (name.startsWith(QLatin1Char('.')))
                continue;
            struct stat status {};
            // A link is not followed: only real folders are recordings.
            if (m_files.status(child(m_folder, name), &status) != 0 || !S_ISDIR(status.st_mode))
                continue;
            // What saves of the record that were cut short left behind.
            foundation::removeStaleTemporaryFiles(child(m_folder, name), m_files);
            if (auto entry = loadEntry(child(m_folder, name)))
                loaded.append(*entry);
        }
    }
    sortEntries(loaded);
    setEntries(std::move(loaded));
}

std::optional<double> DictationHistoryService::audioDuration(const QString& file) const
{
    struct stat status {};
    if (m_files.status(file, &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    const auto info = m_audio.info(file);
    if (!info || info->frames <= 0 || info->sampleRate <= 0)
        return std::nullopt;
    return double(info->frames) / info->sampleRate;
}

void DictationHistoryService::writeMetadata(const DictationRecordingMetadata& record, const QString& folder)
{
    foundation::writeFileAtomically(record.encoded(), child(folder, metaName), m_files);
}

std::optional<DictationHistoryEntry> DictationHistoryService::loadEntry(const QString& folder)
{
    const QString recordPath = child(folder, metaName);
    const QString audio = child(folder, audioName);
    QByteArray bytes;
    struct stat recordStatus {};
    const bool recordPresent = m_files.status(recordPath, &recordStatus) == 0;
    if (recordPresent && recordStatus.st_size > DictationRecordingMetadata::maximumEncodedSize) {
        // Far larger than any record: not read at all (it would hold the caller for seconds).
        reportUndecodable(folder);
        return std::nullopt;
    }
    if (m_files.readFile(recordPath, &bytes) != 0) {
        WAVHeaderRepair::repair(audio);
        const auto length = audioDuration(audio);
        if (!length)
            return std::nullopt;
        DictationRecordingMetadata record;
        record.id = folderName(folder);
        const QStringList pieces = record.id.split(QLatin1Char('-'), Qt::SkipEmptyParts);
        bool parsed = false;
        const qint64 seconds = pieces.isEmpty() ? 0 : pieces.first().toLongLong(&parsed);
        if (parsed) {
            record.datetime = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
        } else {
            const QDateTime created = QFileInfo(audio).birthTime();
            record.datetime = created.isValid() ? created.toUTC() : QDateTime::currentDateTimeUtc();
        }
        record.datetime = QDateTime::fromSecsSinceEpoch(record.datetime.toSecsSinceEpoch(), Qt::UTC);
        record.duration = std::max(0.0, *length);
        record.languageSelected = QStringLiteral("und");
        record.audioFile = audioName;
        record.appVersion = m_appVersion;
        record.transcriptionError = interruptedMessage;
        record.state = DictationRecordingState::interrupted;
        try {
            writeMetadata(record, folder);
        } catch (const std::exception& error) {
            m_failures.record(QStringLiteral("dictation-metadata-recover"), error);
        }
        return DictationHistoryEntry{record, folder, audio};
    }
    DictationRecordingMetadata record;
    try {
        record = DictationRecordingMetadata::decode(bytes);
    } catch (const MetadataDecodingError&) {
        reportUndecodable(folder);
        return std::nullopt;
    }
    if (record.state == DictationRecordingState::recording || record.state == DictationRecordingState::transcribing) {
        if (m_active.contains(record.id)) {
            for (const auto& entry : m_entries)
                if (entry.id() == record.id)
                    return entry;
            return std::nullopt;
        }
        const QString cut = child(folder, record.audioFile.isEmpty() ? audioName : record.audioFile);
        WAVHeaderRepair::repair(child(folder, audioName));
        const auto length = audioDuration(child(folder, audioName));
        DictationRecordingMetadata interrupted;
        interrupted.id = record.id;
        interrupted.datetime = record.datetime;
        interrupted.languageSelected = record.languageSelected;
        interrupted.audioFile = record.audioFile;
        interrupted.duration = std::max(0.0, length.value_or(record.duration));
        interrupted.appVersion = m_appVersion;
        interrupted.transcriptionError = interruptedMessage;
        interrupted.state = DictationRecordingState::interrupted;
        Q_UNUSED(cut);
        try {
            writeMetadata(interrupted, folder);
        } catch (const std::exception& error) {
            m_failures.record(QStringLiteral("dictation-metadata-recover"), error);
        }
        record = interrupted;
    }
    const QString audioFile = child(folder, record.audioFile);
    struct stat status {};
    // Only a regular file of the folder itself, never what a link leads to.
    const bool hasAudio = !record.audioFile.isEmpty() && m_files.status(audioFile, &status) == 0
        && S_ISREG(status.st_mode);
    return DictationHistoryEntry{record, folder, hasAudio ? std::optional<QString>(audioFile) : std::nullopt};
}

void DictationHistoryService::reportUndecodable(const QString& folder)
{
    const QString name = folderName(folder);
    if (!m_reportedUndecodable.contains(name)) {
        m_reportedUndecodable.insert(name);
        m_failures.record(QStringLiteral("dictation-metadata-decode"), FileFrameworkError(4864));
    }
}

PendingDictationRecording DictationHistoryService::beginRecording(const QDateTime& capturedAt, const QString& language)
{
    const qint64 seconds = capturedAt.toMSecsSinceEpoch() / 1000; // toward zero
    QString name = QString::number(seconds);
    QString folder = child(m_folder, name);
    for (int n = 2; exists(folder); ++n) {
        name = QString::number(seconds) + QLatin1Char('-') + QString::number(n);
        folder = child(m_folder, name);
    }
    if (const int error = m_files.createFolderWithIntermediates(folder, 0700))
        throw foundation::FileError::posix(error);
    PendingDictationRecording pending{name, capturedAt, folder, child(folder, audioName)};
    DictationRecordingMetadata record;
    record.id = name;
    record.datetime = capturedAt;
    record.languageSelected = language;
    record.audioFile = audioName;
    record.appVersion = m_appVersion;
    record.state = DictationRecordingState::recording;
    try {
        writeMetadata(record, folder);
    } catch (...) {
        m_files.removeItem(folder);
        throw;
    }
    QSet<QString> active = m_active;
    active.insert(name);
    setActive(std::move(active));
    return pending;
}

void DictationHistoryService::markTranscribing(const PendingDictationRecording& pending, const QString& language,
                                               double duration)
{
    DictationRecordingMetadata record;
    record.id = pending.id;
    record.datetime = pending.capturedAt;
    record.duration = std::max(0.0, duration);
    record.languageSelected = language;
    record.audioFile = QFileInfo(pending.audioURL).fileName();
    record.appVersion = m_appVersion;
    record.state = DictationRecordingState::transcribing;
    writeMetadata(record, pending.directoryURL);
}

DictationHistoryEntry DictationHistoryService::finishRecording(const PendingDictationRecording& pending,
                                                               const QString& result, const QString& language,
                                                               double duration, const std::optional<QString>& error,
                                                               std::optional<double> processingTime)
{
    const QString trimmed = result.trimmed();
    if (!error && trimmed.isEmpty())
        throw FileFrameworkError(FileFrameworkError::missingMandatoryProperty);
    if (!exists(pending.audioURL))
        throw FileFrameworkError(FileFrameworkError::noSuchFile);
    DictationRecordingMetadata record;
    record.id = pending.id;
    record.datetime = pending.capturedAt;
    record.duration = std::max(0.0, duration);
    record.languageSelected = language;
    record.result = trimmed;
    record.audioFile = QFileInfo(pending.audioURL).fileName();
    record.appVersion = m_appVersion;
    record.transcriptionError = error;
    record.state = error ? DictationRecordingState::failed : DictationRecordingState::completed;
    if (processingTime)
        record.processingTime = std::max(0.0, *processingTime);
    writeMetadata(record, pending.directoryURL);
    QSet<QString> active = m_active;
    active.remove(pending.id);
    setActive(std::move(active));
    // What a reader of the file gets back: the date in whole seconds.
    record.datetime = QDateTime::fromSecsSinceEpoch(record.datetime.toSecsSinceEpoch(), Qt::UTC);
    DictationHistoryEntry entry{record, pending.directoryURL, pending.audioURL};
    QList<DictationHistoryEntry> entries = m_entries;
    entries.removeIf([&](const DictationHistoryEntry& e) { return e.id() == pending.id; });
    entries.prepend(entry);
    setEntries(std::move(entries));
    return entry;
}

void DictationHistoryService::discard(const PendingDictationRecording& pending)
{
    QSet<QString> active = m_active;
    active.remove(pending.id);
    setActive(std::move(active));
    removeItem(pending.directoryURL, QStringLiteral("dictation-history-discard"));
}

DictationHistoryEntry DictationHistoryService::prepareForRetry(DictationHistoryEntry entry)
{
    if (!entry.audioURL || m_active.contains(entry.id()))
        return entry;
    const bool repaired = WAVHeaderRepair::repair(*entry.audioURL);
    if (repaired || entry.metadata.duration == 0) {
        const auto length = audioDuration(*entry.audioURL);
        if (length && *length != entry.metadata.duration) {
            DictationRecordingMetadata record = entry.metadata;
            record.duration = *length;
            try {
                writeMetadata(record, entry.directoryURL);
                upsert(record, entry.directoryURL, entry.audioURL);
                return DictationHistoryEntry{record, entry.directoryURL, entry.audioURL};
            } catch (const std::exception& error) {
                m_failures.record(QStringLiteral("dictation-metadata-retry"), error);
            }
        }
    }
    return entry;
}

void DictationHistoryService::beginRetry(DictationHistoryEntry entry, const QString& language)
{
    DictationRecordingMetadata record = entry.metadata;
    record.languageSelected = language;
    record.transcriptionError.reset();
    record.state = DictationRecordingState::transcribing;
    record.processingTime.reset();
    writeMetadata(record, entry.directoryURL);
    QSet<QString> active = m_active;
    active.insert(record.id);
    setActive(std::move(active));
    upsert(record, entry.directoryURL, entry.audioURL);
}

DictationHistoryEntry DictationHistoryService::finishRetry(DictationHistoryEntry entry, const QString& result,
                                                           const QString& language, const std::optional<QString>& error)
{
    const PendingDictationRecording pending{entry.id(), entry.metadata.datetime, entry.directoryURL,
                                            child(entry.directoryURL, entry.metadata.audioFile)};
    return finishRecording(pending, result, language, entry.metadata.duration, error, std::nullopt);
}

void DictationHistoryService::upsert(DictationRecordingMetadata record, QString folder, std::optional<QString> audio)
{
    QList<DictationHistoryEntry> entries = m_entries;
    entries.removeIf([&](const DictationHistoryEntry& e) { return e.id() == record.id; });
    entries.append(DictationHistoryEntry{record, folder, audio});
    sortEntries(entries);
    setEntries(std::move(entries));
}

bool DictationHistoryService::liesInRecordingsFolder(const QString& folder) const
{
    return QDir::cleanPath(QFileInfo(QDir::cleanPath(folder)).path()) == QDir::cleanPath(m_folder)
        && !QFileInfo(QDir::cleanPath(folder)).fileName().startsWith(QLatin1String(".."));
}

void DictationHistoryService::deleteEntry(DictationHistoryEntry entry)
{
    if (!liesInRecordingsFolder(entry.directoryURL))
        return;
    if (const int error = m_files.removeItem(entry.directoryURL)) {
        m_failures.record(QStringLiteral("dictation-history-delete"), foundation::FileError::posix(error));
        reload();
        return;
    }
    QList<DictationHistoryEntry> entries = m_entries;
    entries.removeIf([&](const DictationHistoryEntry& e) { return e.id() == entry.id(); });
    setEntries(std::move(entries));
}

void DictationHistoryService::clearAll()
{
    const QList<DictationHistoryEntry> snapshot = m_entries;
    for (const auto& entry : snapshot) {
        if (!liesInRecordingsFolder(entry.directoryURL))
            continue;
        if (const int error = m_files.removeItem(entry.directoryURL))
            m_failures.record(QStringLiteral("dictation-history-clear"), foundation::FileError::posix(error));
    }
    reload();
}

void DictationHistoryService::removeItem(const QString& path, const QString& stage)
{
    if (const int error = m_files.removeItem(path))
        m_failures.record(stage, foundation::FileError::posix(error));
}

} // namespace vl::speech
