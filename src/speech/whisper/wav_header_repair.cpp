#include "speech/whisper/wav_header_repair.h"

#include <QFile>
#include <QtEndian>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace vl::speech::WAVHeaderRepair {

namespace {

quint32 readU32(const QByteArray& bytes, qint64 at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

quint16 readU16(const QByteArray& bytes, qint64 at)
{
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

bool writeFully(int descriptor, const char* data, size_t size, off_t offset)
{
    while (size > 0) {
        const ssize_t written = ::pwrite(descriptor, data, size, offset);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= size_t(written);
        offset += written;
    }
    return true;
}

} // namespace

QList<Patch> patches(const QByteArray& header, qint64 fileSize)
{
    const QByteArray h = header.left(int(headerLimit));
    const qint64 n = h.size();
    if (n < 12 || fileSize < n)
        return {};
    if (h.mid(0, 4) != "RIFF" || h.mid(8, 4) != "WAVE")
        return {};
    if (n < 20)
        return {};
    qint64 c = 12;
    bool sawFormat = false;
    quint16 blockAlign = 0;
    quint32 dataSize = 0;
    qint64 g = 0;
    for (;;) {
        const QByteArray id = h.mid(int(c), 4);
        const quint32 z = readU32(h, c + 4);
        g = c + 8;
        if (id == "fmt ") {
            if (z < 16 || g + 16 > n)
                return {};
            blockAlign = readU16(h, g + 12);
            sawFormat = true;
        } else if (id == "data") {
            dataSize = z;
            break;
        }
        const qint64 next = g + qint64(z) + (z % 2 == 1 ? 1 : 0);
        if (next > n || next + 8 > n)
            return {};
        c = next;
    }
    if (!sawFormat || blockAlign == 0)
        return {};
    const qint64 available = fileSize - g;
    if (dataSize != 0 && qint64(dataSize) <= available)
        return {};
    const qint64 newDataSize = available - (available % blockAlign);
    const qint64 riffSize = (g - 8) + newDataSize;
    if (newDataSize <= 0 || riffSize >= (qint64(1) << 32))
        return {};
    QList<Patch> result;
    if (readU32(h, 4) != quint32(riffSize))
        result.append({4, quint32(riffSize)});
    if (dataSize != quint32(newDataSize))
        result.append({c + 4, quint32(newDataSize)});
    return result;
}

bool repair(const QString& file)
{
    const int descriptor = ::open(QFile::encodeName(file).constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (descriptor < 0)
        return false;
    const auto fail = [descriptor] {
        ::close(descriptor);
        return false;
    };
    const off_t size = ::lseek(descriptor, 0, SEEK_END);
    if (size < 0 || ::lseek(descriptor, 0, SEEK_SET) != 0)
        return fail();
    QByteArray header(int(headerLimit), Qt::Uninitialized);
    qint64 got = 0;
    while (got < headerLimit) {
        const ssize_t read = ::read(descriptor, header.data() + got, size_t(headerLimit - got));
        if (read < 0) {
            if (errno == EINTR)
                continue;
            return fail();
        }
        if (read == 0)
            break;
        got += read;
    }
    header.truncate(int(got));
    const QList<Patch> writes = patches(header, size);
    if (writes.isEmpty())
        return fail();
    for (const Patch& patch : writes) {
        char bytes[4];
        qToLittleEndian<quint32>(patch.value, bytes);
        if (!writeFully(descriptor, bytes, 4, off_t(patch.offset)))
            return fail();
    }
    if (::fsync(descriptor) != 0)
        return fail();
    ::close(descriptor);
    return true;
}

} // namespace vl::speech::WAVHeaderRepair
