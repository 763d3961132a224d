#pragma once

// Every dictation on disk and its listing: one folder per recording under the recordings folder,
// holding "output.wav" and "meta.json". The service makes the folder when a dictation starts,
// rewrites the record at every step, marks recordings a quit or crash left unfinished as
// interrupted at the next load, prepares retries, and deletes recordings. Removal never follows a
// symbolic link: a link is removed as a link, and a folder outside the recordings folder is not
// touched. Main thread; every operation runs to its end before the next.
#include "foundation/failure_log.h"
#include "foundation/file_manager.h"
#include "platform/audio/audio_file_reader.h"
#include "speech/dictation/dictation_recording_record.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

namespace vl::speech {

class DictationHistoryService : public QObject {
    Q_OBJECT
public:
    static inline const QString interruptedMessage = QStringLiteral("Recording was interrupted before transcription finished.");

    // Without a folder, the recordings folder of the product folder (or of the old Documents
    // folder when the launch move left it there). Creates the folder and loads; never fails.
    DictationHistoryService(foundation::FileManager& fileManager, std::optional<QString> recordingsFolder,
                            QString appVersion, const platform::AudioFileReading& audio = platform::audioFileReader(),
                            QObject* parent = nullptr);

    const QList<DictationHistoryEntry>& entries() const { return m_entries; }
    const QSet<QString>& activeRecordingIDs() const { return m_active; }
    const QSet<QString>& reportedUndecodable() const { return m_reportedUndecodable; }
    const QString& recordingsDirectory() const { return m_folder; }
    const QString& appVersion() const { return m_appVersion; }

    void reload();
    // Throws FileError (folder or record) .
    PendingDictationRecording beginRecording(const QDateTime& capturedAt, const QString& language);
    void markTranscribing(const PendingDictationRecording& pending, const QString& language, double duration);
    DictationHistoryEntry finishRecording(const PendingDictationRecording& pending, const QString& result,
                                          const QString& language, double duration,
                                          const std::optional<QString>& error, std::optional<double> processingTime);
    void discard(const PendingDictationRecording& pending);
    // Entries are taken by value: callers often pass one of entries(), which these replace.
    DictationHistoryEntry prepareForRetry(DictationHistoryEntry entry);
    void beginRetry(DictationHistoryEntry entry, const QString& language);
    DictationHistoryEntry finishRetry(DictationHistoryEntry entry, const QString& result, const QString& language,
                                      const std::optional<QString>& error);
    void deleteEntry(DictationHistoryEntry entry);
    void clearAll();

    void writeMetadata(const DictationRecordingMetadata& record, const QString& folder);
    std::optional<double> audioDuration(const QString& file) const;
    std::optional<DictationHistoryEntry> loadEntry(const QString& folder);
    void reportUndecodable(const QString& folder);

    static QString defaultRecordingsFolder();

Q_SIGNALS:
    void entriesChanged();
    void activeRecordingIDsChanged();

private:
    void upsert(DictationRecordingMetadata record, QString folder, std::optional<QString> audio);
    void removeItem(const QString& path, const QString& stage);
    bool exists(const QString& path) const;
    bool liesInRecordingsFolder(const QString& folder) const;
    void setEntries(QList<DictationHistoryEntry> entries);
    void setActive(QSet<QString> active);
    static void sortEntries(QList<DictationHistoryEntry>& entries);

    foundation::FileManager& m_files;
    QString m_folder;
    QString m_appVersion;
    const platform::AudioFileReading& m_audio;
    foundation::FailureLog m_failures{QStringLiteral("dictation")};
    QList<DictationHistoryEntry> m_entries;
    QSet<QString> m_active;
    QSet<QString> m_reportedUndecodable;
};

} // namespace vl::speech
