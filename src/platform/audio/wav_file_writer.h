#pragma once

// A RIFF/WAVE file being written: a 44-byte header with zero sizes, then frames appended as they
// come; the sizes are written when the writer is finished or destroyed, so a file whose writer
// never finished (a crash) keeps zero sizes until the history repairs them. Not thread-safe: one
// thread appends (the capture thread).
#include "platform/audio/audio_format.h"

#include <QString>

#include <stdexcept>

namespace vl::platform {

class WavFileError : public std::runtime_error {
public:
    explicit WavFileError(int errorNumber);
    int errorNumber() const { return m_errorNumber; }

private:
    int m_errorNumber;
};

class WavFileWriter {
public:
    static constexpr qint64 headerSize = 44;
    // The most data a RIFF file can describe.
    static constexpr qint64 maximumDataBytes = (qint64(1) << 32) - 1 - (headerSize - 8);

    // Creates (or truncates) the file; throws WavFileError.
    WavFileWriter(const QString& path, AudioFormat format);
    ~WavFileWriter();
    WavFileWriter(const WavFileWriter&) = delete;
    WavFileWriter& operator=(const WavFileWriter&) = delete;

    // Throws WavFileError; nothing is counted for a failed write.
    void append(const QByteArray& bytes);
    qint64 dataBytes() const { return m_dataBytes; }
    const AudioFormat& format() const { return m_format; }
    // Writes the sizes and closes the file; later appends fail.
    void finish();

    static QByteArray header(const AudioFormat& format, qint64 dataBytes);

private:
    int m_descriptor = -1;
    AudioFormat m_format;
    qint64 m_dataBytes = 0;
};

} // namespace vl::platform
