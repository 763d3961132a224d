#pragma once

// One budget for the memory that decoding pictures takes, for the whole program. A picture within
// the limits can still take gigabytes to decode (a 100-megapixel JPEG of many scans, a HEIC grid
// of one tile repeated), and every window that shows a picture decodes off the main thread: a few
// at once, from the preview stepping on, the editor and the thumbnails, added up. So a decoding
// that needs more than `largeBytes` takes a large turn and waits while another holds it; smaller
// ones (a screenshot of a 5K screen is 59 MB) go at once.
//
// What the user asked to see goes before work nobody waits on. A picture opened in the editor or
// the preview (`opening`) has a large turn of its own, which background work (thumbnails) never
// holds: libheif cannot stop or decode smaller, so a thumbnail of a 10,000-square HEIC grid holds
// its turn for seconds. Background work waits to start a large decoding while an opening decodes
// or waits, pauses at its checks while one decodes, and runs at a lower priority. At most one
// large opening and one large background decoding run at once.
//
// A decoding that is no longer wanted (its window closed, its picture stepped past) gives its
// wait up, and one under way stops at its next check: decoders ask shouldStop() between pieces of
// their work (the reads of Qt's readers, PNG rows, the steps around libheif, which itself runs to
// its end).
//
// Any thread; a claim is given back on the thread that took it.
#include <QtGlobal>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

class QThreadPool;

namespace vl::platform {

enum class ImageDecodingPurpose {
    // A picture the user asked to see: the editor's, the preview's.
    opening,
    // Work nobody waits on: thumbnails.
    background,
};

// Who decodes, what the caller hears while its picture waits, and how it gives the picture up.
struct ImageDecodingTurn {
    ImageDecodingPurpose purpose = ImageDecodingPurpose::background;
    // Called on the decoding thread, once, when the picture must wait for another one's decoding,
    // and once more when its wait is over and it decodes.
    std::function<void()> waits;
    std::function<void()> proceeds;
    // Asked while it waits and at each check of its decoding; true gives the picture up (nothing
    // more is decoded).
    std::function<bool()> cancelled;
};

class ImageDecodingBudget {
public:
    // Above this, a decoding takes a large turn.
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
        void release();
        ImageDecodingBudget* m_budget = nullptr;
        // The large turn of `m_purpose`; an opening counted as decoding; the thread's decoding
        // (what shouldStop() asks) set by this claim.
        bool m_large = false;
        bool m_opening = false;
        bool m_outermost = false;
        ImageDecodingPurpose m_purpose = ImageDecodingPurpose::background;
        qint64 m_startedMs = 0;
    };

    static ImageDecodingBudget& shared();

    // The turn for a decoding of about `bytes`, waited for when it is large and the large turn of
    // its purpose is held (for background work, also while an opening decodes or waits); none
    // when the caller gave the wait up. A claim within a claim on the same thread (a decoder that
    // calls another) keeps the purpose and the cancellation of the first, and waits only when it
    // needs a large turn that the first did not take.
    std::optional<Claim> claim(qint64 bytes, const ImageDecodingTurn& turn = {});

    // Asked by decoders between pieces of their work: true when the decoding on this thread is no
    // longer wanted (its caller gave it up). Background work waits here while an opening decodes
    // or waits, except on the main thread, and except where the decoder says it `mayPause` not
    // (it holds a lock that an opening needs too). False on a thread that holds no claim.
    static bool shouldStop(bool mayPause = true);

    // The large turns given so far, and the decodings now waiting for one (tests and benchmarks).
    quint64 largeTurnsGiven() const;
    int waitingForLargeTurn() const;

    // The threads that decode pictures, apart from Qt's shared pool: a decoding waiting for its
    // turn holds its thread, and libheif holds one for seconds. On the shared pool they left an
    // opening unstarted with nothing to tell the user, and held up Qt's own painting and image
    // conversions, which split their work over that pool and wait for it on the main thread.
    // Openings (the editor, the preview) and background work (thumbnails) have threads of their
    // own, so that thumbnails can never take the threads an opening needs; the threads of
    // background work run at a lower priority (nice 10) once they decode.
    static QThreadPool& openingThreads();
    static QThreadPool& backgroundThreads();
    // At quit: drops the picture work not yet started and tells whether none still runs. A
    // decoder cannot be stopped (libheif runs to its end), and one left running while the process
    // tears its libraries down crashes in them; what picture work makes lives only in memory, so
    // the quitting process ends without that teardown instead of waiting for it.
    static bool pictureWorkEndedForQuit();

private:
    bool mustWait(ImageDecodingPurpose purpose) const;
    bool openingsBusy() const { return m_openingsDecoding > 0 || m_openingsWaiting > 0; }

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_openingLarge = false;
    bool m_backgroundLarge = false;
    int m_openingsWaiting = 0;
    int m_openingsDecoding = 0;
    int m_waiting = 0;
    quint64 m_largeTurns = 0;
};

} // namespace vl::platform
