#include "platform/media/linux/libav_mixdown.h"

#include "platform/media/linux/libav_sample_copier.h"
#include "platform/media/linux/libav_support.h"
#include "platform/media/media_system.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace vl::platform {

namespace {

constexpr int mixRate = 48000;
constexpr int mixChannels = 2;

[[noreturn]] void mixFail(MediaError::Kind kind, const std::string& message)
{
    throw MediaError(kind, message);
}

// The MPEG-4 file being written. Only the copier's worker writes packets; the caller finishes or
// abandons the file once the copy is over.
class MixdownWriter final : public SampleCopyWriter {
public:
    MixdownWriter(libav::OutputPtr output, QString path) : m_output(std::move(output)), m_path(std::move(path)) {}
    AVFormatContext* context() const { return m_output.get(); }

    void startWriting()
    {
        const QByteArray path = QFile::encodeName(m_path);
        if (avio_open(&m_output->pb, path.constData(), AVIO_FLAG_WRITE) < 0)
            mixFail(MediaError::Kind::failed, "cannot open the mixdown file");
        AVDictionary* options = nullptr;
        // The index first, so that the file plays while it is still being fetched.
        av_dict_set(&options, "movflags", "+faststart", 0);
        const int code = avformat_write_header(m_output.get(), &options);
        av_dict_free(&options);
        if (code < 0)
            mixFail(MediaError::Kind::failed, "cannot start the mixdown");
        m_writing = true;
    }
    // False (and the first failure kept) when the packet cannot be written.
    bool write(AVPacket* packet, const char* failure)
    {
        if (!m_writing.load())
            return false;
        if (av_interleaved_write_frame(m_output.get(), packet) < 0) {
            fail(failure);
            return false;
        }
        return true;
    }
    void fail(const char* failure)
    {
        m_writing = false;
        std::lock_guard lock(m_lock);
        if (m_failure.empty())
            m_failure = failure;
    }
    std::string failure() const
    {
        std::lock_guard lock(m_lock);
        return m_failure;
    }
    bool isWriting() const override { return m_writing.load(); }
    void cancelWriting() override { m_writing = false; }
    void finishWriting()
    {
        if (!m_writing.exchange(false))
            mixFail(MediaError::Kind::failed, "cannot finish the mixdown");
        if (av_write_trailer(m_output.get()) < 0) // a positive answer is a size, not a failure
            mixFail(MediaError::Kind::failed, "cannot finish the mixdown");
        m_output.reset();
    }

private:
    libav::OutputPtr m_output;
    QString m_path;
    std::atomic<bool> m_writing = false;
    mutable std::mutex m_lock;
    std::string m_failure;
};

// The video track, copied packet for packet without decoding.
class MixdownVideoPair final : public SampleCopyPair {
public:
    MixdownVideoPair(AVFormatContext* input, int stream, MixdownWriter& writer) : m_stream(stream), m_writer(writer)
    {
        const AVStream* source = input->streams[stream];
        m_in = source->time_base;
        m_out = avformat_new_stream(writer.context(), nullptr);
        if (!m_out || avcodec_parameters_copy(m_out->codecpar, source->codecpar) < 0)
            mixFail(MediaError::Kind::failed, "cannot copy the video track");
        m_out->codecpar->codec_tag = 0;
        m_out->time_base = source->time_base;
    }
    int sourceStream() const override { return m_stream; }
    bool decode(const AVPacket* packet, const std::function<bool(const CopiedSample&)>& take) override
    {
        if (!packet)
            return true;
        const double time = packet->pts == AV_NOPTS_VALUE ? NAN : double(packet->pts) * av_q2d(m_in);
        take(CopiedSample{nullptr, time, packet});
        return true;
    }
    bool append(const CopiedSample& sample) override
    {
        // The copier unreferences its packet after this pair is done with it; the muxer takes a
        // reference of its own.
        AVPacket* packet = const_cast<AVPacket*>(sample.packet);
        av_packet_rescale_ts(packet, m_in, m_out->time_base);
        packet->stream_index = m_out->index;
        packet->pos = -1;
        return m_writer.write(packet, "cannot write video");
    }
    bool markFinished() override { return true; }

private:
    int m_stream;
    MixdownWriter& m_writer;
    AVRational m_in{1, 1};
    AVStream* m_out = nullptr;
};

struct MixSource {
    int index = -1;
    // 1: a mono track, played on both sides at its own level; 2: stereo (more channels fold in).
    int channels = 2;
    libav::CodecContextPtr decoder;
    libav::ResamplerPtr resampler;
    // Interleaved float stereo (or mono) at 48 kHz.
    libav::FifoPtr fifo;
    // The track's own time base: sound decoded before time 0 (the encoder's priming, which the
    // movie's edit list leaves out) is not the take's.
    AVRational timeBase{1, 48000};
};

// Every audio track decoded, resampled to 48 kHz and mixed at equal volume into one stereo AAC
// track: the pair takes the packets of all audio tracks, and its samples are the mixed frames.
class MixdownAudioPair final : public SampleCopyPair {
public:
    MixdownAudioPair(AVFormatContext* input, const std::vector<int>& streams, MixdownWriter& writer) : m_writer(writer)
    {
        for (int stream : streams)
            openSource(input, stream);
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
        m_encoder.reset(codec ? avcodec_alloc_context3(codec) : nullptr);
        if (!m_encoder)
            mixFail(MediaError::Kind::unusable, "no AAC encoder");
        m_encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
        m_encoder->sample_rate = mixRate;
        av_channel_layout_default(&m_encoder->ch_layout, mixChannels);
        m_encoder->bit_rate = 192000;
        m_encoder->time_base = AVRational{1, mixRate};
        if (writer.context()->oformat->flags & AVFMT_GLOBALHEADER)
            m_encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        // The fast coder: the default two-loop search costs several times as much for no
        // audible gain on voices and computer sound.
        AVDictionary* options = nullptr;
        av_dict_set(&options, "aac_coder", "fast", 0);
        const int opened = avcodec_open2(m_encoder.get(), codec, &options);
        av_dict_free(&options);
        if (opened < 0)
            mixFail(MediaError::Kind::unusable, "cannot open the AAC encoder");
        m_out = avformat_new_stream(writer.context(), nullptr);
        if (!m_out)
            mixFail(MediaError::Kind::failed, "no audio track");
        avcodec_parameters_from_context(m_out->codecpar, m_encoder.get());
        m_out->time_base = m_encoder->time_base;
        m_decoded.reset(av_frame_alloc());
        m_mixed.reset(av_frame_alloc());
        m_packet.reset(av_packet_alloc());
    }

