#include "recording/engine/writing/recording_writer_core.h"

#include "recording/engine/model/capture_geometry.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace vl::recording {

namespace {

constexpr double silenceChunkSeconds = 5;
constexpr double firstGapTolerance = 0.0005;
constexpr double gapTolerance = 0.03;
constexpr double endPaddingTolerance = 0.03;

// A usable PCM rate: finite, at least 1 and its rounding fits 32 bits.
std::optional<double> usableRate(const AudioFormat& format)
{
    const double r = format.sampleRate;
    if (format.bytesPerFrame() == 0 || !std::isfinite(r) || r < 1 || std::round(r) > 2147483647.0)
        return std::nullopt;
    return r;
}

} // namespace

RecordingWriterCore::RecordingWriterCore(MovieSink* sink, QList<RecordingAudioSource> audioSources, int framesPerSecond,
                                         std::function<void()> onFailure, bool waitsForTheEncoder,
                                         platform::MediaSystem* media)
    : m_sink(sink), m_audioSources(std::move(audioSources)),
      m_frameDuration(1.0 / double(std::clamp(framesPerSecond, 1, 120))), m_onFailure(std::move(onFailure)),
      m_waitsForTheEncoder(waitsForTheEncoder), m_media(media)
{
}

int RecordingWriterCore::trackOf(RecordingAudioSource source) const
{
    return int(m_audioSources.indexOf(source));
}

std::optional<double> RecordingWriterCore::audioWritten(RecordingAudioSource source) const
{
    auto it = m_audioWritten.constFind(source);
    return it == m_audioWritten.constEnd() ? std::nullopt : std::optional<double>(*it);
}

std::optional<AudioFormat> RecordingWriterCore::trackFormat(RecordingAudioSource source) const
{
    auto it = m_trackFormats.constFind(source);
    return it == m_trackFormats.constEnd() ? std::nullopt : std::optional<AudioFormat>(*it);
}

int RecordingWriterCore::waitingCount(RecordingAudioSource source) const
{
    auto it = m_waitingAudio.constFind(source);
    return it == m_waitingAudio.constEnd() ? 0 : int(it->size());
}

void RecordingWriterCore::failureCheck()
{
    if (!m_didReportFailure && m_sink->status() == MovieSinkStatus::failed) {
        m_didReportFailure = true;
        if (m_onFailure)
            m_onFailure();
    }
}

