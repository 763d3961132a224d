// What a dictation record on disk may make the history do: its audio is a plain file of its own
// folder (a path or a link never reaches the header repair that Retry runs), a record far larger
// than any real one is not read, and what cut-short saves left beside a record is swept.
#include "speech/dictation/dictation_history_service.h"

#include "foundation/file_manager.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

namespace dictation_record_files {

using vl::speech::DictationHistoryService;
using vl::speech::DictationRecordingMetadata;
using vl::speech::DictationRecordingState;

// A WAV whose writing was cut short: its sizes say 0, which the header repair rewrites.
QByteArray cutShortWav()
{
    QByteArray wav("RIFF");
    wav += QByteArray(4, '\0') + "WAVEfmt ";
    const auto le32 = [](quint32 v) { QByteArray b(4, '\0'); qToLittleEndian(v, b.data()); return b; };
    const auto le16 = [](quint16 v) { QByteArray b(2, '\0'); qToLittleEndian(v, b.data()); return b; };
    wav += le32(16) + le16(1) + le16(1) + le32(16000) + le32(32000) + le16(2) + le16(16);
    wav += "data" + le32(0) + QByteArray(3200, '\1');
    return wav;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

DictationRecordingMetadata failedRecord(const QString& id, const QString& audioFile)
{
    DictationRecordingMetadata record;
    record.id = id;
    record.datetime = QDateTime::fromSecsSinceEpoch(id.toLongLong(), Qt::UTC);
    record.languageSelected = QStringLiteral("en-US");
    record.audioFile = audioFile;
    record.appVersion = QStringLiteral("1.0");
    record.transcriptionError = QStringLiteral("failed");
    record.state = DictationRecordingState::failed;
    return record;
}

TEST(DictationRecordFilesTest, AudioOutsideTheRecordsOwnFolderIsNeverTouched)
{
    struct Case {
        const char* name;
        QString audioFile;
        bool asLink; // the record's folder holds a link of that name to the victim
    };
    const Case cases[] = {
        {"climbing", QStringLiteral("../../../victim.wav"), false},
        {"absolute", QStringLiteral("%VICTIM%"), false},
        {"into a subfolder", QStringLiteral("sub/../../../../victim.wav"), false},
        {"parent itself", QStringLiteral(".."), false},
        {"a link in the folder", QStringLiteral("output.wav"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        const QString recordings = root.filePath(QStringLiteral("dictation/recordings"));
        const QString victim = root.filePath(QStringLiteral("victim.wav"));
        writeFile(victim, cutShortWav());
        const QString folder = recordings + QStringLiteral("/1740821412");
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/sub")));
        QString audioFile = c.audioFile;
        audioFile.replace(QStringLiteral("%VICTIM%"), victim);
        if (c.asLink) {
            ASSERT_TRUE(QFile::link(victim, folder + QLatin1Char('/') + audioFile));
        }
        writeFile(folder + QStringLiteral("/meta.json"), failedRecord(QStringLiteral("1740821412"), audioFile).encoded());

        DictationHistoryService history(vl::foundation::FileManager::standard(), recordings, QStringLiteral("2.0"));
        for (const auto& entry : history.entries()) {
            EXPECT_FALSE(entry.audioURL) << "no audio outside the folder: " << entry.audioURL->toStdString();
            history.prepareForRetry(entry);
        }
        EXPECT_EQ(readAll(victim), cutShortWav()) << "the file outside was rewritten";
    }
}

TEST(DictationRecordFilesTest, ARecordFarLargerThanAnyIsNotReadAndStaleSavesAreSwept)
{
    QTemporaryDir root;
    const QString recordings = root.filePath(QStringLiteral("dictation/recordings"));
    const QString large = recordings + QStringLiteral("/1740821412");
    const QString plain = recordings + QStringLiteral("/1740821413");
    ASSERT_TRUE(QDir().mkpath(large));
    ASSERT_TRUE(QDir().mkpath(plain));
    QByteArray padded = failedRecord(QStringLiteral("1740821412"), QStringLiteral("output.wav")).encoded();
    padded.insert(padded.lastIndexOf('}'), ",\"padding\":\"" + QByteArray(2 * 1024 * 1024, 'x') + "\"");
    writeFile(large + QStringLiteral("/meta.json"), padded);
    writeFile(plain + QStringLiteral("/meta.json"), failedRecord(QStringLiteral("1740821413"), QString()).encoded());
    // Saves killed mid-way: one long ago, one that may still be under way.
    const QString stale = plain + QStringLiteral("/.meta.json.0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0.tmp");
    const QString fresh = plain + QStringLiteral("/.meta.json.1F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0.tmp");
    writeFile(stale, "{");
    writeFile(fresh, "{");
    {
        QFile file(stale);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600), QFileDevice::FileModificationTime));
    }

    DictationHistoryService history(vl::foundation::FileManager::standard(), recordings, QStringLiteral("2.0"));
    ASSERT_EQ(history.entries().size(), 1);
    EXPECT_EQ(history.entries().first().id(), QStringLiteral("1740821413"));
    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_TRUE(QFileInfo::exists(fresh));
    EXPECT_EQ(readAll(large + QStringLiteral("/meta.json")).size(), padded.size()) << "left as it was";
}

} // namespace dictation_record_files
