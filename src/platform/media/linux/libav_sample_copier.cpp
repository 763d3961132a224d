#include "platform/media/linux/libav_sample_copier.h"

#include <pthread.h>

namespace vl::platform {

bool LibavFileReader::read(AVPacket* packet)
{
    if (m_cancelled.load())
        return false;
    const int code = av_read_frame(m_input, packet);
    if (code == AVERROR_EOF)
        return false;
    if (code < 0) {
        m_error = code;
        m_failed = true;
        return false;
    }
    return true;
}

namespace {

struct CopierPacketCloser {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

} // namespace

LibavSampleCopier::LibavSampleCopier(std::shared_ptr<SampleCopyReader> reader, std::shared_ptr<SampleCopyWriter> writer,
                                     std::vector<std::shared_ptr<SampleCopyPair>> pairs, QString label,
                                     std::function<bool()> isCancelled)
    : m_reader(std::move(reader))
    , m_writer(std::move(writer))
    , m_pairs(std::move(pairs))
    , m_label(std::move(label))
    , m_isCancelled(std::move(isCancelled))
    , m_finished(m_pairs.size(), false)
{
}

LibavSampleCopier::~LibavSampleCopier()
{
    if (m_worker.joinable())
        m_worker.join();
}

void LibavSampleCopier::start(Observer observer, std::function<void()> completion)
{
    {
        std::lock_guard lock(m_lock);
        if (m_started)
            return;
        m_started = true;
    }
    m_observer = std::move(observer);
    m_completion = std::move(completion);
    if (m_pairs.empty()) {
        if (m_completion)
            m_completion();
        std::lock_guard lock(m_lock);
        m_completed = true;
        m_done.notify_all();
        return;
    }
    m_worker = std::thread([this] {
        // Thread names are at most 15 bytes; the end of the label is the telling part.
        const QByteArray name = QString(m_label + QStringLiteral(".0")).right(15).toUtf8();
        pthread_setname_np(pthread_self(), name.constData());
        pumpAll();
    });
}

void LibavSampleCopier::pumpAll()
{
    std::unique_ptr<AVPacket, CopierPacketCloser> packet(av_packet_alloc());
    Outcome outcome = Outcome::finished;
    const auto taker = [this, &outcome](int index) {
        return [this, &outcome, index](const CopiedSample& sample) {
            if (m_observer)
                m_observer(index, sample);
            if (!m_writer->isWriting() || !m_pairs[size_t(index)]->append(sample)) {
                outcome = Outcome::failed;
                return false;
            }
            return true;
        };
    };
    for (;;) {
        {
            std::lock_guard lock(m_lock);
            if (m_stopping) {
                outcome = Outcome::waiting;
                break;
            }
        }
        if (m_isCancelled && m_isCancelled()) {
            outcome = Outcome::failed;
            break;
        }
        if (!packet || !m_reader->read(packet.get())) {
            if (!packet || m_reader->failed()) {
                outcome = Outcome::failed;
                break;
            }
            // The source ran out: each pair drains its decoder and finishes its input.
            for (size_t i = 0; i < m_pairs.size() && outcome != Outcome::failed; ++i) {
                if (!m_pairs[i]->decode(nullptr, taker(int(i))) || outcome == Outcome::failed) {
                    outcome = Outcome::failed;
                    break;
                }
                if (!m_writer->isWriting() || !m_pairs[i]->markFinished()) {
                    outcome = Outcome::failed;
                    break;
                }
                std::lock_guard lock(m_lock);
                m_finished[i] = true;
            }
            break;
        }
        {
            std::lock_guard lock(m_lock);
            ++m_packets;
        }
        // Read once: a pair that copies the packet as it is renumbers it for its output.
        const int stream = packet->stream_index;
        for (size_t i = 0; i < m_pairs.size() && outcome != Outcome::failed; ++i) {
            if (!m_pairs[i]->takesStream(stream))
                continue;
            if (!m_pairs[i]->decode(packet.get(), taker(int(i))))
                outcome = Outcome::failed;
        }
        av_packet_unref(packet.get());
        if (outcome == Outcome::failed)
            break;
    }
    settle(outcome);
}

void LibavSampleCopier::settle(Outcome outcome)
{
    bool cancelBoth = false;
    {
        std::lock_guard lock(m_lock);
        if (outcome == Outcome::failed)
            m_stopping = true;
        if (m_stopping && !m_stopped) {
            m_stopped = true;
            cancelBoth = true;
        }
    }
    // Neither side is cancelled under the lock: cancelling may wait on libav's own work.
    if (cancelBoth) {
        m_reader->cancelReading();
        if (m_writer->isWriting())
            m_writer->cancelWriting();
        std::lock_guard lock(m_lock);
        for (size_t i = 0; i < m_finished.size(); ++i)
            m_finished[i] = true;
    }
    if (m_completion)
        m_completion();
    std::lock_guard lock(m_lock);
    m_completed = true;
    m_done.notify_all();
}

void LibavSampleCopier::wait()
{
    std::unique_lock lock(m_lock);
    m_done.wait(lock, [this] { return m_completed || !m_started; });
}

bool LibavSampleCopier::stopping() const
{
    std::lock_guard lock(m_lock);
    return m_stopping;
}

std::vector<bool> LibavSampleCopier::finished() const
{
    std::lock_guard lock(m_lock);
    return m_finished;
}

long LibavSampleCopier::packetsRead() const
{
    std::lock_guard lock(m_lock);
    return m_packets;
}

} // namespace vl::platform
