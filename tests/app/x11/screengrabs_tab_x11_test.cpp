// The ScreenGrabs tab in the real executable on an X server with openbox: with ScreenGrabs and
// Clipboard History on, two screenshots saved by another program in Pictures/Screenshots are taken
// in; Super+Space and Ctrl+3 show them in the grid under "Recent" (read back from the screen); Down
// selects one and its detail shows "Dimensions"; Return puts the PNG on the clipboard (xclip);
// Backspace on a screenshot puts its file into the Trash's files/ at once. The grid follows the
// index at once: the trashed screenshot's card and detail go, the next one shows selected, and the
// next Backspace trashes the one shown. A recording trashed from the grid (Backspace, Return on the
// question) leaves the screenshot after it selected, with its own key bar ("Delete"). A JPEG that
// would keep a decoder busy for minutes is previewed (Space) and edited (Ctrl+E): the program
// answers meanwhile and says that the picture is too large to open. A PNG edited while thumbnails
// of two large HEIC grids decode shows in the editor without waiting for them.
#include "app/x11/desktop_test.h"
#include "app/x11/desktop_tools.h"

#include "common/hostile_pictures.h"
#include "common/test_support.h"
#include "platform/vision/linux/tesseract_text_recognizer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScreen>
#include <QTest>

namespace vl::test {
namespace {

class ScreengrabsTabX11Test : public DesktopTest {
protected:
    void prepare() override
    {
        QDir().mkpath(home.filePath("Pictures/Screenshots"));
        writeSettings({QStringLiteral("quickSearch"), QStringLiteral("clipboardHistory"), QStringLiteral("screenshotTools")});
    }

    QStringList listed() const
    {
        QFile file(home.filePath("data/Vellumet/screengrabs/screenshots.json"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList names;
        for (const QJsonValue& entry : QJsonDocument::fromJson(file.readAll()).array())
            names << entry.toObject().value("file").toString();
        return names;
    }

    QStringList trashed() const
    {
        QStringList names;
        QDirIterator files(home.filePath("data/Trash/files"), QDir::Files);
        while (files.hasNext())
            names << QFileInfo(files.next()).fileName();
        return names;
    }

    // The words in the window that has the keyboard (the panel), dark text on the light panel.
    QString panelText(const QString& screenshotName)
    {
        const auto frame = activeWindowFrame();
        return frame ? wordsIn(*frame, screenshotName, false) : QString();
    }

    // The words shown in `frame`, read as dark text on white: dark text on a light ground, or
    // light text on a dark one (the preview) turned over.
    static QString wordsIn(const QRect& frame, const QString& screenshotName, bool lightOnDark)
    {
        saveScreenArea(frame, screenshotName);
        QImage image = QGuiApplication::primaryScreen()
                           ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
                           .toImage()
                           .convertToFormat(QImage::Format_Grayscale8);
        image = image.scaled(image.size() * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        for (int y = 0; y < image.height(); ++y) {
            uchar* line = image.scanLine(y);
            for (int x = 0; x < image.width(); ++x) {
                const bool ink = lightOnDark ? line[x] > 120 : line[x] < 185;
                line[x] = ink ? 0 : 255;
            }
        }
        QStringList words;
        for (const auto& observation : platform::TesseractTextRecognizer().recognize(image, {}))
            if (!observation.candidates.empty())
                words << observation.candidates.front().string;
        return words.join(QLatin1Char(' '));
    }

    // The panel on ScreenGrabs' tab (the third with these capabilities), its grid shown: Ctrl+3
    // once the panel shows what it opened with, so that the key meets a panel ready for it.
    void openScreengrabsTab(const QString& screenshotName)
    {
        ASSERT_TRUE(openPanel()) << errors();
        QString text;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (text = panelText(screenshotName)).contains("Search"); }, kTimeoutMs))
            << text.toStdString() << errors();
        ASSERT_TRUE(key("ctrl+3"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return (text = panelText(screenshotName)).contains("Recent"); }, kTimeoutMs))
            << text.toStdString() << errors();
    }

    // A picture of a given size saved where the desktop saves screenshots, as its tools do.
    void saveScreenshot(const QString& name, QSize size, QColor colour)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        const QString temporary = home.filePath(name);
        ASSERT_TRUE(image.save(temporary));
        ASSERT_TRUE(QFile::rename(temporary, home.filePath("Pictures/Screenshots/" + name)));
    }
};

