// Kept recordings are copied where the desktop keeps screenshots (Pictures/Screenshots): on an X
// server with openbox and a sound server of the test's own with a microphone, Super+Shift+5 and
// Return record the whole screen with both sounds.
// - A take whose review saves it: its folder is copied whole into Pictures/Screenshots, under its
//   start time with the next number when its own name is taken there, and the notice says
//   "Recording saved to Screenshots". The folder watcher (Clipboard History is on) does not take
//   anything of the copy in as a screenshot, while it still takes a screenshot of the desktop's tool.
// - A take cut short by a quit (the session's SIGTERM during the take): its folder is copied whole
//   as the quit left it (movie, input track, record), never a lone movie of its own.
#include "app/x11/desktop_test.h"
#include "app/x11/desktop_tools.h"

#include "platform/user_defaults.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <functional>

namespace vl::test {
namespace {

class RecordingCopiesX11Test : public DesktopTest {
protected:
    void prepare() override
    {
        // Where the desktop keeps screenshots.
        QDir().mkpath(copies());
        startSoundServerWithMicrophone();
        if (HasFatalFailure())
            return;
        // Clipboard History on: the folder watcher runs on that folder.
        writeSettings({QStringLiteral("screenshotTools"), QStringLiteral("clipboardHistory")},
                      [](platform::UserDefaults& defaults) {
                          // Record Screen on Super+Shift+5, Stop Recording on Super+Shift+9 (key
                          // codes 23 and 25 are the 5 and 9 keys).
                          defaults.set(QStringLiteral("capabilityShortcuts"),
                                       QByteArray(R"({"screencast": {"keyCode": 23, "modifiers": 768, "displayName": "⇧⌘5"},
                                                      "screencastStop": {"keyCode": 25, "modifiers": 768, "displayName": "⇧⌘9"}})"));
                      });
    }

    QString copies() const { return home.filePath(QStringLiteral("Pictures/Screenshots")); }

    // The whole screen with both sounds; the take's folder, once its movie holds two seconds.
    QString recordTwoSeconds()
    {
        const QString folder = startWholeScreenTake();
        if (folder.isEmpty() || !QTest::qWaitFor([&] { return movieSeconds(folder + QStringLiteral("/video-1.mov")) >= 2; }, kTimeoutMs))
            return {};
        return folder;
    }

    // The files of a folder with their sizes, "name size" in name order.
    static QStringList filesOf(const QString& folder)
    {
        QStringList files;
        for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name))
            files << file.fileName() + QLatin1Char(' ') + QString::number(file.size());
        return files;
    }

