// A process killed in the middle of a save never leaves a file that fails to load: the file holds
// the old contents or the new ones, whole.
#include "foundation/json_file_store.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

using vl::foundation::JSONFileLoadKind;
using vl::foundation::JSONFileStore;

namespace {

constexpr int records = 2000;
constexpr int rounds = 24;

// The generation every record of the file carries; -1 when the records disagree or are not all there.
qint64 generationOf(const std::vector<QString>& value)
{
    static const QRegularExpression form(QStringLiteral("^generation (\\d+) record (\\d+) "));
    if (value.size() != size_t(records))
        return -1;
    qint64 generation = -1;
    for (size_t index = 0; index < value.size(); ++index) {
        const QRegularExpressionMatch match = form.match(value[index]);
        if (!match.hasMatch() || match.captured(2).toLongLong() != qint64(index))
            return -1;
        const qint64 found = match.captured(1).toLongLong();
        if (generation >= 0 && found != generation)
            return -1;
        generation = found;
    }
    return generation;
}

TEST(JSONFileStoreCrashTest, aKilledSaveLeavesTheOldOrTheNewContents)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("crash/store.json");
    QRandomGenerator random(QRandomGenerator::global()->generate());
    qint64 lastGeneration = 0;

    for (int round = 0; round < rounds; ++round) {
        QProcess child;
        child.start(QStringLiteral(VL_JSON_STORE_CRASH_WRITER),
                    {path, QString::number(lastGeneration), QString::number(records)});
        ASSERT_TRUE(child.waitForStarted(60000));

        // Let it finish a few saves, then kill it somewhere within the next one.
        const int savesBeforeKill = 1 + int(random.bounded(3));
        qint64 saved = lastGeneration;
        qint64 started = lastGeneration;
        int saves = 0;
        const auto readReports = [&](const QByteArray& output) {
            for (const QByteArray& line : output.split('\n')) {
                if (line.startsWith("saving "))
                    started = line.mid(7).toLongLong();
                else if (line.startsWith("saved ")) {
                    saved = line.mid(6).toLongLong();
                    ++saves;
                } else
                    ASSERT_TRUE(line.isEmpty()) << line.constData();
            }
        };
        while (saves < savesBeforeKill) {
            if (!child.canReadLine()) {
                ASSERT_TRUE(child.waitForReadyRead(60000)) << "the writer stopped reporting saves";
            }
            while (child.canReadLine())
                readReports(child.readLine());
            ASSERT_FALSE(HasFatalFailure());
        }
        // A varying point of the save that follows: the child keeps writing meanwhile.
        QElapsedTimer spin;
        spin.start();
        const qint64 jitter = qint64(random.bounded(4000)) * 1000;
        while (spin.nsecsElapsed() < jitter) {
        }
        ASSERT_EQ(::kill(pid_t(child.processId()), SIGKILL), 0);
        ASSERT_TRUE(child.waitForFinished(60000));
        // What the child wrote before it died is still in the pipe: read all of it, so that the bounds
        // below are exact whatever the child managed between the last read and the kill.
        readReports(child.readAllStandardOutput());
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(started == saved || started == saved + 1) << "saving " << started << " after saved " << saved;

        JSONFileStore<std::vector<QString>> store({.path = path, .name = QStringLiteral("crashTest")});
        const auto loaded = store.load();
        ASSERT_EQ(loaded.kind, JSONFileLoadKind::loaded) << "round " << round;
        const qint64 generation = generationOf(*loaded.value);
        // The last finished save, or the one that had begun when the kill came, whole.
        ASSERT_GE(generation, saved) << "round " << round;
        ASSERT_LE(generation, started) << "round " << round;
        lastGeneration = generation;
    }
}

} // namespace