TEST_F(ScreengrabsTabX11Test, TheGridListsCopiesAndTrashesScreenshots)
{
    startApplication();
    saveScreenshot("Screenshot from 2026-01-02 03-04-05.png", {640, 400}, Qt::darkCyan);
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed().size() == 1; }, kTimeoutMs)) << errors();
    saveScreenshot("Screenshot from 2026-01-02 03-04-09.png", {512, 320}, Qt::darkMagenta);
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed().size() == 2; }, kTimeoutMs)) << errors();

    ASSERT_NO_FATAL_FAILURE(openTab(3));
    QString text;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (text = panelText("screengrabs-e2e-grid")).contains("Recent"); },
                                kTimeoutMs))
        << text.toStdString() << errors();

    // Down selects the newest; its detail tells its size.
    ASSERT_TRUE(key("Down"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return (text = panelText("screengrabs-e2e-detail")).contains("Dimensions"); },
                                kTimeoutMs))
        << text.toStdString() << errors();

    // Return copies it: another program reads the PNG from the clipboard.
    ASSERT_TRUE(key("Return"));
    QImage pasted;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QProcess xclip;
            xclip.start("xclip", {"-selection", "clipboard", "-t", "image/png", "-o"});
            return xclip.waitForFinished(kTimeoutMs) && pasted.loadFromData(xclip.readAllStandardOutput(), "PNG") &&
                   pasted.size() == QSize(512, 320);
        },
        kTimeoutMs))
        << errors();

    // Backspace sends the selected screenshot to the Trash at once, without a question.
    ASSERT_NO_FATAL_FAILURE(openTab(3));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panelText("screengrabs-e2e-again").contains("Recent"); }, kTimeoutMs));
    ASSERT_TRUE(key("Down"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panelText("screengrabs-e2e-selected").contains("Dimensions"); }, kTimeoutMs));
    ASSERT_TRUE(key("BackSpace"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return trashed().size() == 1; }, kTimeoutMs)) << errors();
    EXPECT_TRUE(trashed().first().startsWith("Screenshot from 2026-01-02 03-04-09")) << trashed().join(",").toStdString();
    EXPECT_EQ(listed().size(), 1);
    EXPECT_EQ(application.state(), QProcess::Running) << errors();
}

TEST_F(ScreengrabsTabX11Test, BackspaceTrashesTheScreenshotShownSelected)
{
    startApplication();
    saveScreenshot("Screenshot from 2026-01-02 03-04-05.png", {640, 400}, Qt::darkCyan);
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed().size() == 1; }, kTimeoutMs)) << errors();
    saveScreenshot("Screenshot from 2026-01-02 03-04-07.png", {512, 320}, Qt::darkMagenta);
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed().size() == 2; }, kTimeoutMs)) << errors();
    saveScreenshot("Screenshot from 2026-01-02 03-04-09.png", {800, 500}, Qt::darkYellow);
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed().size() == 3; }, kTimeoutMs)) << errors();

    ASSERT_NO_FATAL_FAILURE(openScreengrabsTab("screengrabs-e2e-three"));
    QString text;
    // Down selects the newest (800 × 500); Backspace trashes it.
    ASSERT_TRUE(key("Down"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return (text = panelText("screengrabs-e2e-newest")).contains("800"); }, kTimeoutMs))
        << text.toStdString() << errors();
    ASSERT_TRUE(key("BackSpace"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return trashed().size() == 1; }, kTimeoutMs)) << errors();
    EXPECT_TRUE(trashed().first().startsWith("Screenshot from 2026-01-02 03-04-09")) << trashed().join(",").toStdString();

    // The trashed one's card and detail go at once; the next one (512 × 320) shows selected.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            text = panelText("screengrabs-e2e-after-trash");
            return text.contains("320") && !text.contains("800");
        },
        kTimeoutMs))
        << "the panel still shows: " << text.toStdString() << errors();

    // The next Backspace trashes the one shown, not another.
    ASSERT_TRUE(key("BackSpace"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return trashed().size() == 2; }, kTimeoutMs)) << errors();
    EXPECT_TRUE(trashed().join(",").contains("Screenshot from 2026-01-02 03-04-07")) << trashed().join(",").toStdString();
    EXPECT_EQ(listed(), QStringList{"Screenshot from 2026-01-02 03-04-05.png"});
    EXPECT_EQ(application.state(), QProcess::Running) << errors();
}

