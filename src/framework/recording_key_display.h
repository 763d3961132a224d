#pragma once

// Where ScreenGrabs and the key display meet without knowing each other. The Keystrokes
// capability's factory puts a maker of holds on its key display here; ScreenGrabs' recording
// control (made when the user first records, after every factory ran) takes one and holds the key
// display while a take that shows shortcuts is under way, so that the shortcuts pressed during the
// take show on the recorded screens and in the movie. Before a screenshot, ScreenGrabs pauses the
// display through here, so that the keys on screen are not in the picture.
//
// Header-only, like the rest of the capability contract.
#include <QList>
#include <QRect>
#include <QRectF>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

namespace vl::app {

class RecordingKeyDisplay {
public:
    virtual ~RecordingKeyDisplay() = default;

    // Holds the key display for the take, or moves the hold (a recorded window went to another
    // screen): shortcuts only and never clicks, on the recorded screens (their frames), placed
    // against `anchor` (the recorded window or area) when there is one. Global coordinates as Qt
    // and X11 give them (top-left origin). Keystrokes' own style, place, size and linger while it
    // is on; keycaps at the bottom centre, medium, for 1.5 s otherwise.
    virtual void hold(const QList<QRect>& screens, const std::optional<QRectF>& anchor) = 0;
    // Lets go of the display; nothing when not holding.
    virtual void release() = 0;
    // Drops the keys on screen now; whether some were still showing (or fading).
    virtual bool clear() = 0;
    // The key display's windows the movie must show (X11 window ids): its panels while held and
    // not hidden by the user, none otherwise.
    virtual QSet<quint32> windows() const = 0;

    // Called whenever windows() may have changed.
    std::function<void()> onWindowsChange;
};

struct KeyDisplayExchange {
    // A new hold on the program's one key display; empty while no key display is in the program.
    std::function<std::unique_ptr<RecordingKeyDisplay>()> recordingHold;
    // Empties the key display for a screenshot about to be taken and keeps it empty through the
    // keys that finish taking it (Esc, Space, Return); empty while no key display is in the program.
    std::function<void()> pauseForScreenshot;
    // Makes the key display read the system's screenshot shortcuts again at the next key press
    // (the screenshot-shortcut takeover changed them); empty while no key display is in the program.
    std::function<void()> forgetSystemScreenshotKeys;
};

} // namespace vl::app
