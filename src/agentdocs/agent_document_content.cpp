#include "agentdocs/agent_document_content.h"

#include "agentdocs/agent_document_times.h"
#include "agentdocs/text_defusing.h"
#include "foundation/clamped_milliseconds.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

namespace vl::agentdocs {

using foundation::clampedMilliseconds;

QString cleanText(const QString& text, int limit)
{
    return defusedLine(text, limit);
}

QString cleanTextUnlimited(const QString& text)
{
    return defusedLine(text, 0, true);
}

namespace {

const QString minutePattern = QStringLiteral("yyyy-MM-dd HH:mm");

QString counted(qint64 count, const QString& word)
{
    return groupedCount(count) + QStringLiteral(" ") + word + (count == 1 ? QString() : QStringLiteral("s"));
}

// The English name of a language code, when the locale tables know it.
std::optional<QString> languageName(const QString& code)
{
    if (code.trimmed().isEmpty())
        return std::nullopt;
    const QLocale locale(code);
    if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage)
        return std::nullopt;
    return QLocale::languageToString(locale.language());
}

} // namespace

std::optional<AgentDocumentContent::InputTrack> AgentDocumentContent::InputTrack::decoded(int display, const QString& file,
                                                                                        const QByteArray& data)
{
    InputTrack track;
    try {
        const recording::RecordingInputTrack whole = recording::RecordingInputTrack::decoded(data);
        track.clicksSaved = whole.clicksSaved;
        track.shortcutsSaved = whole.shortcutsSaved;
        track.width = whole.width;
        track.height = whole.height;
        track.clicks = whole.clicks;
        track.shortcuts = whole.shortcuts;
    } catch (const std::exception&) {
        // A file of another form still says what was saved; its events are not trusted.
        try {
            const auto saved = recording::RecordingInputTrack::Saved::decoded(data);
            track.clicksSaved = saved.clicksSaved;
            track.shortcutsSaved = saved.shortcutsSaved;
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    track.display = display;
    track.file = file;
    return track;
}

std::optional<AgentDocumentContent::InputTrack> AgentDocumentContent::InputTrack::read(
    int display, const std::optional<QString>& inputFilePath)
{
    if (!inputFilePath)
        return std::nullopt;
    QFile file(*inputFilePath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return decoded(display, QFileInfo(*inputFilePath).fileName(), file.readAll());
}

QList<int> AgentDocumentContent::InputTrack::clickTimes() const
{
    QList<int> times;
    if (!clicksSaved)
        return times;
    for (const Click& click : clicks) {
        if (click.phase == Phase::down)
            times.append(clampedMilliseconds(click.time));
    }
    return times;
}

QString AgentDocumentContent::title() const
{
    if (ai && ai->title)
        return cleanText(*ai->title, 120);
    return QStringLiteral("Recording ") + posixDateText(facts.startedAt, facts.timeZone, minutePattern);
}

QString AgentDocumentContent::factsText() const
{
    const qsizetype displayCount = facts.displays.size();
    QStringList sentences;
    sentences.append(QStringLiteral("Recorded ") + posixDateText(facts.startedAt, facts.timeZone, minutePattern)
                     + QStringLiteral(" (") + posixDateText(facts.startedAt, facts.timeZone, QStringLiteral("'UTC'xxxxx"))
                     + QStringLiteral("), ") + lengthText(clampedMilliseconds(facts.duration)) + QStringLiteral(" long, ")
                     + QString::number(displayCount)
                     + (displayCount == 1 ? QStringLiteral(" display.") : QStringLiteral(" displays.")));
    sentences.append(soundSentence());
    QStringList names;
    for (const std::optional<QString>& name : {facts.appName, facts.domain}) {
        const QString cleaned = cleanText(name.value_or(QString()), 80);
        if (!cleaned.isEmpty())
            names.append(cleaned);
    }
    if (!names.isEmpty())
        sentences.append(QStringLiteral("App at the start: ") + names.join(QStringLiteral(", ")) + QStringLiteral("."));
    sentences.append(QStringLiteral("Prepared by Vellumet ") + facts.version + QStringLiteral(" on ")
                     + posixDateText(facts.preparedAt, facts.timeZone, QStringLiteral("yyyy-MM-dd")) + QStringLiteral("."));
    return sentences.join(QLatin1Char(' '));
}

QString AgentDocumentContent::soundSentence() const
{
    const auto& lines = transcript.lines;
    if (std::any_of(lines.begin(), lines.end(), [](const RecordingTranscriptLine& line) { return line.isSpeech(); })) {
        QString sentence;
        if (!transcript.source)
            sentence = QStringLiteral("Speech from the first sound track");
        else if (*transcript.source == platform::RecordingAudioSource::microphone)
            sentence = QStringLiteral("Speech from the microphone");
        else
            sentence = QStringLiteral("Speech from the computer\u2019s sound");
        if (const std::optional<QString> name = languageName(transcript.language.value_or(QString())))
            sentence += QStringLiteral(", in ") + *name;
        return sentence + QStringLiteral(".");
    }
    const bool noAudio = std::any_of(lines.begin(), lines.end(), [](const RecordingTranscriptLine& line) {
        return line.content == RecordingTranscriptLine::Content(RecordingTranscriptGap::noAudio);
    });
    return noAudio ? QStringLiteral("No sound was recorded.") : QStringLiteral("No speech was heard.");
}

QStringList AgentDocumentContent::missing() const
{
    QStringList sentences;
    if (inputTracks.isEmpty()) {
        sentences.append(QStringLiteral("Clicks and pointer positions aren't recorded."));
    } else {
        if (std::any_of(inputTracks.begin(), inputTracks.end(), [](const InputTrack& track) { return !track.clicksSaved; }))
            sentences.append(QStringLiteral("Clicks weren't saved: Vellumet couldn't listen to the mouse."));
        if (std::any_of(inputTracks.begin(), inputTracks.end(), [](const InputTrack& track) { return !track.shortcutsSaved; }))
            sentences.append(QStringLiteral(
                "Shortcuts weren't saved: Vellumet couldn't listen to the keyboard, which needs Key and Pointer Reading."));
        for (const int display : displaysWithoutInput)
            sentences.append(QStringLiteral("Display %1 has no clicks or pointer positions.").arg(display));
    }
    if (untranscribed == platform::RecordingAudioSource::microphone)
        sentences.append(QStringLiteral("The microphone wasn't transcribed."));
    else if (untranscribed == platform::RecordingAudioSource::systemAudio)
        sentences.append(QStringLiteral("System audio wasn't transcribed."));
    for (const RecordingTranscriptLine& line : transcript.lines) {
        const auto* gap = std::get_if<RecordingTranscriptGap>(&line.content);
        if (!gap)
            continue;
        switch (*gap) {
        case RecordingTranscriptGap::repeatedLine:
            sentences.append(QStringLiteral("From ") + timestampText(clampedMilliseconds(line.start)) + QStringLiteral(" to ")
                             + timestampText(clampedMilliseconds(line.end))
                             + QStringLiteral(" the transcript repeated one line, so it's kept once."));
            break;
        case RecordingTranscriptGap::trackLabelsDisagree:
            sentences.append(QStringLiteral("The recording's list of sound tracks didn't match its file, so its first "
                                            "sound track was transcribed."));
            break;
        case RecordingTranscriptGap::noAudio:
            sentences.append(QStringLiteral("No sound was recorded, so there's no transcript."));
            break;
        case RecordingTranscriptGap::noSpeech:
            sentences.append(QStringLiteral("No speech was heard, so there's no transcript."));
            break;
        }
    }
    for (const int display : displaysLeftAsRecorded)
        sentences.append(QStringLiteral("Display %1 isn't read: an edit left its video as recorded, so its times don't "
                                        "match the other displays.")
                             .arg(display));
    if (frames.skipped > 0)
        sentences.append(counted(frames.skipped, QStringLiteral("frame")) + QStringLiteral(" couldn't be read from the video."));
    const qint64 unreadText = std::count_if(frames.frames.begin(), frames.frames.end(),
                                            [](const ReadFrame& frame) { return !frame.text.has_value(); });
    if (unreadText > 0)
        sentences.append(QStringLiteral("The text on ") + counted(unreadText, QStringLiteral("frame"))
                         + QStringLiteral(" couldn't be read."));
    if (ai) {
        for (const QString& gap : ai->gaps)
            sentences.append(cleanText(gap, 300));
    }
    return sentences;
}

QList<AgentDocumentContent::SpokenLine> AgentDocumentContent::spokenLines() const
{
    QList<SpokenLine> lines;
    for (const RecordingTranscriptLine& line : transcript.lines) {
        const auto* speech = std::get_if<RecordingTranscriptLine::Speech>(&line.content);
        if (!speech)
            continue;
        const int start = clampedMilliseconds(line.start);
        lines.append({start, std::max(clampedMilliseconds(line.end), start), speech->text});
    }
    return lines;
}

} // namespace vl::agentdocs