TEST_F(ScreengrabsTabX11Test, ShowInFilesWithoutAFileManagerSaysSo)
{
    // The test's desktop has no file manager (no application entries at all).
    startApplication();
    saveScreenshot("Screenshot from 2026-01-02 03-04-05.png", {640, 400}, Qt::darkCyan);
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed().size() == 1; }, kTimeoutMs)) << errors();
    ASSERT_NO_FATAL_FAILURE(openScreengrabsTab("screengrabs-e2e-show-tab"));
    ASSERT_TRUE(key("Down"));
    QString text;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (text = panelText("screengrabs-e2e-show-selected")).contains("Dimensions"); },
                                kTimeoutMs))
        << text.toStdString() << errors();
    const auto panel = activeWindowFrame();
    ASSERT_TRUE(panel);
    std::optional<QPoint> button;
    const auto words = screenWords(*panel);
    for (size_t i = 0; i + 2 < words.size(); ++i)
        if (words[i].text == "Show" && words[i + 2].text.startsWith("Files"))
            button = words[i].frame.center();
    ASSERT_TRUE(button) << "no Show in Files button: " << joined(words).toStdString();
    ASSERT_TRUE(xdotoolOutput({"mousemove", QString::number(button->x()), QString::number(button->y()), "click", "1"}));
    // The panel stays, and a notice says why nothing opened.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            text = joined(screenLines(QRect(0, 0, screen.width(), screen.height() / 3), "screengrabs-e2e-no-file-manager"));
            return text.contains("file manager");
        },
        kTimeoutMs))
        << text.toStdString() << errors();
    EXPECT_TRUE(panelHasKeyboard());
    EXPECT_EQ(application.state(), QProcess::Running) << errors();
}

TEST_F(ScreengrabsTabX11Test, ThePreviewOpensCentredOnTheScreen)
{
    // Another window in the middle of the screen: the window manager alone would place a new
    // window clear of it.
    QProcess terminal;
    terminal.start("xterm", {"-geometry", "100x30+560+300", "-title", "screengrabs preview neighbour"});
    ASSERT_TRUE(terminal.waitForStarted(kTimeoutMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return visibleWindowNamed("screengrabs preview neighbour").has_value(); }, kTimeoutMs));
    startApplication();
    saveScreenshot("Screenshot from 2026-01-02 03-04-05.png", {640, 400}, Qt::darkCyan);
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed().size() == 1; }, kTimeoutMs)) << errors();
    ASSERT_NO_FATAL_FAILURE(openScreengrabsTab("screengrabs-e2e-preview-tab"));
    ASSERT_TRUE(key("Down"));
    QString text;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (text = panelText("screengrabs-e2e-preview-selected")).contains("Dimensions"); },
                                kTimeoutMs))
        << text.toStdString() << errors();
    ASSERT_TRUE(key("space"));
    std::optional<qulonglong> preview;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (preview = visibleWindowNamed("Screenshot from 2026-01-02 03-04-05.png")).has_value(); },
                                kTimeoutMs))
        << errors();
    std::optional<QRect> frame;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (frame = windowGeometry(*preview)).has_value() && frame->width() > 100; }, kTimeoutMs));
    saveScreenArea(QGuiApplication::primaryScreen()->geometry(), "screengrabs-e2e-preview");
    const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
    // Within the title bar's height of the centre.
    EXPECT_LE(std::abs(frame->center().x() - centre.x()), 40) << frame->x() << "," << frame->y();
    EXPECT_LE(std::abs(frame->center().y() - centre.y()), 40) << frame->x() << "," << frame->y();
    EXPECT_EQ(application.state(), QProcess::Running) << errors();
    stopProcess(terminal);
}

TEST_F(ScreengrabsTabX11Test, APictureTooLargeToOpenIsSaidSoWhileTheProgramAnswers)
{
    startApplication();
    // 2000 x 2000 pixels whose last scan follows itself 60,000 times (2 MB): minutes of libjpeg.
    const QString name = QStringLiteral("Screenshot from 2026-01-02 03-04-05.jpg");
    {
        QFile file(home.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(test::repeatedScanJpeg(2000, 60000));
    }
    ASSERT_TRUE(QFile::rename(home.filePath(name), home.filePath("Pictures/Screenshots/" + name)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed().size() == 1; }, kTimeoutMs)) << errors();
    ASSERT_NO_FATAL_FAILURE(openScreengrabsTab("screengrabs-e2e-large-tab"));
    ASSERT_TRUE(key("Down"));
    QString text;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (text = panelText("screengrabs-e2e-large-selected")).contains("Dimensions"); },
                                kTimeoutMs))
        << text.toStdString() << errors();

    // Space: the preview shows, and says so.
    ASSERT_TRUE(key("space"));
    std::optional<qulonglong> preview;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (preview = visibleWindowNamed(name)).has_value(); }, kTimeoutMs)) << errors();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto frame = windowGeometry(*preview);
            return frame && (text = wordsIn(*frame, "screengrabs-e2e-large-preview", true)).contains("too large");
        },
        kTimeoutMs))
        << text.toStdString() << errors();
    ASSERT_TRUE(key("Escape"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !visibleWindowNamed(name).has_value(); }, kTimeoutMs)) << errors();

    // Ctrl+E: the panel goes, the editor does not come, a notice says why; then the panel opens
    // again.
    ASSERT_NO_FATAL_FAILURE(openScreengrabsTab("screengrabs-e2e-large-tab-again"));
    ASSERT_TRUE(key("Down"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return (text = panelText("screengrabs-e2e-large-selected-again")).contains("Dimensions"); },
                                kTimeoutMs))
        << text.toStdString() << errors();
    ASSERT_TRUE(key("ctrl+e"));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            text = joined(screenLines(QRect(0, 0, screen.width(), screen.height() / 3), "screengrabs-e2e-large-notice"));
            return text.contains("too large");
        },
        kTimeoutMs))
        << text.toStdString() << errors();
    EXPECT_FALSE(visibleWindowNamed("Edit Screenshot").has_value());
    ASSERT_TRUE(openPanel()) << errors();
    ASSERT_TRUE(QTest::qWaitFor([&] { return (text = panelText("screengrabs-e2e-large-panel")).contains("Search"); }, kTimeoutMs))
        << text.toStdString() << errors();
    EXPECT_EQ(application.state(), QProcess::Running) << errors();
}

