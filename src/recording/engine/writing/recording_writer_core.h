#pragma once

// The real-time placement of one movie's samples: frames restamped onto the recording clock,
// each audio source laid back to back on its track (gaps filled with silence, overlaps trimmed,
// silence while switched off), and every track brought to the stop time. A source behind the
// picture is never padded while the take runs: all sound that arrives is written at its time,
// however late; under load pictures are dropped (and the last one repeated at the stop) instead.
// Not thread-safe: the movie writer calls everything on its own queue.
#include "platform/capture/captured_sample.h"
#include "platform/capture/recording_audio.h"
#include "platform/media/movie_sink.h"
#include "recording/engine/writing/recording_audio_conformer.h"
#include "recording/engine/writing/recording_timeline.h"

#include <QHash>
#include <QList>

#include <chrono>
#include <deque>
#include <functional>
#include <optional>

namespace vl::recording {

using platform::CapturedAudio;
using platform::CapturedVideoFrame;
using platform::MovieSink;
using platform::MovieSinkStatus;
using platform::RecordingAudioSource;

class RecordingWriterCore {
public:
    static constexpr int waitingCapacity = 150;
    // Before the first picture: the seconds of sound a source keeps waiting, however many buffers.
    static constexpr double waitingBeforeThePictureSeconds = 10;

    RecordingWriterCore(MovieSink* sink, QList<RecordingAudioSource> audioSources, int framesPerSecond,
                        std::function<void()> onFailure, bool waitsForTheEncoder, platform::MediaSystem* media);

    void appendVideo(const CapturedVideoFrame& frame);
    void appendAudio(const CapturedAudio& buffer, RecordingAudioSource source);
    void switchAudioSource(RecordingAudioSource source, bool isOn, double hostTime);
    // The heartbeat: reports a failed sink and writes sound still waiting; never pads.
    void catchUpAudio(double hostTime);
    // Pads the last picture and every audio track to the stop time; the last frame's recording time.
    double finish(double hostEndTime);

    // The movie writer's direct access.
    RecordingTimeline timeline;
    bool isActive = true;
    std::chrono::milliseconds stallTimeout{2000};

    std::optional<double> lastVideoTime() const { return m_lastVideoTime; }
    bool didReportFailure() const { return m_didReportFailure; }
    qint64 droppedFrameCount() const { return m_droppedFrameCount; }
    qint64 droppedAudioBufferCount() const { return m_droppedAudioBufferCount; }
    // Seconds of audio on a source's track (absent before its first write).
    std::optional<double> audioWritten(RecordingAudioSource source) const;
    std::optional<AudioFormat> trackFormat(RecordingAudioSource source) const;
    int waitingCount(RecordingAudioSource source) const;

private:
    struct Waiting {
        AudioBuffer buffer;
        double hostTime = 0;
    };
    struct Placement {
        enum class Kind { nothingNew, gap, overlap, backToBack };
        Kind kind = Kind::nothingNew;
        double amount = 0;
    };

    int trackOf(RecordingAudioSource source) const;
    void failureCheck();
    bool waitFor(const std::function<bool()>& ready);
    std::optional<AudioBuffer> conform(const CapturedAudio& buffer, RecordingAudioSource source);
    void enqueueAudio(Waiting waiting, RecordingAudioSource source);
    bool drainAudio(RecordingAudioSource source, bool wait);
    bool writeAudio(const Waiting& buffer, RecordingAudioSource source);
    bool writeSilence(const AudioFormat& format, RecordingAudioSource source, double seconds);
    void drainWaitingAudio();
    AudioFormat silenceFormat(RecordingAudioSource source);
    static Placement placement(double start, double duration, double written);
    bool switchedOffAt(RecordingAudioSource source, double hostTime) const;

    MovieSink* m_sink;
    QList<RecordingAudioSource> m_audioSources;
    double m_frameDuration;
    std::function<void()> m_onFailure;
    bool m_waitsForTheEncoder;
    platform::MediaSystem* m_media;
    QHash<RecordingAudioSource, RecordingHostIntervals> m_switchedOff;
    std::optional<double> m_lastVideoTime;
    std::optional<CapturedVideoFrame> m_lastVideoSample;
    QHash<RecordingAudioSource, std::deque<Waiting>> m_waitingAudio;
    QHash<RecordingAudioSource, double> m_audioWritten;
    QHash<RecordingAudioSource, AudioFormat> m_trackFormats;
    QHash<RecordingAudioSource, std::shared_ptr<RecordingAudioConformer>> m_conformers;
    bool m_didReportFailure = false;
    qint64 m_droppedFrameCount = 0;
    qint64 m_droppedAudioBufferCount = 0;
};

} // namespace vl::recording