    int sourceStream() const override { return m_sources.front().index; }
    bool takesStream(int stream) const override { return sourceFor(stream) != nullptr; }

    bool decode(const AVPacket* packet, const std::function<bool(const CopiedSample&)>& take) override
    {
        if (packet) {
            MixSource* source = sourceFor(packet->stream_index);
            // A packet the decoder refuses is left out; the mix goes on with the rest.
            if (source && avcodec_send_packet(source->decoder.get(), packet) >= 0)
                drainDecoder(*source);
            return mix(false, take);
        }
        for (MixSource& source : m_sources) {
            avcodec_send_packet(source.decoder.get(), nullptr);
            drainDecoder(source);
            resample(source, nullptr);
        }
        return mix(true, take);
    }
    bool append(const CopiedSample& sample) override { return encode(sample.frame); }
    bool markFinished() override { return encode(nullptr); }

private:
    const MixSource* sourceFor(int index) const
    {
        for (const MixSource& source : m_sources) {
            if (source.index == index)
                return &source;
        }
        return nullptr;
    }
    MixSource* sourceFor(int index) { return const_cast<MixSource*>(std::as_const(*this).sourceFor(index)); }

    void openSource(AVFormatContext* input, int index)
    {
        const AVCodecParameters* parameters = input->streams[index]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
        MixSource source;
        source.index = index;
        source.timeBase = input->streams[index]->time_base;
        source.decoder.reset(codec ? avcodec_alloc_context3(codec) : nullptr);
        if (!source.decoder || avcodec_parameters_to_context(source.decoder.get(), parameters) < 0
            || avcodec_open2(source.decoder.get(), codec, nullptr) < 0)
            mixFail(MediaError::Kind::failed, "cannot decode an audio track");
        source.channels = source.decoder->ch_layout.nb_channels == 1 ? 1 : mixChannels;
        AVChannelLayout layout;
        av_channel_layout_default(&layout, source.channels);
        SwrContext* raw = nullptr;
        if (swr_alloc_set_opts2(&raw, &layout, AV_SAMPLE_FMT_FLT, mixRate, &source.decoder->ch_layout,
                                source.decoder->sample_fmt, source.decoder->sample_rate, 0, nullptr)
                < 0
            || swr_init(raw) < 0) {
            swr_free(&raw);
            mixFail(MediaError::Kind::failed, "cannot resample an audio track");
        }
        source.resampler.reset(raw);
        source.fifo.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLT, source.channels, 4096));
        m_sources.push_back(std::move(source));
    }

    void drainDecoder(MixSource& source)
    {
        while (avcodec_receive_frame(source.decoder.get(), m_decoded.get()) == 0) {
            if (keepFromTimeZero(source, m_decoded.get()))
                resample(source, m_decoded.get());
            av_frame_unref(m_decoded.get());
        }
    }

    // Cuts what a decoded frame holds before the track's time 0; false when nothing is left.
    static bool keepFromTimeZero(const MixSource& source, AVFrame* frame)
    {
        const int64_t pts = frame->best_effort_timestamp;
        const int rate = source.decoder->sample_rate;
        if (pts == AV_NOPTS_VALUE || pts >= 0 || rate <= 0)
            return true;
        const int64_t before = av_rescale_q(-pts, source.timeBase, AVRational{1, rate});
        if (before >= frame->nb_samples)
            return false;
        const auto format = AVSampleFormat(frame->format);
        const bool planar = av_sample_fmt_is_planar(format);
        const int step = av_get_bytes_per_sample(format) * (planar ? 1 : frame->ch_layout.nb_channels);
        for (int p = 0; p < (planar ? frame->ch_layout.nb_channels : 1); ++p)
            frame->extended_data[p] += before * step;
        frame->nb_samples -= int(before);
        return true;
    }

    void resample(MixSource& source, const AVFrame* frame)
    {
        const int inFrames = frame ? frame->nb_samples : 0;
        const int capacity = swr_get_out_samples(source.resampler.get(), inFrames) + 64;
        std::vector<float> out(size_t(capacity) * size_t(source.channels));
        uint8_t* outPlanes[1] = {reinterpret_cast<uint8_t*>(out.data())};
        const int converted = swr_convert(source.resampler.get(), outPlanes, capacity,
                                          frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr, inFrames);
        if (converted > 0) {
            void* planes[1] = {out.data()};
            av_audio_fifo_write(source.fifo.get(), planes, converted);
        }
    }

    // Hands on whole encoder frames while every track has one; at the end, what is left, the
    // shorter tracks padded with silence. False when a frame cannot be made or was refused.
    bool mix(bool atEnd, const std::function<bool(const CopiedSample&)>& take)
    {
        const int frameSize = m_encoder->frame_size > 0 ? m_encoder->frame_size : 1024;
        const float volume = 1.0f / float(m_sources.size());
        for (;;) {
            int available = INT32_MAX;
            int longest = 0;
            for (MixSource& source : m_sources) {
                available = std::min(available, av_audio_fifo_size(source.fifo.get()));
                longest = std::max(longest, av_audio_fifo_size(source.fifo.get()));
            }
            int count = frameSize;
            if (available < frameSize) {
                if (!atEnd || longest == 0)
                    return true;
                count = std::min(frameSize, longest);
            }
            m_sum.assign(size_t(count) * mixChannels, 0.0f);
            m_part.resize(size_t(count) * mixChannels);
            for (MixSource& source : m_sources) {
                std::fill(m_part.begin(), m_part.end(), 0.0f);
                void* planes[1] = {m_part.data()};
                const int read = std::max(av_audio_fifo_read(source.fifo.get(), planes, count), 0);
                for (size_t i = 0; i < size_t(read); ++i) {
                    for (size_t c = 0; c < size_t(mixChannels); ++c)
                        m_sum[i * mixChannels + c] +=
                            m_part[i * size_t(source.channels) + (source.channels == 1 ? 0 : c)] * volume;
                }
            }
            av_frame_unref(m_mixed.get());
            m_mixed->nb_samples = count;
            m_mixed->format = AV_SAMPLE_FMT_FLTP;
            m_mixed->sample_rate = mixRate;
            av_channel_layout_copy(&m_mixed->ch_layout, &m_encoder->ch_layout);
            if (av_frame_get_buffer(m_mixed.get(), 0) < 0) {
                m_writer.fail("no memory");
                return false;
            }
            for (int c = 0; c < mixChannels; ++c) {
                float* plane = reinterpret_cast<float*>(m_mixed->data[c]);
                for (int i = 0; i < count; ++i)
                    plane[i] = m_sum[size_t(i) * mixChannels + size_t(c)];
            }
            m_mixed->pts = m_nextPts;
            m_nextPts += count;
            if (!take(CopiedSample{m_mixed.get(), double(m_mixed->pts) / mixRate}))
                return true; // the copier stops; it knows why
        }
    }

    // Sends a mixed frame (null: the end) and writes every packet the encoder gives back.
    bool encode(AVFrame* frame)
    {
        if (avcodec_send_frame(m_encoder.get(), frame) < 0) {
            m_writer.fail("cannot encode the mix");
            return false;
        }
        while (avcodec_receive_packet(m_encoder.get(), m_packet.get()) == 0) {
            av_packet_rescale_ts(m_packet.get(), m_encoder->time_base, m_out->time_base);
            m_packet->stream_index = m_out->index;
            const bool written = m_writer.write(m_packet.get(), "cannot write the mix");
            av_packet_unref(m_packet.get());
            if (!written)
                return false;
        }
        return true;
    }

    MixdownWriter& m_writer;
    std::vector<MixSource> m_sources;
    libav::CodecContextPtr m_encoder;
    AVStream* m_out = nullptr;
    libav::FramePtr m_decoded;
    libav::FramePtr m_mixed;
    libav::PacketPtr m_packet;
    std::vector<float> m_sum;
    std::vector<float> m_part;
    int64_t m_nextPts = 0;
};

