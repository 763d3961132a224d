#pragma once

// Copies samples of several track pairs from a movie being read into a movie being written: each
// pair decodes its source track and hands the samples to its writer input. libav is not safe to
// use from several threads on one file, so one worker pumps every pair in the file's decode order.
// The copy ends when the source runs out (every pair is marked finished) or stops as a whole at the
// first refused sample, failed read or cancellation; the completion runs once either way, and the
// caller then reads `stopping()` to learn whether every pair reached its end. Finishing the file
// (its trailer) is the caller's business.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vl::platform {

// The reading side: the source's packets in decode order.
class SampleCopyReader {
public:
    virtual ~SampleCopyReader() = default;
    // The next packet into `packet` (the copier unreferences it); false at the end or on a failure.
    virtual bool read(AVPacket* packet) = 0;
    // Whether reading ended on a failure rather than at the end.
    virtual bool failed() const = 0;
    virtual void cancelReading() = 0;
};

// A movie file's packets in file order, every track of it, read with av_read_frame.
class LibavFileReader final : public SampleCopyReader {
public:
    explicit LibavFileReader(AVFormatContext* input) : m_input(input) {}
    bool read(AVPacket* packet) override;
    bool failed() const override { return m_failed.load(); }
    void cancelReading() override { m_cancelled = true; }
    // The libav error that ended reading (0 when none); read once the copy is over.
    int error() const { return m_error; }

private:
    AVFormatContext* m_input;
    std::atomic<bool> m_failed = false;
    std::atomic<bool> m_cancelled = false;
    int m_error = 0;
};

// The writing side as a whole.
class SampleCopyWriter {
public:
    virtual ~SampleCopyWriter() = default;
    virtual bool isWriting() const = 0;
    // Abandons the output: no half-written file is finished.
    virtual void cancelWriting() = 0;
};

// A decoded sample and its time in seconds on the source's clock (not finite when unknown). A pair
// that copies without decoding hands on the source's packet instead of a frame.
struct CopiedSample {
    AVFrame* frame = nullptr;
    double time = 0;
    const AVPacket* packet = nullptr;
};

// One (reader output, writer input) pair.
class SampleCopyPair {
public:
    virtual ~SampleCopyPair() = default;
    // The source track whose packets this pair takes.
    virtual int sourceStream() const = 0;
    // Whether the pair takes the packets of `stream`: its source track, or more than one for a
    // pair that mixes several tracks into one.
    virtual bool takesStream(int stream) const { return stream == sourceStream(); }
    // Decodes one packet (null: drain what the decoder holds at the end), handing each sample to
    // `take` in order; stops when `take` answers false. False when decoding failed.
    virtual bool decode(const AVPacket* packet, const std::function<bool(const CopiedSample&)>& take) = 0;
    // False when the writer input refuses the sample.
    virtual bool append(const CopiedSample& sample) = 0;
    // No more samples: the input writes what it still holds. False when that failed.
    virtual bool markFinished() = 0;
};

class LibavSampleCopier {
public:
    using Observer = std::function<void(int pair, const CopiedSample& sample)>;

    // `label` names the worker thread; `isCancelled` is asked before every packet.
    LibavSampleCopier(std::shared_ptr<SampleCopyReader> reader, std::shared_ptr<SampleCopyWriter> writer,
                      std::vector<std::shared_ptr<SampleCopyPair>> pairs, QString label, std::function<bool()> isCancelled);
    // Waits for the worker.
    ~LibavSampleCopier();
    LibavSampleCopier(const LibavSampleCopier&) = delete;
    LibavSampleCopier& operator=(const LibavSampleCopier&) = delete;

    // Starts the copy once. `observer` sees each sample before it is appended; `completion` runs
    // once on the worker when every pair is done (at once, on the caller's thread, without pairs).
    void start(Observer observer, std::function<void()> completion);
    // Blocks until the completion has run.
    void wait();
    // True when the copy was stopped (a refused sample, a failed read, a cancellation).
    bool stopping() const;
    // Whether each pair reached its end or was cut short (both count as done).
    std::vector<bool> finished() const;
    // How many packets were read (for tests that check nothing is read after a stop).
    long packetsRead() const;

private:
    enum class Outcome { waiting, finished, failed };
    void pumpAll();
    void settle(Outcome outcome);

    std::shared_ptr<SampleCopyReader> m_reader;
    std::shared_ptr<SampleCopyWriter> m_writer;
    std::vector<std::shared_ptr<SampleCopyPair>> m_pairs;
    QString m_label;
    std::function<bool()> m_isCancelled;
    Observer m_observer;
    std::function<void()> m_completion;

    mutable std::mutex m_lock;
    std::condition_variable m_done;
    std::vector<bool> m_finished;
    bool m_stopping = false;
    bool m_stopped = false;
    bool m_started = false;
    bool m_completed = false;
    long m_packets = 0;
    std::thread m_worker;
};

} // namespace vl::platform
