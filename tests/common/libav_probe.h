#pragma once

// What libav makes of an audio file's header: the tests of our own file writers read their files
// back through it, as every player that opens them will.
#include <QString>

#include <optional>

namespace vl::test {

struct LibavAudioProbe {
    QString codec;
    int sampleRate = 0;
    int channels = 0;
    // The header's byte rate, as libav reports it (bits a second).
    qint64 bitRate = 0;
    // The stream's length in frames, from the header's data size.
    qint64 frames = 0;
    double seconds = 0;
};

// None when libav cannot open the file or finds no audio stream in it.
std::optional<LibavAudioProbe> probeAudioWithLibav(const QString& path);

} // namespace vl::test
