#pragma once

// The screen's pixels on X11, from the root window of a connection of its own: MIT-SHM GetImage
// into one shared segment when the server offers it (a 1080p root in about a millisecond), plain
// GetImage otherwise (a remote server). The displays are the RandR monitors as X11WindowSystem
// lists them, the primary first.
//
// Thread-safe: one lock around each exchange with the server. The capture threads call grabInto
// with an image of their frame pool; the picker and screenshots call stills and grab.
#include "platform/capture/screen_grabbing.h"

#include <QSize>
#include <QString>

#include <memory>
#include <mutex>

namespace vl::platform {

class X11ScreenGrabber final : public ScreenGrabbing {
public:
    enum class SharedMemory { useWhenOffered, avoid };

    // Connects to `displayName` (DISPLAY when empty); none when no X server answers or its
    // screen is not 24-bit colour in 32-bit pixels.
    static std::unique_ptr<X11ScreenGrabber> connect(const QString& displayName = {},
                                                     SharedMemory sharedMemory = SharedMemory::useWhenOffered);
    ~X11ScreenGrabber() override;

    std::vector<ScreenStill> stills() override;
    QImage grab(const QRect& area) override;

    // The pixels of `area` (global coordinates) cut to the screen, into `image`, which is reused
    // when it already has that size and Format_RGB32 (no allocation per frame) and made anew
    // otherwise. False, leaving the image as it was, when nothing of the area is on the screen or
    // the server did not answer.
    bool grabInto(const QRect& area, QImage& image) override;

    // Whether grabs go through a shared-memory segment.
    bool usesSharedMemory() const;
    // The whole screen (the root window) as it is now.
    QSize screenSize() const;
    // Whether the connection has broken: nothing will be read from it again.
    bool hasFailed() const;

private:
    struct Connection;
    explicit X11ScreenGrabber(std::unique_ptr<Connection> connection);

    bool grabLocked(const QRect& area, QImage& image);

    std::unique_ptr<Connection> m_x;
    mutable std::mutex m_mutex;
};

} // namespace vl::platform
