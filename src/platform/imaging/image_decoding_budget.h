#pragma once

// One budget for the memory that decoding pictures takes, for the whole program. A picture within
// the limits can still take gigabytes to decode (a 100-megapixel JPEG of many scans, a HEIC grid
// of one tile repeated), and every window that shows a picture decodes on the thread pool: a few
// at once, from the preview stepping on, the editor and the thumbnails, added up. So a decoding
// that needs more than `largeBytes` takes the program's one large turn and waits while another
// holds it; smaller ones (a screenshot of a 5K screen is 59 MB) go at once. The caller hears when
// its picture waits, and gives the turn up when the picture is no longer wanted.
//
// Any thread.
#include <QtGlobal>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

namespace vl::platform {

// What a caller hears while its picture waits for the large turn, and how it gives the wait up.
struct ImageDecodingTurn {
    // Called on the decoding thread, once, when the picture must wait for another one's decoding.
    std::function<void()> waits;
    // Asked while it waits; true gives the turn up (nothing is decoded).
    std::function<bool()> cancelled;
};

class ImageDecodingBudget {
public:
    // Above this, a decoding takes the large turn.
    static constexpr qint64 largeBytes = qint64(64) << 20;

    // The turn held while a decoding runs; it is given back when the claim goes.
    class Claim {
    public:
        Claim() = default;
        Claim(Claim&& other) noexcept;
        Claim& operator=(Claim&& other) noexcept;
        Claim(const Claim&) = delete;
        Claim& operator=(const Claim&) = delete;
        ~Claim();

    private:
        friend class ImageDecodingBudget;
        explicit Claim(ImageDecodingBudget* budget)
            : m_budget(budget)
        {
        }
        void release();
        ImageDecodingBudget* m_budget = nullptr;
    };

    static ImageDecodingBudget& shared();

    // The turn for a decoding of about `bytes`, waited for when it is large and another holds the
    // large turn; none when the caller gave the wait up. A thread that holds the large turn already
    // (a decoding within a decoding) is not held up again.
    std::optional<Claim> claim(qint64 bytes, const ImageDecodingTurn& turn = {});
    // The large turns given so far (for tests and benchmarks).
    quint64 largeTurnsGiven() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_freed;
    bool m_largeTaken = false;
    quint64 m_largeTurns = 0;
};

} // namespace vl::platform