    static QByteArray bytesOf(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The files the screenshot index lists.
    QStringList listedScreenshots() const
    {
        QStringList names;
        for (const QJsonValue& entry :
             QJsonDocument::fromJson(bytesOf(home.filePath(QStringLiteral("data/Vellumet/screengrabs/screenshots.json")))).array())
            names << entry.toObject().value(QStringLiteral("file")).toString();
        return names;
    }

    // Waits until the notice at the top of the screen reads `wanted` while `act` has run: a notice
    // of success shows 1.6 s, light on dark. What was read last goes to `seen`.
    bool noticeReads(const QString& wanted, const std::function<bool()>& act, QString& seen)
    {
        return readWhilePhotographing(QRect(460, 0, 1000, 64), wanted, QStringLiteral("recording_copies_notice"), true,
                                      &seen, act);
    }
};

TEST_F(RecordingCopiesX11Test, ASavedTakesFolderIsCopiedUnderTheNextNumberAndTheNoticeNamesWhere)
{
    startApplication();
    const QString take = recordTwoSeconds();
    ASSERT_FALSE(take.isEmpty()) << log().toStdString();
    const QString name = QFileInfo(take).fileName();
    ASSERT_TRUE(key(QStringLiteral("super+shift+9")));
    ASSERT_TRUE(logged(QStringLiteral("screencast stopped displays=1"))) << log().toStdString();
    // The take's name is taken where the desktop keeps screenshots (a copy of an earlier program,
    // say): the copy takes its start time with the next number, and nothing there is replaced.
    ASSERT_TRUE(QDir().mkpath(copies() + QLatin1Char('/') + name));
    {
        QFile earlier(copies() + QLatin1Char('/') + name + QStringLiteral("/notes.txt"));
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("an earlier copy");
    }
    ASSERT_TRUE(reviewInFront()) << log().toStdString();

    QString seen;
    const bool noticed = noticeReads(QStringLiteral("Recording saved to Screenshots"),
                                     [&] { return key(QStringLiteral("Return")); }, seen);
    saveScreenArea(QRect(460, 0, 1000, 64), QStringLiteral("recording_copies_after_save"));
    EXPECT_TRUE(noticed) << "the notice read: \"" << seen.toStdString() << "\"; " << log().toStdString();

    const QString copy = copies() + QLatin1Char('/') + name.section(QLatin1Char('-'), 0, 0) + QStringLiteral("-2");
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(copy + QStringLiteral("/meta.json")); }, kTimeoutMs))
        << QDir(copies()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(u' ').toStdString() << log().toStdString();
    // The whole folder as the save left it: the movie with both sounds, their mixdown, the input
    // track and the record with the review.
    const QStringList files = filesOf(take);
    EXPECT_EQ(filesOf(copy), files);
    for (const QString& file : {QStringLiteral("video-1.mov"), QStringLiteral("video-1-mixdown.mp4"),
                                QStringLiteral("input-1.json"), QStringLiteral("meta.json")})
        EXPECT_TRUE(QFileInfo::exists(copy + QLatin1Char('/') + file)) << file.toStdString();
    EXPECT_EQ(bytesOf(copy + QStringLiteral("/meta.json")), bytesOf(take + QStringLiteral("/meta.json")));
    EXPECT_EQ(bytesOf(copies() + QLatin1Char('/') + name + QStringLiteral("/notes.txt")), QByteArray("an earlier copy"));
    EXPECT_EQ(filesOf(copies() + QLatin1Char('/') + name), QStringList{QStringLiteral("notes.txt 15")});

    // A screenshot of the desktop's own tool after it: the watcher takes that one in, and nothing
    // of the copy.
    QImage shot(320, 200, QImage::Format_RGB32);
    shot.fill(Qt::darkCyan);
    ASSERT_TRUE(shot.save(copies() + QStringLiteral("/Screenshot from 2026-01-02 03-04-05.png")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !listedScreenshots().isEmpty(); }, kTimeoutMs)) << log().toStdString();
    EXPECT_EQ(listedScreenshots(), QStringList{QStringLiteral("Screenshot from 2026-01-02 03-04-05.png")});
    EXPECT_EQ(application.state(), QProcess::Running) << log().toStdString();
}

TEST_F(RecordingCopiesX11Test, ATakeCutShortByAQuitIsCopiedAsAWholeFolder)
{
    startApplication();
    const QString take = recordTwoSeconds();
    ASSERT_FALSE(take.isEmpty()) << log().toStdString();
    const QString name = QFileInfo(take).fileName();

    // The session ends the program during the take: the take is stopped and kept without a
    // review, its mixdown left for the next start.
    application.terminate();
    ASSERT_TRUE(application.waitForFinished(60000)) << log().toStdString();
    EXPECT_EQ(application.exitStatus(), QProcess::NormalExit) << log().toStdString();
    EXPECT_EQ(application.exitCode(), 0) << log().toStdString();
    ASSERT_TRUE(log().contains(QStringLiteral("screencast recording kept while turned off"))) << log().toStdString();

    // In Pictures/Screenshots: the take's folder alone, with every file the take has.
    EXPECT_EQ(QDir(copies()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{name})
        << "a lone movie or a leftover beside the folder";
    const QString copy = copies() + QLatin1Char('/') + name;
    EXPECT_EQ(filesOf(copy), filesOf(take));
    for (const QString& file : {QStringLiteral("video-1.mov"), QStringLiteral("input-1.json"), QStringLiteral("meta.json")})
        EXPECT_TRUE(QFileInfo::exists(copy + QLatin1Char('/') + file)) << file.toStdString();
    EXPECT_EQ(bytesOf(copy + QStringLiteral("/meta.json")), bytesOf(take + QStringLiteral("/meta.json")));
    EXPECT_GE(movieSeconds(copy + QStringLiteral("/video-1.mov")), 2);
}

} // namespace
} // namespace vl::test
