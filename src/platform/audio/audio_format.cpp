#include "platform/audio/audio_format.h"

#include <QtEndian>

namespace vl::platform {

float AudioBuffer::firstChannelSample(qint64 frame) const
{
    const char* at = bytes.constData() + frame * format.bytesPerFrame();
    switch (format.sampleType) {
    case AudioSampleType::int16:
        return float(qFromLittleEndian<qint16>(at)) / 32768.0f;
    case AudioSampleType::int32:
        return float(double(qFromLittleEndian<qint32>(at)) / 2147483648.0);
    case AudioSampleType::float32:
        return qFromLittleEndian<float>(at);
    }
    return 0;
}

} // namespace vl::platform
