#include "speech/whisper/wav_header_repair.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

using vl::speech::WAVHeaderRepair::Patch;
using vl::speech::WAVHeaderRepair::patches;
using vl::speech::WAVHeaderRepair::repair;

namespace {

QByteArray wavRepairChunk(const char* id, quint32 size, QByteArray body = {})
{
    QByteArray bytes(id, 4);
    char length[4];
    qToLittleEndian<quint32>(size, length);
    bytes.append(length, 4);
    return bytes + body;
}

QByteArray wavRepairFormat(quint16 blockAlign, quint32 size = 16)
{
    QByteArray body(int(size), '\0');
    qToLittleEndian<quint16>(1, body.data());
    qToLittleEndian<quint16>(2, body.data() + 2);
    qToLittleEndian<quint32>(44100, body.data() + 4);
    if (size >= 14)
        qToLittleEndian<quint16>(blockAlign, body.data() + 12);
    return wavRepairChunk("fmt ", size, body);
}

QByteArray wavRepairHeader(quint32 riffSize, const QByteArray& chunks)
{
    return wavRepairChunk("RIFF", riffSize) + QByteArray("WAVE") + chunks;
}

struct RepairCase {
    const char* name;
    QByteArray header;
    qint64 fileSize;
    QList<Patch> expected;
};

} // namespace

TEST(WAVHeaderRepairTest, PatchesFollowTheRealFileSize)
{
    const QByteArray standard = wavRepairHeader(0, wavRepairFormat(4) + wavRepairChunk("data", 0));
    ASSERT_EQ(standard.size(), 44);
    const QByteArray oddChunk = wavRepairHeader(0, wavRepairFormat(4) + wavRepairChunk("LIST", 3, QByteArray(4, 'x'))
                                                       + wavRepairChunk("data", 0));
    const QList<RepairCase> cases{
        {"both sizes zero", standard, 1000044, {{4, 1000036}, {40, 1000000}}},
        {"a partial frame is dropped", standard, 1000046, {{4, 1000036}, {40, 1000000}}},
        {"data size already right", wavRepairHeader(7, wavRepairFormat(4) + wavRepairChunk("data", 1000000)), 1000044, {}},
        {"data size beyond the file", wavRepairHeader(99, wavRepairFormat(4) + wavRepairChunk("data", 5000000)), 1000044,
         {{4, 1000036}, {40, 1000000}}},
        {"riff size right, data zero", wavRepairHeader(1000036, wavRepairFormat(4) + wavRepairChunk("data", 0)), 1000044,
         {{40, 1000000}}},
        {"odd chunk skipped with its pad", oddChunk, qint64(oddChunk.size()) + 400, {{4, quint32(oddChunk.size() - 8 + 400)}, {oddChunk.size() - 4, 400}}},
        {"no format chunk", wavRepairHeader(0, wavRepairChunk("data", 0)), 1000044, {}},
        {"block align zero", wavRepairHeader(0, wavRepairFormat(0) + wavRepairChunk("data", 0)), 1000044, {}},
        {"short format chunk", wavRepairHeader(0, wavRepairFormat(4, 14) + wavRepairChunk("data", 0)), 1000044, {}},
        {"chunk past the header", wavRepairHeader(0, wavRepairFormat(4) + wavRepairChunk("JUNK", 70000)), 1000044, {}},
        {"less than a frame", standard, 47, {}},
        {"a RIFF size of four gibibytes", standard, (qint64(1) << 32) + 8, {}},
        {"not a wave file", QByteArray("\0\0\0\x20" "ftypM4A ", 12) + QByteArray(40, '\0'), 1000, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(patches(c.header, c.fileSize), c.expected) << c.name;
}

TEST(WAVHeaderRepairTest, RepairRewritesAnInterruptedFileOnceAndLeavesOthersUntouched)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("output.wav");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(wavRepairHeader(0, wavRepairFormat(4) + wavRepairChunk("data", 0)));
    file.write(QByteArray(4002, '\x11'));
    file.close();
    EXPECT_TRUE(repair(path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray header = file.read(44);
    file.close();
    EXPECT_EQ(qFromLittleEndian<quint32>(header.constData() + 4), 4036u);
    EXPECT_EQ(qFromLittleEndian<quint32>(header.constData() + 40), 4000u);
    EXPECT_FALSE(repair(path)) << "nothing left to rewrite";

    const QString other = folder.filePath("notes.m4a");
    QFile m4a(other);
    ASSERT_TRUE(m4a.open(QIODevice::WriteOnly));
    const QByteArray content = QByteArray("\0\0\0\x20", 4) + "ftypM4A and more bytes here......";
    m4a.write(content);
    m4a.close();
    EXPECT_FALSE(repair(other));
    ASSERT_TRUE(m4a.open(QIODevice::ReadOnly));
    EXPECT_EQ(m4a.readAll(), content);
    EXPECT_FALSE(repair(folder.filePath("missing.wav")));
}
