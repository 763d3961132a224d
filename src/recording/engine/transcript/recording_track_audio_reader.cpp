#include "recording/engine/transcript/recording_track_audio_reader.h"

#include "speech/recording_speech.h"

namespace vl::recording {

namespace {

class WholeTrackBlocks final : public RecordingTrackBlocks {
public:
    WholeTrackBlocks(const RecordingAudioTrackReading& reading, QString file, int track)
        : m_reading(reading), m_file(std::move(file)), m_track(track)
    {
    }
    std::vector<float> next(const support::CancellationToken& cancel) override
    {
        if (std::exchange(m_read, true))
            return {};
        return m_reading.samples(m_file, m_track, cancel);
    }

private:
    const RecordingAudioTrackReading& m_reading;
    QString m_file;
    int m_track;
    bool m_read = false;
};

class MediaTrackBlocks final : public RecordingTrackBlocks {
public:
    explicit MediaTrackBlocks(std::unique_ptr<platform::AudioTrackReader> reader) : m_reader(std::move(reader)) {}
    std::vector<float> next(const support::CancellationToken& cancel) override
    {
        if (cancel.isCancelled())
            throw RecordingTrackReadCancelled();
        try {
            return m_reader->nextBlock();
        } catch (const platform::MediaError&) {
            throw speech::RecordingTranscriptFailure::audioUnreadable();
        }
    }

private:
    std::unique_ptr<platform::AudioTrackReader> m_reader;
};

} // namespace

std::unique_ptr<RecordingTrackBlocks> RecordingAudioTrackReading::blocks(const QString& file, int track) const
{
    return std::make_unique<WholeTrackBlocks>(*this, file, track);
}

std::unique_ptr<RecordingTrackBlocks> RecordingTrackAudioReader::blocks(const QString& file, int track) const
{
    try {
        return std::make_unique<MediaTrackBlocks>(m_media.openAudioTrack(file, track));
    } catch (const platform::MediaError&) {
        throw speech::RecordingTranscriptFailure::audioUnreadable();
    }
}

void RecordingTrackAudioReader::readBlocks(const QString& file, int track,
                                           const std::function<void(std::vector<float>&&)>& consume,
                                           const support::CancellationToken& cancel) const
{
    std::unique_ptr<platform::AudioTrackReader> reader;
    try {
        reader = m_media.openAudioTrack(file, track);
    } catch (const platform::MediaError&) {
        throw speech::RecordingTranscriptFailure::audioUnreadable();
    }
    for (;;) {
        if (cancel.isCancelled())
            throw RecordingTrackReadCancelled();
        std::vector<float> block;
        try {
            block = reader->nextBlock();
        } catch (const platform::MediaError&) {
            throw speech::RecordingTranscriptFailure::audioUnreadable();
        }
        if (block.empty())
            return;
        consume(std::move(block));
    }
}

std::vector<float> RecordingTrackAudioReader::samples(const QString& file, int track,
                                                      const support::CancellationToken& cancel) const
{
    std::vector<float> all;
    readBlocks(
        file, track, [&all](std::vector<float>&& block) { all.insert(all.end(), block.begin(), block.end()); }, cancel);
    return all;
}

int RecordingTrackAudioReader::audioTrackCount(const QString& file) const
{
    return m_media.audioTrackCount(file);
}

} // namespace vl::recording