// The user's own picture does not wait behind a picture nobody opened. Two HEIC grids of 10,000 x
// 10,000 pixels (17 KB each; libheif takes seconds and 600 MiB for each, and cannot stop) are taken
// in beside a 6000 x 3000 PNG; the grid shows their cards, whose thumbnails decode one after the
// other. The PNG, edited (Ctrl+E) while the first decodes, shows in the editor while a thumbnail
// is still decoding, and never waits for a turn.
TEST_F(ScreengrabsTabX11Test, TheUsersPictureOpensWhileThumbnailsOfLargePicturesDecode)
{
    startApplication();
    const QByteArray grid = [] {
        QFile file(fixturePath(QStringLiteral("screengrabs/grid-10000.heic")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    ASSERT_FALSE(grid.isEmpty());
    for (const QString& name : {QStringLiteral("Screenshot from 2026-01-02 03-04-01.heic"),
                               QStringLiteral("Screenshot from 2026-01-02 03-04-02.heic")}) {
        QFile file(home.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(grid);
        file.close();
        ASSERT_TRUE(QFile::rename(home.filePath(name), home.filePath("Pictures/Screenshots/" + name)));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed().size() == 2; }, kTimeoutMs)) << errors();
    saveScreenshot("Screenshot from 2026-01-02 03-04-09.png", {6000, 3000}, Qt::darkCyan);
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed().size() == 3; }, kTimeoutMs)) << errors();

    // The grid shows the three cards: the grids' thumbnails start.
    ASSERT_NO_FATAL_FAILURE(openScreengrabsTab("screengrabs-e2e-beside-tab"));
    ASSERT_TRUE(logged(QStringLiteral("large decoding started purpose=background"), 60000)) << log().toStdString();
    // Down selects the newest, the PNG; Ctrl+E edits it.
    ASSERT_TRUE(key("Down"));
    QString text;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (text = panelText("screengrabs-e2e-beside-selected")).contains("6000"); },
                                kTimeoutMs))
        << text.toStdString() << errors();
    ASSERT_TRUE(key("ctrl+e"));
    // The editor shows with the picture on its canvas (dark cyan in the middle of the window).
    std::optional<qulonglong> editor;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (editor = visibleWindowNamed("Edit Screenshot")).has_value(); }, 120000))
        << log().toStdString() << errors();
    const auto showsThePicture = [&] {
        const auto frame = windowGeometry(*editor);
        if (!frame)
            return false;
        const QPoint middle = frame->center();
        const QColor seen =
            QGuiApplication::primaryScreen()->grabWindow(0, middle.x(), middle.y(), 1, 1).toImage().pixelColor(0, 0);
        return std::abs(seen.red() - 0) < 24 && std::abs(seen.green() - 128) < 24 && std::abs(seen.blue() - 128) < 24;
    };
    ASSERT_TRUE(QTest::qWaitFor(showsThePicture, kTimeoutMs)) << errors();
    // The moment it does: a thumbnail's large decoding is still under way.
    const QString shownLog = log();
    saveScreenArea(QGuiApplication::primaryScreen()->geometry(), "screengrabs-e2e-beside-editor");
    EXPECT_GT(shownLog.count(QStringLiteral("large decoding started purpose=background")),
              shownLog.count(QStringLiteral("large decoding ended purpose=background")))
        << "the editor showed only once the thumbnails were done: " << shownLog.toStdString();
    EXPECT_FALSE(shownLog.contains(QStringLiteral("large decoding waits purpose=opening"))) << shownLog.toStdString();
    ASSERT_TRUE(key("Escape"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !visibleWindowNamed("Edit Screenshot").has_value(); }, kTimeoutMs))
        << errors();
    EXPECT_EQ(application.state(), QProcess::Running) << errors();

    // A quit (the one a session's end sends) while a thumbnail still decodes ends the program as
    // any quit does: the decoder, which cannot be stopped, was left running under the libraries'
    // teardown and crashed in it.
    const QString beforeQuit = log();
    application.terminate();
    ASSERT_TRUE(application.waitForFinished(3 * kTimeoutMs)) << errors();
    const QString said = log();
    EXPECT_GT(beforeQuit.count(QStringLiteral("large decoding started purpose=background")),
              said.count(QStringLiteral("large decoding ended purpose=background")))
        << "no thumbnail was decoding at the quit: " << said.toStdString();
    EXPECT_EQ(application.exitStatus(), QProcess::NormalExit) << said.toStdString();
    EXPECT_EQ(application.exitCode(), 0) << said.toStdString();
    EXPECT_TRUE(application.readAllStandardOutput().contains("vellumet: quit\n")) << said.toStdString();
}