// Mixes the opened movie `raw` into `to`. A movie still being written states no length yet:
// `whole` tells whether it must.
void mixDownInput(AVFormatContext* raw, const QString& to, const std::function<bool()>& cancelled, bool whole)
{
    // Only the sound is decoded: probing would decode seven frames of the video for nothing (and
    // hold a frame pool of its size while the mix runs).
    if (libav::readStreamParameters(raw) < 0)
        mixFail(MediaError::Kind::failed, "cannot read the movie's streams");
    int videoStream = -1;
    std::vector<int> audioStreams;
    for (unsigned i = 0; i < raw->nb_streams; ++i) {
        const AVMediaType type = raw->streams[i]->codecpar->codec_type;
        if (type == AVMEDIA_TYPE_VIDEO && videoStream < 0)
            videoStream = int(i);
        else if (type == AVMEDIA_TYPE_AUDIO)
            audioStreams.push_back(int(i));
    }
    if (videoStream < 0)
        mixFail(MediaError::Kind::missingVideoTrack, "no video track");
    // A fragmented movie states its length per track only, until probed.
    bool hasDuration = raw->duration > 0;
    for (unsigned i = 0; i < raw->nb_streams && !hasDuration; ++i)
        hasDuration = raw->streams[i]->duration > 0;
    if (whole && !hasDuration)
        mixFail(MediaError::Kind::unusable, "no duration");
    if (cancelled())
        mixFail(MediaError::Kind::cancelled, "cancelled");

    QFile::remove(to);
    AVFormatContext* out = nullptr;
    if (avformat_alloc_output_context2(&out, nullptr, "mp4", QFile::encodeName(to).constData()) < 0 || !out)
        mixFail(MediaError::Kind::failed, "no MPEG-4 muxer");
    auto writer = std::make_shared<MixdownWriter>(libav::OutputPtr(out), to);
    // The copy list: the video first, then the mix of every audio track when there is one.
    std::vector<std::shared_ptr<SampleCopyPair>> pairs;
    pairs.push_back(std::make_shared<MixdownVideoPair>(raw, videoStream, *writer));
    if (!audioStreams.empty())
        pairs.push_back(std::make_shared<MixdownAudioPair>(raw, audioStreams, *writer));
    // Tracks of neither pair (a second video, data) are skipped by the demuxer itself.
    for (unsigned i = 0; i < raw->nb_streams; ++i) {
        const bool used = int(i) == videoStream || std::find(audioStreams.begin(), audioStreams.end(), int(i)) != audioStreams.end();
        raw->streams[i]->discard = used ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }
    writer->startWriting();
    auto reader = std::make_shared<LibavFileReader>(raw);

    LibavSampleCopier copier(reader, writer, pairs, QStringLiteral("screencast.mixdown"), cancelled);
    copier.start({}, {});
    copier.wait();
    if (copier.stopping()) {
        if (cancelled())
            mixFail(MediaError::Kind::cancelled, "cancelled");
        const std::string failure = writer->failure();
        if (!failure.empty())
            mixFail(MediaError::Kind::failed, failure);
        if (reader->failed())
            mixFail(MediaError::Kind::failed, "cannot read the movie");
        mixFail(MediaError::Kind::failed, "the mixdown stopped");
    }
    if (cancelled())
        mixFail(MediaError::Kind::cancelled, "cancelled");
    writer->finishWriting();
}

