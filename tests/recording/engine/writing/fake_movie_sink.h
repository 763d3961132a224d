#pragma once

// A movie sink that records what it is given, for the writer's tests.
#include "platform/media/movie_sink.h"

#include <QList>

#include <mutex>

namespace vl::recording::test {

class FakeMovieSink final : public platform::MovieSink {
public:
    struct Video {
        double time;
        double duration;
        QSize size;
        qint64 image;
    };
    struct Audio {
        int track;
        double time;
        qint64 frames;
        bool silent;
    };

    explicit FakeMovieSink(int tracks) : m_tracks(tracks) {}

    platform::MovieSinkStatus status() const override { return statusValue; }
    bool isVideoReady() const override { return videoReady; }
    void startSession(double time) override { sessionStarts.append(time); }
    bool appendVideo(const QImage& frame, double time, double duration) override
    {
        if (!videoReady)
            return false;
        video.append({time, duration, frame.size(), frame.cacheKey()});
        return true;
    }
    bool isAudioReady(int track) const override { return track >= 0 && track < m_tracks && audioReady; }
    bool appendAudio(int track, const platform::AudioBuffer& buffer, double time) override
    {
        if (!isAudioReady(track))
            return false;
        bool silent = true;
        for (char c : buffer.bytes)
            silent = silent && c == 0;
        audio.append({track, time, buffer.frameLength(), silent});
        return true;
    }
    bool finish() override
    {
        statusValue = platform::MovieSinkStatus::completed;
        return true;
    }
    void cancel() override { statusValue = platform::MovieSinkStatus::cancelled; }
    qint64 encodedFrames() const override { return video.size(); }

    // Seconds written on a track (sum of its buffers).
    double trackSeconds(int track, double rate) const
    {
        double seconds = 0;
        for (const Audio& a : audio) {
            if (a.track == track)
                seconds += double(a.frames) / rate;
        }
        return seconds;
    }
    QList<Audio> trackAudio(int track) const
    {
        QList<Audio> result;
        for (const Audio& a : audio) {
            if (a.track == track)
                result.append(a);
        }
        return result;
    }

    platform::MovieSinkStatus statusValue = platform::MovieSinkStatus::writing;
    bool videoReady = true;
    bool audioReady = true;
    QList<double> sessionStarts;
    QList<Video> video;
    QList<Audio> audio;

private:
    int m_tracks;
};

} // namespace vl::recording::test