TEST_F(ScreengrabsTabX11Test, OtherToolsScreenshotsAreTakenInAFreshProfile)
{
    // A fresh profile without a pictures folder: the desktop's screenshot folder is made.
    ASSERT_TRUE(QDir(home.filePath("Pictures")).removeRecursively());
    startApplication();
    const QString screenshots = home.filePath("Pictures/Screenshots");
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(screenshots).isDir(); }, kTimeoutMs)) << errors();

    // Flameshot's default name, and ImageMagick's import of the whole screen under a name of
    // the user's: both are new images in that folder.
    saveScreenshot("2026-12-16_13-14.png", {300, 200}, Qt::darkBlue);
    QProcess import;
    import.start("import", {"-window", "root", screenshots + "/desk.png"});
    ASSERT_TRUE(import.waitForFinished(kTimeoutMs));
    ASSERT_EQ(import.exitCode(), 0) << import.readAllStandardError().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed().size() == 2; }, kTimeoutMs))
        << listed().join(",").toStdString() << errors();
    EXPECT_TRUE(listed().contains("2026-12-16_13-14.png")) << listed().join(",").toStdString();
    EXPECT_TRUE(listed().contains("desk.png")) << listed().join(",").toStdString();
    EXPECT_EQ(application.state(), QProcess::Running) << errors();
}

// Trashing the selected recording (Backspace, then Return on the question) selects the
// screenshot after it: the key bar names what Backspace now does to it ("Delete"), not the
// recording's "Move to Trash".
TEST_F(ScreengrabsTabX11Test, TheKeyBarFollowsTheItemShownAfterARecordingIsTrashed)
{
    ASSERT_NO_FATAL_FAILURE(makeOneSecondTake(QStringLiteral("1900000000"),
                                                   QDateTime::currentDateTimeUtc().addSecs(3600)));
    startApplication();
    saveScreenshot("Screenshot from 2026-01-02 03-04-05.png", {640, 400}, Qt::darkCyan);
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed().size() == 1; }, kTimeoutMs)) << errors();

    ASSERT_NO_FATAL_FAILURE(openScreengrabsTab("screengrabs-e2e-recording"));
    const auto panel = activeWindow();
    QString text;
    // Down selects the recording, newest; its key bar offers Move to Trash.
    ASSERT_TRUE(key("Down"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return (text = panelText("screengrabs-e2e-recording-selected")).contains("Move to"); },
                                kTimeoutMs))
        << text.toStdString() << errors();
    ASSERT_TRUE(key("BackSpace"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return activeWindow() && activeWindow() != panel && panelHasKeyboard(); }, kTimeoutMs))
        << "the question never showed: " << errors();
    ASSERT_TRUE(key("Return"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(home.filePath("data/Trash/files/1900000000")); }, kTimeoutMs))
        << trashed().join(",").toStdString() << errors();

    // The screenshot shows selected, and the key bar is its own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return activeWindow() == panel; }, kTimeoutMs)) << errors();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            text = panelText("screengrabs-e2e-recording-trashed");
            return text.contains("Dimensions") && text.contains("Delete") && !text.contains("Move to");
        },
        kTimeoutMs))
        << "the panel shows: " << text.toStdString() << errors();
}

} // namespace
} // namespace vl::test
