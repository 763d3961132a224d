#pragma once

// A real decoder whose chosen call stops at a gate: `reached` is released when the call comes in,
// and the call goes on once `gate` is released (or 30 s passed), so a test can close what waits for
// the picture in between and see whether the decoding still ran to its end.
#include "platform/imaging/image_decoding.h"

#include <QSemaphore>

#include <atomic>

namespace vl::test {

class HeldImageDecoder final : public platform::ImageDecoding {
public:
    enum class Held { decode, decodeScaled };
    explicit HeldImageDecoder(Held held) : m_held(held) {}

    std::optional<platform::DecodedImage> decode(const QByteArray& data) const override
    {
        if (m_held != Held::decode)
            return real.decode(data);
        waitAtGate();
        auto decoded = real.decode(data);
        finishedWithPicture = decoded.has_value();
        return decoded;
    }
    std::optional<QImage> decodeScaled(const QByteArray& data, int maxPixelSize) const override
    {
        // Otherwise through decode, as the base class scales, so that a held decode holds it too.
        if (m_held != Held::decodeScaled)
            return ImageDecoding::decodeScaled(data, maxPixelSize);
        waitAtGate();
        auto scaled = real.decodeScaled(data, maxPixelSize);
        finishedWithPicture = scaled.has_value();
        return scaled;
    }
    bool recognizes(const QByteArray& head) const override { return real.recognizes(head); }

    mutable QSemaphore reached;
    mutable QSemaphore gate;
    mutable std::atomic<bool> finishedWithPicture = true;

private:
    void waitAtGate() const
    {
        reached.release();
        gate.tryAcquire(1, 30000);
    }

    Held m_held;
    platform::QtImageDecoder real;
};

} // namespace vl::test
