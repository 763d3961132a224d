#include "recording/engine/transcript/recording_track_audio_reader.h"

#include "speech/recording_speech.h"

namespace vl::recording {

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