void mixDownThroughCopier(const QString& from, const QString& to, const std::function<bool()>& isCancelled)
{
    const auto cancelled = [&isCancelled] { return isCancelled && isCancelled(); };
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, QFile::encodeName(from).constData(), nullptr, nullptr) < 0)
        mixFail(MediaError::Kind::failed, "cannot open the movie");
    const libav::InputPtr input(raw);
    mixDownInput(raw, to, cancelled, true);
}

QString partialMixdownPath(const QString& to)
{
    const QFileInfo target(to);
    return target.dir().filePath(QStringLiteral(".") + target.fileName() + QStringLiteral(".partial"));
}

void movePartialMixdown(const QString& partial, const QString& to)
{
    if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(to).constData()) != 0) {
        QFile::remove(partial);
        mixFail(MediaError::Kind::failed, "cannot move the mixdown into place");
    }
}

// The movie a writer is still writing, read from the start as it grows. A read at its end waits
// for more until the movie is whole, which makes that end the end of the file; it fails when the
// follow stops or the movie is gone (deleted, or another file under its name: a discarded take).
// The movie sink only appends (its fragments go out whole, its index was written first), so what
// was read never changes under the reader.
class GrowingMovie {
public:
    GrowingMovie(const QString& path, std::function<bool()> stopped)
        : m_path(QFile::encodeName(path))
        , m_stopped(std::move(stopped))
    {
        m_fd = ::open(m_path.constData(), O_RDONLY | O_CLOEXEC);
    }
    ~GrowingMovie()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    GrowingMovie(const GrowingMovie&) = delete;
    GrowingMovie& operator=(const GrowingMovie&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    // Whether the reads went up to the end of the whole movie: libav may take a read that failed
    // for the end of its input.
    bool wasReadToItsEnd() const { return m_readToItsEnd.load(); }
    void markWhole()
    {
        std::lock_guard lock(m_lock);
        m_whole = true;
        m_changed.notify_all();
    }
    // Wakes a read that waits, to ask `stopped` again.
    void wake()
    {
        std::lock_guard lock(m_lock);
        m_changed.notify_all();
    }
    static int readPacket(void* opaque, uint8_t* buffer, int size)
    {
        return static_cast<GrowingMovie*>(opaque)->read(buffer, size);
    }

private:
    int read(uint8_t* buffer, int size)
    {
        for (;;) {
            if (m_stopped())
                return AVERROR_EXIT;
            // Whole before the read: then a read that finds nothing is at the true end.
            bool whole = false;
            {
                std::lock_guard lock(m_lock);
                whole = m_whole;
            }
            const ssize_t got = ::read(m_fd, buffer, size_t(size));
            if (got > 0)
                return int(got);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return AVERROR(errno);
            if (!isStillTheMovie())
                return AVERROR(ENOENT);
            if (whole) {
                m_readToItsEnd = true;
                return AVERROR_EOF;
            }
            releaseFreedMemoryNowAndThen();
            std::unique_lock lock(m_lock);
            m_changed.wait_for(lock, std::chrono::milliseconds(200), [this] { return m_whole || m_stopped(); });
        }
    }
    // The follow has caught up with the writer. The demuxer's index and the muxer's grow by
    // copies to larger blocks, and glibc keeps the freed smaller ones (and what the copy freed
    // otherwise) resident in the arena: over a long take that is as much again as the indexes
    // themselves. Handing it back every few seconds keeps the follow at what it holds.
    void releaseFreedMemoryNowAndThen()
    {
        const auto now = std::chrono::steady_clock::now();
        if (now - m_released < std::chrono::seconds(10))
            return;
        m_released = now;
        libav::releaseFreedMemory();
    }
    bool isStillTheMovie() const
    {
        struct stat named = {};
        struct stat opened = {};
        return ::stat(m_path.constData(), &named) == 0 && ::fstat(m_fd, &opened) == 0 && named.st_dev == opened.st_dev
            && named.st_ino == opened.st_ino;
    }

    QByteArray m_path;
    std::function<bool()> m_stopped;
    int m_fd = -1;
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_whole = false;
    std::atomic<bool> m_readToItsEnd = false;
    std::chrono::steady_clock::time_point m_released = std::chrono::steady_clock::now();
};

// The input side of a growing movie: libav reads it through GrowingMovie, as from a pipe.
class GrowingMovieInput {
public:
    explicit GrowingMovieInput(GrowingMovie& movie)
    {
        constexpr int bufferSize = 64 * 1024;
        auto* buffer = static_cast<unsigned char*>(av_malloc(bufferSize));
        if (!buffer)
            mixFail(MediaError::Kind::failed, "no memory");
        m_io = avio_alloc_context(buffer, bufferSize, 0, &movie, &GrowingMovie::readPacket, nullptr, nullptr);
        if (!m_io) {
            av_free(buffer);
            mixFail(MediaError::Kind::failed, "no memory");
        }
        m_io->seekable = 0;
        AVFormatContext* raw = avformat_alloc_context();
        if (!raw)
            mixFail(MediaError::Kind::failed, "no memory");
        raw->pb = m_io;
        // The writer's format: no probing, which would read ahead of what the header needs.
        if (avformat_open_input(&raw, nullptr, av_find_input_format("mov"), nullptr) < 0)
            mixFail(MediaError::Kind::failed, "cannot open the movie");
        m_input.reset(raw);
    }
    ~GrowingMovieInput()
    {
        // The input first: it reads through the I/O context, which it does not own.
        m_input.reset();
        if (m_io) {
            av_freep(&m_io->buffer);
            avio_context_free(&m_io);
        }
    }
    GrowingMovieInput(const GrowingMovieInput&) = delete;
    GrowingMovieInput& operator=(const GrowingMovieInput&) = delete;

