#pragma once

// Reads another program's X11 CLIPBOARD selection over a connection of its own, with a bound on
// how long an owner may keep us waiting: an owner that does not answer a request within the
// silence limit (one second) ends the read with nothing, so a hung program costs at most that
// and nothing is recorded. An answer in pieces (INCR, as large images come) keeps going while
// pieces arrive. Only the types a clipboard history keeps are fetched (text, file lists, the
// first image type, a browser's page address and the markers of concealed contents), never the
// PRIMARY selection. Any thread; one read at a time per reader.
#include "platform/pasteboard/pasteboard_item.h"

#include <chrono>
#include <memory>
#include <optional>

namespace vl::platform {

class X11ClipboardReader {
public:
    static constexpr std::chrono::milliseconds silenceLimit{1000};

    // None without an X display.
    static std::unique_ptr<X11ClipboardReader> connect(std::chrono::milliseconds silence = silenceLimit);
    ~X11ClipboardReader();

    struct Result {
        // The contents; none when the clipboard has no owner, the owner did not answer in time or
        // offered nothing of interest.
        std::optional<PasteboardItem> item;
        // The owner let a request go unanswered for the whole silence limit.
        bool timedOut = false;
    };
    // `maxBytesPerType` at least 0: a type whose data is larger is left out, and its transfer is
    // given up as soon as its size shows, so a copy of hundreds of megabytes costs next to nothing.
    Result read(qint64 maxBytesPerType = -1);

    // The types fetched, in order of preference among images.
    static bool isWanted(const QString& type);

private:
    struct State;
    explicit X11ClipboardReader(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

} // namespace vl::platform
