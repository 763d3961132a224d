#pragma once

// What a take listens to for its input track: mouse-button presses and releases anywhere on the
// desktop, key presses, and the pointer's position on demand. Handlers run on the main thread.
#include "foundation/key_press.h"
#include "recording/engine/input/recording_input_track.h"

#include <QPointF>

#include <chrono>
#include <functional>
#include <optional>

namespace vl::recording {

struct RecordingInputClick {
    RecordingInputTrack::Button button = RecordingInputTrack::Button::left;
    RecordingInputTrack::Phase phase = RecordingInputTrack::Phase::down;
    // Desktop coordinates (origin at the top left of the primary screen).
    QPointF location;
    // The program's own window under the event, when there is one.
    std::optional<quint32> ownWindow;
    // How long before it was handed over the click happened: events reach the main thread late on
    // a busy machine, and the track places each click at its own time. Zero when the desktop gave
    // no time.
    std::chrono::milliseconds age{0};
    friend bool operator==(const RecordingInputClick&, const RecordingInputClick&) = default;
};

class RecordingInputListening {
public:
    using ClickHandler = std::function<void(const RecordingInputClick&)>;
    using KeyHandler = std::function<void(const foundation::KeyPress&)>;

    struct Listening {
        bool clicks = false;
        bool keys = false;
        friend bool operator==(const Listening&, const Listening&) = default;
    };

    virtual ~RecordingInputListening() = default;
    // The handlers to read, assign or replace at any time; a running listening uses the current one.
    ClickHandler& onClick() { return m_onClick; }
    KeyHandler& onKey() { return m_onKey; }
    // The pointer's current desktop position, or none.
    virtual std::optional<QPointF> pointerLocation() const = 0;
    // Stops any listening first; then listens to clicks, and to keys when asked. Answers what it
    // listens to.
    virtual Listening start(bool wantsKeys) = 0;
    virtual void stop() = 0;

protected:
    void deliverClick(const RecordingInputClick& click)
    {
        if (m_onClick)
            m_onClick(click);
    }
    void deliverKey(const foundation::KeyPress& press)
    {
        if (m_onKey)
            m_onKey(press);
    }

private:
    ClickHandler m_onClick;
    KeyHandler m_onKey;
};

// Listens to nothing: a desktop that lets no client listen (Wayland), or a recorder built without
// a listener.
class InertRecordingInput final : public RecordingInputListening {
public:
    std::optional<QPointF> pointerLocation() const override { return std::nullopt; }
    Listening start(bool) override { return {}; }
    void stop() override {}
};

} // namespace vl::recording