bool RecordingWriterCore::waitFor(const std::function<bool()>& ready)
{
    const auto start = std::chrono::steady_clock::now();
    while (!ready()) {
        if (m_sink->status() == MovieSinkStatus::failed || std::chrono::steady_clock::now() - start >= stallTimeout)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

bool RecordingWriterCore::switchedOffAt(RecordingAudioSource source, double hostTime) const
{
    auto it = m_switchedOff.constFind(source);
    return it != m_switchedOff.constEnd() && it->contains(hostTime);
}

void RecordingWriterCore::appendVideo(const CapturedVideoFrame& frame)
{
    if (!isActive || m_didReportFailure)
        return;
    if (m_sink->status() == MovieSinkStatus::failed) {
        failureCheck();
        return;
    }
    const double h = frame.hostTime;
    if (!std::isfinite(h))
        return;
    if (!timeline.origin) {
        if (timeline.pauses.contains(h))
            return;
        timeline.origin = h;
        if (m_sink->status() == MovieSinkStatus::writing)
            m_sink->startSession(0);
    }
    const auto t = timeline.recordingTime(h);
    if (!t || *t < 0 || (m_lastVideoTime && *t <= *m_lastVideoTime))
        return;
    if (!m_sink->isVideoReady()) {
        if (!m_waitsForTheEncoder || !waitFor([this] { return m_sink->isVideoReady(); })) {
            ++m_droppedFrameCount;
            // An end padded later shows the latest picture; holding it rather than the one before
            // also lets the capture have that older frame's buffer back.
            m_lastVideoSample = frame;
            return;
        }
    }
    // Presentation times are kept at 1/60000 s.
    const double stamped = double(std::llround(*t * 60000.0)) / 60000.0;
    if (m_sink->status() == MovieSinkStatus::writing && m_sink->appendVideo(frame.image, stamped, m_frameDuration)) {
        m_lastVideoTime = *t;
        m_lastVideoSample = frame;
        drainWaitingAudio();
    } else {
        failureCheck();
    }
}

void RecordingWriterCore::appendAudio(const CapturedAudio& buffer, RecordingAudioSource source)
{
    if (!isActive || trackOf(source) < 0 || m_didReportFailure)
        return;
    if (m_sink->status() == MovieSinkStatus::failed) {
        failureCheck();
        return;
    }
    if (!std::isfinite(buffer.hostTime))
        return;
    auto conformed = conform(buffer, source);
    if (!conformed)
        return;
    enqueueAudio(Waiting{*conformed, buffer.hostTime}, source);
    if (timeline.origin)
        drainAudio(source, m_waitsForTheEncoder);
}

std::optional<AudioBuffer> RecordingWriterCore::conform(const CapturedAudio& buffer, RecordingAudioSource source)
{
    if (!RecordingAudioConformer::isConformable(buffer.buffer.format))
        return std::nullopt;
    auto format = m_trackFormats.constFind(source);
    if (format == m_trackFormats.constEnd()) {
        m_trackFormats.insert(source, buffer.buffer.format);
        return buffer.buffer;
    }
    auto& conformer = m_conformers[source];
    if (!conformer)
        conformer = std::make_shared<RecordingAudioConformer>(m_media);
    return conformer->conform(buffer.buffer, *format);
}

void RecordingWriterCore::enqueueAudio(Waiting waiting, RecordingAudioSource source)
{
    auto& queue = m_waitingAudio[source];
    queue.push_back(std::move(waiting));
    // Before the first picture sets the clock, all that waits may still belong to the take: that
    // picture carries the time it was taken, and on a busy machine it can reach the writer seconds
    // later, behind the sound of those seconds. A count of buffers lost the take's first second or
    // two of sound then (a microphone's buffers are short), so until then the queue keeps a span
    // of time instead; once the clock runs, only buffers the audio input cannot take yet wait.
    const auto full = [&] {
        if (int(queue.size()) <= waitingCapacity)
            return false;
        return timeline.origin.has_value()
            || queue.back().hostTime - queue.front().hostTime > waitingBeforeThePictureSeconds;
    };
    while (full()) {
        queue.pop_front();
        ++m_droppedAudioBufferCount;
    }
}

bool RecordingWriterCore::drainAudio(RecordingAudioSource source, bool wait)
{
    for (;;) {
        auto it = m_waitingAudio.find(source);
        if (it == m_waitingAudio.end() || it->empty())
            return true;
        const Waiting first = it->front();
        if (writeAudio(first, source)) {
            auto again = m_waitingAudio.find(source);
            if (again != m_waitingAudio.end() && !again->empty())
                again->pop_front();
            continue;
        }
        if (!wait)
            return false;
        const int track = trackOf(source);
        if (!waitFor([this, track] { return m_sink->isAudioReady(track); }))
            return false;
    }
}

RecordingWriterCore::Placement RecordingWriterCore::placement(double start, double duration, double written)
{
    if (!(written + firstGapTolerance < start + duration))
        return {Placement::Kind::nothingNew, 0};
    const double g = start - written;
    const bool started = written > 0;
    const double gapThreshold = started ? gapTolerance : firstGapTolerance;
    if (g > gapThreshold)
        return {Placement::Kind::gap, g};
    if (g < -gapThreshold)
        return {Placement::Kind::overlap, -g};
    return {Placement::Kind::backToBack, 0};
}

bool RecordingWriterCore::writeAudio(const Waiting& waiting, RecordingAudioSource source)
{
    const double h = waiting.hostTime;
    const AudioBuffer& buffer = waiting.buffer;
    const auto rate = usableRate(buffer.format);
    if (!std::isfinite(h) || !rate)
        return true;
    const double r = *rate;
    const auto s = timeline.recordingTime(h);
    if (!s)
        return true;
    const qint64 n = buffer.frameLength();
    Placement p = placement(*s, double(n) / r, audioWritten(source).value_or(0));
    if (p.kind == Placement::Kind::nothingNew)
        return true;
    double overlap = p.kind == Placement::Kind::overlap ? p.amount : 0;
    if (p.kind == Placement::Kind::gap) {
        if (!writeSilence(buffer.format, source, p.amount))
            return false;
        p = placement(*s, double(n) / r, audioWritten(source).value_or(0));
        if (p.kind == Placement::Kind::nothingNew)
            return true;
        overlap = p.kind == Placement::Kind::overlap ? p.amount : 0;
    }
    const qint64 k = clampedInteger(std::round(overlap * r), 0, n, n);
    if (k >= n)
        return true;
    const double w = audioWritten(source).value_or(0);
    if (!roundedTimeValue(qint32(std::lround(r)), w))
        return true;
    std::optional<AudioBuffer> toWrite;
    if (switchedOffAt(source, h))
        toWrite = RecordingAudioConformer::silence(n - k, buffer.format);
    else if (k > 0)
        toWrite = RecordingAudioConformer::droppingLeadingFrames(k, buffer);
    else
        toWrite = buffer;
    if (!toWrite)
        return true;
    const int track = trackOf(source);
    if (track < 0 || !m_sink->isAudioReady(track))
        return false;
    if (m_sink->status() == MovieSinkStatus::writing && m_sink->appendAudio(track, *toWrite, w))
        m_audioWritten[source] = w + double(n - k) / r;
    else
        failureCheck();
    return true;
}

bool RecordingWriterCore::writeSilence(const AudioFormat& format, RecordingAudioSource source, double seconds)
{
    const auto rate = usableRate(format);
    if (!rate)
        return true;
    const double r = *rate;
    const double roundedRate = std::round(r);
    qint64 m = clampedInteger(std::round(seconds * r), 0, 2147483647, 0);
    const int track = trackOf(source);
    while (m >= 1) {
        if (track < 0 || !m_sink->isAudioReady(track))
            return false;
        const qint64 c = std::min<qint64>(qint64(silenceChunkSeconds * roundedRate), m);
        const double w = audioWritten(source).value_or(0);
        if (!roundedTimeValue(qint32(roundedRate), w))
            return true;
        const auto silence = RecordingAudioConformer::silence(c, format);
        if (!silence)
            return true;
        if (m_sink->status() != MovieSinkStatus::writing || !m_sink->appendAudio(track, *silence, w)) {
            failureCheck();
            return true;
        }
        m_audioWritten[source] = double(c) / r + w;
        m -= c;
    }
    return true;
}

AudioFormat RecordingWriterCore::silenceFormat(RecordingAudioSource source)
{
    auto it = m_trackFormats.constFind(source);
    if (it != m_trackFormats.constEnd())
        return *it;
    const AudioFormat format =
        RecordingAudioConformer::writerFormat(source == RecordingAudioSource::systemAudio ? 2 : 1);
    m_trackFormats.insert(source, format);
    return format;
}

void RecordingWriterCore::drainWaitingAudio()
{
    for (RecordingAudioSource source : m_audioSources)
        drainAudio(source, false);
}

void RecordingWriterCore::catchUpAudio(double hostTime)
{
    if (!isActive || !timeline.origin || timeline.pauses.contains(hostTime) || m_didReportFailure)
        return;
    if (m_sink->status() == MovieSinkStatus::failed) {
        failureCheck();
        return;
    }
    // A source behind the picture is never padded ahead of its sound: sound that arrives late (a
    // loaded machine holds the sound server's thread back) is written at its time when it comes,
    // and a real gap is filled once the sound after it arrives, or at the stop.
    drainWaitingAudio();
}

void RecordingWriterCore::switchAudioSource(RecordingAudioSource source, bool isOn, double hostTime)
{
    auto& intervals = m_switchedOff[source];
    if (isOn)
        intervals.close(hostTime);
    else
        intervals.open(hostTime);
}

double RecordingWriterCore::finish(double hostEndTime)
{
    const double e = timeline.elapsed(hostEndTime);
    if (!m_didReportFailure && m_sink->status() != MovieSinkStatus::failed && m_lastVideoTime && m_lastVideoSample) {
        if (e > *m_lastVideoTime + m_frameDuration && waitFor([this] { return m_sink->isVideoReady(); }) &&
            m_sink->status() == MovieSinkStatus::writing) {
            const double stamped = double(std::llround(e * 60000.0)) / 60000.0;
            if (m_sink->appendVideo(m_lastVideoSample->image, stamped, m_frameDuration))
                m_lastVideoTime = e;
        }
        for (RecordingAudioSource source : m_audioSources) {
            drainAudio(source, true);
            const AudioFormat format = silenceFormat(source);
            for (;;) {
                const auto w = audioWritten(source);
                if ((w && e - *w <= endPaddingTolerance) || (!w && e <= endPaddingTolerance))
                    break;
                if (writeSilence(format, source, e - w.value_or(0)))
                    break;
                const int track = trackOf(source);
                if (!waitFor([this, track] { return m_sink->isAudioReady(track); }))
                    break;
            }
        }
    }
    return m_lastVideoTime.value_or(0);
}

} // namespace vl::recording
