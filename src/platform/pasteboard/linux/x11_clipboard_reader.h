#pragma once

// Reads another program's X11 CLIPBOARD selection over a connection of its own, with two bounds
// on how long an owner may keep us waiting: an owner that does not answer a request within the
// silence limit (one second) ends the read with nothing, and so does a transfer still going at
// the deadline of the whole read (three seconds), such as an answer in pieces (INCR) that
// trickles a byte at a time. Either costs at most that, and nothing is recorded. Only the types
// a clipboard history keeps are fetched (text, file lists, the first image type, a browser's page
// address and the markers of concealed contents), never the PRIMARY selection, and each within
// its size limit. The read also names the owner: the process of the client whose window owns the
// selection (from the X-Resource extension, else the window's _NET_WM_PID).
// Any thread; one read at a time per reader; cancel() from any thread.
#include "platform/pasteboard/pasteboard.h"
#include "platform/workspace/linux/application_resolver.h"

#include <chrono>
#include <memory>
#include <optional>

namespace vl::platform {

class X11ClipboardReader {
public:
    static constexpr std::chrono::milliseconds silenceLimit{1000};
    static constexpr std::chrono::milliseconds transferLimit{3000};

    // None without an X display.
    static std::unique_ptr<X11ClipboardReader> connect(std::chrono::milliseconds silence = silenceLimit,
                                                       std::chrono::milliseconds transfer = transferLimit);
    ~X11ClipboardReader();

    struct Result {
        // The contents; none when the clipboard has no owner, the owner did not answer in time or
        // offered nothing of interest.
        std::optional<PasteboardItem> item;
        // The owner let a request go unanswered for the whole silence limit, or the read was
        // still going at its deadline (or was cancelled).
        bool timedOut = false;
        // Types left out for being larger than their limit.
        QStringList oversizedTypes;
        // The process of the selection owner's client, 0 when the server does not say; and the
        // hints of a top-level window of that process, when it shows one.
        ProcessId ownerPid = 0;
        WindowHints ownerHints;
    };
    // A type whose data is larger than its limit is left out, and its transfer is given up as
    // soon as its size shows, so a copy of hundreds of megabytes costs next to nothing.
    Result read(const PasteboardReadLimits& limits);
    Result read(qint64 maxBytesPerType = -1) { return read(PasteboardReadLimits{maxBytesPerType, maxBytesPerType}); }
    // Ends a read running on another thread as if its deadline had passed.
    void cancel();

    // The types fetched, in order of preference among images.
    static bool isWanted(const QString& type);

private:
    struct State;
    explicit X11ClipboardReader(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

} // namespace vl::platform