    AVFormatContext* get() const { return m_input.get(); }

private:
    AVIOContext* m_io = nullptr;
    libav::InputPtr m_input;
};

class LibavFollowedMixdown final : public FollowedMixdown {
public:
    LibavFollowedMixdown(const QString& from, const QString& to, std::function<bool()> isCancelled)
        : m_to(to)
        , m_partial(partialMixdownPath(to))
        , m_isCancelled(std::move(isCancelled))
        , m_movie(from, [this] { return stopped(); })
    {
        m_thread = std::thread([this] { run(); });
    }
    ~LibavFollowedMixdown() override
    {
        m_stopped = true;
        m_movie.wake();
        if (m_thread.joinable())
            m_thread.join();
        // A follow that failed or stopped took its file along already (a mixdown made again from
        // the whole movie may be writing under the same name by now).
        if (!m_moved && !m_error)
            QFile::remove(m_partial);
    }

    void finish() override
    {
        m_movie.markWhole();
        if (m_thread.joinable())
            m_thread.join();
        if (m_error)
            std::rethrow_exception(m_error);
        movePartialMixdown(m_partial, m_to);
        m_moved = true;
    }

private:
    void run()
    {
        pthread_setname_np(pthread_self(), "mixdown.follow");
        try {
            if (!m_movie.isOpen())
                mixFail(MediaError::Kind::failed, "cannot open the movie");
            GrowingMovieInput input(m_movie);
            mixDownInput(input.get(), m_partial, [this] { return stopped(); }, false);
            if (stopped())
                mixFail(MediaError::Kind::cancelled, "cancelled");
            if (!m_movie.wasReadToItsEnd())
                mixFail(MediaError::Kind::failed, "the movie went away while it was mixed");
        } catch (...) {
            m_error = std::current_exception();
            QFile::remove(m_partial);
        }
        libav::releaseFreedMemory();
    }

    // Stopped by its end, or cancelled by the program's quit.
    bool stopped() const { return m_stopped.load() || (m_isCancelled && m_isCancelled()); }

    QString m_to;
    QString m_partial;
    std::function<bool()> m_isCancelled;
    std::atomic<bool> m_stopped = false;
    GrowingMovie m_movie;
    std::exception_ptr m_error;
    bool m_moved = false;
    std::thread m_thread;
};

} // namespace

std::unique_ptr<FollowedMixdown> libavFollowMixdown(const QString& from, const QString& to,
                                                   std::function<bool()> isCancelled)
{
    return std::make_unique<LibavFollowedMixdown>(from, to, std::move(isCancelled));
}

void libavMixDown(const QString& from, const QString& to, const std::function<bool()>& isCancelled)
{
    // Written beside its place under a hidden name and moved there once whole: a process that
    // ends half-way (killed, or quitting) never leaves a mixdown without its index at `to`.
    const QString partial = partialMixdownPath(to);
    try {
        mixDownThroughCopier(from, partial, isCancelled);
    } catch (...) {
        QFile::remove(partial);
        QFile::remove(to);
        throw;
    }
    movePartialMixdown(partial, to);
}

} // namespace vl::platform
