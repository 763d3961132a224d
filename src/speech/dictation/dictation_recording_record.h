#pragma once

// What the dictation history keeps of one recording: the record "meta.json" beside its audio,
// a recording still in progress, and a listed entry, with the derived values the history shows.
#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>

namespace vl::speech {

enum class DictationRecordingState { recording, transcribing, completed, interrupted, failed };

QString toString(DictationRecordingState state);
std::optional<DictationRecordingState> recordingStateFromString(const QString& raw);

class MetadataDecodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct DictationRecordingMetadata {
    QString id;
    QDateTime datetime;
    double duration = 0;
    QString languageSelected;
    QString result;
    QString audioFile;
    QString appVersion;
    std::optional<QString> transcriptionError;
    std::optional<DictationRecordingState> state;
    std::optional<double> processingTime;

    // Pretty-printed JSON with sorted keys; absent fields are left out; the date in whole UTC seconds.
    QByteArray encoded() const;
    // Throws MetadataDecodingError for a missing or mistyped key, a date with fractional seconds or
    // in another form, an unknown state, or an audio file that is not a plain file name.
    static DictationRecordingMetadata decode(const QByteArray& json);
    // A name of a file in the record's own folder ("" for none): no path, no "." or "..".
    static bool isPlainAudioFileName(const QString& name);
    // A record is a few hundred bytes; anything far larger is not one.
    static constexpr qint64 maximumEncodedSize = 1024 * 1024;

    // A record without a state counts as failed with an error and as completed without one.
    bool isCompleted() const;
    bool isFailed() const;

    QString displayTranscript() const;
    // `automatic` gives the locale "auto" stands for at the moment of the call.
    QString resolvedLanguageIdentifier(const std::function<QString()>& automatic) const;
    QString languageDisplayName(const std::function<QString()>& automatic) const;

    friend bool operator==(const DictationRecordingMetadata&, const DictationRecordingMetadata&) = default;
};

struct PendingDictationRecording {
    QString id;
    QDateTime capturedAt;
    QString directoryURL;
    QString audioURL;
    friend bool operator==(const PendingDictationRecording&, const PendingDictationRecording&) = default;
};

struct DictationHistoryEntry {
    DictationRecordingMetadata metadata;
    QString directoryURL;
    std::optional<QString> audioURL;

    const QString& id() const { return metadata.id; }
    bool canRetryTranscription() const;
    friend bool operator==(const DictationHistoryEntry&, const DictationHistoryEntry&) = default;
};

// The UTC date-time with whole seconds and a trailing Z; parsing refuses fractional seconds.
QString internetDateTime(const QDateTime& date);
std::optional<QDateTime> parseInternetDateTime(const QString& text);

} // namespace vl::speech
