#pragma once

// The real image decoder behind a gate: each decoding waits on the thread that runs it until the
// test opens the gate (ten seconds at most), so that a test sees what the main thread does while
// a picture decodes.
#include "platform/imaging/image_decoding.h"

#include <QSemaphore>

namespace vl::test {

class GatedImageDecoder final : public platform::ImageDecoding {
public:
    std::optional<platform::DecodedImage> decode(const QByteArray& data) const override
    {
        gate.tryAcquire(1, 10000);
        return real.decode(data);
    }
    bool recognizes(const QByteArray& head) const override { return real.recognizes(head); }

    mutable QSemaphore gate;
    platform::QtImageDecoder real;
};

} // namespace vl::test
