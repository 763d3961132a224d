#include "speech/dictation/dictation_recording_record.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>

namespace vl::speech {

QString toString(DictationRecordingState state)
{
    switch (state) {
    case DictationRecordingState::recording:
        return QStringLiteral("recording");
    case DictationRecordingState::transcribing:
        return QStringLiteral("transcribing");
    case DictationRecordingState::completed:
        return QStringLiteral("completed");
    case DictationRecordingState::interrupted:
        return QStringLiteral("interrupted");
    case DictationRecordingState::failed:
        return QStringLiteral("failed");
    }
    return {};
}

std::optional<DictationRecordingState> recordingStateFromString(const QString& raw)
{
    using S = DictationRecordingState;
    for (const S state : {S::recording, S::transcribing, S::completed, S::interrupted, S::failed})
        if (toString(state) == raw)
            return state;
    return std::nullopt;
}

QString internetDateTime(const QDateTime& date)
{
    return date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z');
}

std::optional<QDateTime> parseInternetDateTime(const QString& text)
{
    static const QRegularExpression form(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})[Tt](\\d{2}):(\\d{2}):(\\d{2})(?:([Zz])|([+-])(\\d{2}):(\\d{2}))$"));
    const auto match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QDate day(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt());
    if (!day.isValid() || !time.isValid())
        return std::nullopt;
    int offset = 0;
    if (match.captured(7).isEmpty()) {
        offset = (match.captured(9).toInt() * 60 + match.captured(10).toInt()) * 60;
        if (match.captured(8) == QLatin1String("-"))
            offset = -offset;
    }
    QDateTime date(day, time, Qt::UTC);
    return date.addSecs(-offset);
}

bool DictationRecordingMetadata::isPlainAudioFileName(const QString& name)
{
    if (name.isEmpty())
        return true; // no audio
    return name != QLatin1String(".") && name != QLatin1String("..") && !name.contains(QLatin1Char('/'))
        && !name.contains(QChar(0)) && name.toUtf8().size() <= 255;
}

QByteArray DictationRecordingMetadata::encoded() const
{
    // QJsonObject keeps its keys sorted, which is the order the file is written in.
    QJsonObject object;
    object.insert(QStringLiteral("id"), id);
    object.insert(QStringLiteral("datetime"), internetDateTime(datetime));
    object.insert(QStringLiteral("duration"), duration);
    object.insert(QStringLiteral("languageSelected"), languageSelected);
    object.insert(QStringLiteral("result"), result);
    object.insert(QStringLiteral("audioFile"), audioFile);
    object.insert(QStringLiteral("appVersion"), appVersion);
    if (transcriptionError)
        object.insert(QStringLiteral("transcriptionError"), *transcriptionError);
    if (state)
        object.insert(QStringLiteral("state"), toString(*state));
    if (processingTime)
        object.insert(QStringLiteral("processingTime"), *processingTime);
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

DictationRecordingMetadata DictationRecordingMetadata::decode(const QByteArray& json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw MetadataDecodingError("meta.json is not a JSON object");
    const QJsonObject object = document.object();
    const auto string = [&object](const char* key) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (!value.isString())
            throw MetadataDecodingError(std::string("meta.json: missing or mistyped ") + key);
        return value.toString();
    };
    const auto number = [&object](const char* key) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (!value.isDouble())
            throw MetadataDecodingError(std::string("meta.json: missing or mistyped ") + key);
        return value.toDouble();
    };
    DictationRecordingMetadata record;
    record.id = string("id");
    const auto date = parseInternetDateTime(string("datetime"));
    if (!date)
        throw MetadataDecodingError("meta.json: datetime is not an internet date-time in whole seconds");
    record.datetime = *date;
    record.duration = number("duration");
    record.languageSelected = string("languageSelected");
    record.result = string("result");
    record.audioFile = string("audioFile");
    // The audio is a file of the record's own folder: a plain name, never a path.
    if (!isPlainAudioFileName(record.audioFile))
        throw MetadataDecodingError("meta.json: audioFile is not a plain file name");
    record.appVersion = string("appVersion");
    if (object.contains(QStringLiteral("transcriptionError")))
        record.transcriptionError = string("transcriptionError");
    if (object.contains(QStringLiteral("state"))) {
        record.state = recordingStateFromString(string("state"));
        if (!record.state)
            throw MetadataDecodingError("meta.json: unknown state");
    }
    if (object.contains(QStringLiteral("processingTime")))
        record.processingTime = number("processingTime");
    return record;
}

bool DictationRecordingMetadata::isCompleted() const
{
    return state ? *state == DictationRecordingState::completed : !transcriptionError.has_value();
}

bool DictationRecordingMetadata::isFailed() const
{
    return state ? *state == DictationRecordingState::failed : transcriptionError.has_value();
}

QString DictationRecordingMetadata::displayTranscript() const
{
    if (!result.isEmpty())
        return result;
    if (state == DictationRecordingState::interrupted)
        return QStringLiteral("Recording interrupted — transcript unavailable");
    return QStringLiteral("Transcription unavailable");
}

QString DictationRecordingMetadata::resolvedLanguageIdentifier(const std::function<QString()>& automatic) const
{
    if (languageSelected != QLatin1String("auto") && !languageSelected.isEmpty())
        return languageSelected;
    return automatic();
}

QString DictationRecordingMetadata::languageDisplayName(const std::function<QString()>& automatic) const
{
    if (languageSelected == QLatin1String("auto") && !isCompleted())
        return QStringLiteral("Automatic");
    const QString identifier = resolvedLanguageIdentifier(automatic);
    const QLocale locale(identifier);
    const QString name = locale.language() == QLocale::C ? QString() : QLocale::languageToString(locale.language());
    return name.isEmpty() ? identifier : name;
}

bool DictationHistoryEntry::canRetryTranscription() const
{
    if (!audioURL)
        return false;
    if (!metadata.state)
        return metadata.transcriptionError.has_value();
    return *metadata.state == DictationRecordingState::failed || *metadata.state == DictationRecordingState::interrupted;
}

} // namespace vl::speech
