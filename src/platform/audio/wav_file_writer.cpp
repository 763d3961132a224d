#include "platform/audio/wav_file_writer.h"

#include <QFile>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace vl::platform {

namespace {

bool writeAt(int descriptor, const char* data, qint64 size, qint64 offset)
{
    while (size > 0) {
        const ssize_t written = ::pwrite(descriptor, data, size_t(size), off_t(offset));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= written;
        offset += written;
    }
    return true;
}

void putU32(QByteArray& bytes, int at, quint32 value)
{
    qToLittleEndian<quint32>(value, bytes.data() + at);
}

void putU16(QByteArray& bytes, int at, quint16 value)
{
    qToLittleEndian<quint16>(value, bytes.data() + at);
}

} // namespace

WavFileError::WavFileError(int errorNumber)
    : std::runtime_error(std::string("wav file error: ") + std::strerror(errorNumber)), m_errorNumber(errorNumber)
{
}

QByteArray WavFileWriter::header(const AudioFormat& format, qint64 dataBytes)
{
    QByteArray bytes(int(headerSize), '\0');
    std::memcpy(bytes.data(), "RIFF", 4);
    putU32(bytes, 4, quint32(headerSize - 8 + dataBytes));
    std::memcpy(bytes.data() + 8, "WAVEfmt ", 8);
    putU32(bytes, 16, 16);
    putU16(bytes, 20, format.sampleType == AudioSampleType::float32 ? 3 : 1);
    putU16(bytes, 22, quint16(format.channelCount));
    putU32(bytes, 24, quint32(format.sampleRate));
    putU32(bytes, 28, quint32(format.sampleRate * format.bytesPerFrame()));
    putU16(bytes, 32, quint16(format.bytesPerFrame()));
    putU16(bytes, 34, quint16(format.bytesPerSample() * 8));
    std::memcpy(bytes.data() + 36, "data", 4);
    putU32(bytes, 40, quint32(dataBytes));
    return bytes;
}

WavFileWriter::WavFileWriter(const QString& path, AudioFormat format) : m_format(format)
{
    m_descriptor = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_descriptor < 0)
        throw WavFileError(errno);
    const QByteArray empty = header(format, 0);
    // The sizes stay 0 until the writer finishes: an interrupted file is recognisable.
    QByteArray zeroed = empty;
    putU32(zeroed, 4, 0);
    if (!writeAt(m_descriptor, zeroed.constData(), zeroed.size(), 0)) {
        const int error = errno;
        ::close(m_descriptor);
        throw WavFileError(error);
    }
}

WavFileWriter::~WavFileWriter()
{
    finish();
}

void WavFileWriter::append(const QByteArray& bytes)
{
    if (m_descriptor < 0)
        throw WavFileError(EBADF);
    if (m_dataBytes + bytes.size() > maximumDataBytes)
        throw WavFileError(EFBIG);
    if (!writeAt(m_descriptor, bytes.constData(), bytes.size(), headerSize + m_dataBytes))
        throw WavFileError(errno);
    m_dataBytes += bytes.size();
}

void WavFileWriter::finish()
{
    if (m_descriptor < 0)
        return;
    const QByteArray complete = header(m_format, m_dataBytes);
    writeAt(m_descriptor, complete.constData(), complete.size(), 0);
    ::close(m_descriptor);
    m_descriptor = -1;
}

} // namespace vl::platform
