// Clipboard history in the real executable, on an X server with a real window manager: another
// program (this test, a Qt program with a window in front) copies a text and a PNG; both become
// entries of the history file with this program as their source application (through its desktop
// entry, which names it and gives it an icon), and the Clipboard tab, opened with its hot key
// (Super+Shift+Space), shows the PNG's thumbnail and the icon. Choosing the text there with the
// arrow keys and Ctrl+V pastes it into this program's text field. A copy that carries the password
// manager's hint never enters the history.
#include "app/x11/desktop_tools.h"
#include "platform/user_defaults.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>

namespace vl::test {
namespace {

// Colours no other part of the screen shows: the copied picture and the source's icon.
const QColor copiedPictureColour(255, 0, 255);
const QColor sourceIconColour(0, 200, 255);

// Contents this process offers on the clipboard, noting which types another program asked for.
class ClipboardOwnerMimeData final : public QMimeData {
public:
    QStringList asked() const { return m_asked; }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override
    {
        m_asked.push_back(mimeType);
        return QMimeData::retrieveData(mimeType, type);
    }

private:
    mutable QStringList m_asked;
};

class ClipboardX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != u"xcb") {
            if (qEnvironmentVariableIsSet("VL_TEST_X11"))
                FAIL() << "X11 tests run on the " << QGuiApplication::platformName().toStdString() << " platform";
            GTEST_SKIP() << "needs an X server (run under xvfb-run with VL_TEST_X11=1)";
        }
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(xdotoolOutput({QStringLiteral("version")}).has_value()) << "xdotool is missing; scripts/setup installs it";

        const QString started = startOpenbox(windowManager, home.path());
        ASSERT_TRUE(started.isEmpty()) << started.toStdString();

        environment = applicationEnvironment(home.path());
        // A session bus of its own, on which the accessibility bus starts: pasting into other
        // programs counts as allowed only with it.
        QProcess bus;
        bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--fork"),
                                                  QStringLiteral("--print-address=1"), QStringLiteral("--print-pid=1")});
        ASSERT_TRUE(bus.waitForFinished(10000) && bus.exitCode() == 0) << "could not start a session bus";
        const QList<QByteArray> lines = bus.readAllStandardOutput().split('\n');
        ASSERT_GE(lines.size(), 2);
        busPid = lines.at(1).trimmed().toLongLong();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(lines.at(0).trimmed()));

        // Onboarding done, Quick Search and Clipboard History on.
        const QString config = home.filePath(QStringLiteral("config/Vellumet"));
        QDir().mkpath(config);
        platform::UserDefaults defaults(config + QStringLiteral("/app.vellumet.json"));
        defaults.set(QStringLiteral("didCompleteOnboarding"), true);
        defaults.set(QStringLiteral("enabledCapabilities"),
                     QStringList{QStringLiteral("quickSearch"), QStringLiteral("clipboardHistory")});

        // This program's desktop entry, found by its window class: its name and its icon.
        const QString applications = home.filePath(QStringLiteral("data/applications"));
        ASSERT_TRUE(QDir().mkpath(applications));
        QImage icon(64, 64, QImage::Format_RGB32);
        icon.fill(sourceIconColour);
        const QString iconPath = home.filePath(QStringLiteral("source-icon.png"));
        ASSERT_TRUE(icon.save(iconPath));
        QFile entry(applications + QLatin1Char('/') + QGuiApplication::applicationName() + QStringLiteral(".desktop"));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=Quokka Clipboard Owner\nIcon=%1\n"
                                   "Exec=true\nTerminal=false\n")
                        .arg(iconPath)
                        .toUtf8());
    }

    void TearDown() override
    {
        QGuiApplication::clipboard()->clear();
        if (busPid > 0)
            ::kill(pid_t(busPid), SIGTERM);
        for (QProcess* process : {&application, &windowManager})
            stopProcess(*process);
    }

    void startApplication()
    {
        application.setProcessEnvironment(environment);
        application.setProcessChannelMode(QProcess::SeparateChannels);
        application.start(QStringLiteral(VL_VELLUMET_EXECUTABLE), {});
        ASSERT_TRUE(application.waitForStarted(10000));
        QByteArray output;
        while (!output.contains("vellumet: ready\n")) {
            ASSERT_TRUE(application.waitForReadyRead(60000))
                << "no ready line: " << application.readAllStandardError().toStdString();
            output += application.readAllStandardOutput();
        }
    }

    // The entries of the history file as the program last saved them; empty until it exists.
    QJsonArray historyEntries() const
    {
        QFile file(home.filePath(QStringLiteral("data/Vellumet/clipboard_history/clipboard-history.json")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        // The file holds the list itself.
        return QJsonDocument::fromJson(file.readAll()).array();
    }

    std::optional<QJsonObject> entryWhere(const std::function<bool(const QJsonObject&)>& matches) const
    {
        for (const QJsonValue& value : historyEntries()) {
            if (matches(value.toObject()))
                return value.toObject();
        }
        return std::nullopt;
    }

    bool historyHoldsText(const QString& text) const
    {
        return entryWhere([&](const QJsonObject& entry) { return entry.value(QStringLiteral("text")).toString() == text; })
            .has_value();
    }

    // The program's data files, for a failure's message.
    QString dataFiles() const
    {
        QString all;
        QDirIterator files(home.filePath(QStringLiteral("data")), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext())
        {
            QFile file(files.next());
            all += file.fileName() + QLatin1Char('\n');
            if (file.fileName().endsWith(QLatin1String(".json")) && file.open(QIODevice::ReadOnly))
                all += QString::fromUtf8(file.readAll().left(2000)) + QLatin1Char('\n');
        }
        return all;
    }

    bool panelHasKeyboard()
    {
        const auto pid = activeWindowPid();
        return pid && *pid == application.processId();
    }

    // How many pixels of the screen show exactly this colour.
    static int pixelsOf(const QImage& screen, const QColor& colour)
    {
        const QImage image = screen.convertToFormat(QImage::Format_RGB32);
        const QRgb wanted = colour.rgb();
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                count += (line[x] | 0xff000000u) == (wanted | 0xff000000u);
        }
        return count;
    }

    QTemporaryDir home;
    qint64 busPid = 0;
    QProcessEnvironment environment;
    QProcess windowManager;
    QProcess application;
};

TEST_F(ClipboardX11Test, CopiesBecomeEntriesWithTheirSourceAndAChosenOnePastesIntoTheFrontWindow)
{
    QLineEdit field;
    field.setWindowTitle(QStringLiteral("clipboard front window"));
    field.setGeometry(40, 860, 400, 60);
    field.show();
    field.activateWindow();
    const qulonglong fieldId = field.winId();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&field, kTimeoutMs)) << "the text field never became active";
    ASSERT_TRUE(QTest::qWaitFor([&] { return activeWindow() == fieldId; }, kTimeoutMs));

    startApplication();
    ASSERT_FALSE(panelHasKeyboard()) << "a window of the application took the keyboard at start";
    // Polling starts with the module, and what is on the clipboard when it starts is not
    // recorded: copy the text again each second until it shows up (a repeated copy of the newest
    // entry adds nothing).
    const QString text = QStringLiteral("quokka clipboard text");
    QElapsedTimer sinceCopy;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (!sinceCopy.isValid() || sinceCopy.elapsed() > 1000) {
                QGuiApplication::clipboard()->setText(text);
                sinceCopy.restart();
            }
            return historyHoldsText(text);
        },
        kTimeoutMs))
        << "the copied text never entered the history: " << application.readAllStandardError().toStdString()
        << dataFiles().toStdString();
    const auto textEntry = entryWhere([&](const QJsonObject& entry) { return entry.value(QStringLiteral("text")) == text; });
    ASSERT_TRUE(textEntry.has_value());
    const QJsonObject textSource = textEntry->value(QStringLiteral("sourceApp")).toObject();
    EXPECT_EQ(textSource.value(QStringLiteral("name")).toString(), QStringLiteral("Quokka Clipboard Owner"));
    EXPECT_EQ(textSource.value(QStringLiteral("bundleIdentifier")).toString(), QGuiApplication::applicationName());

    // A PNG.
    QImage picture(120, 80, QImage::Format_RGB32);
    picture.fill(copiedPictureColour);
    auto* image = new QMimeData;
    image->setImageData(picture);
    QGuiApplication::clipboard()->setMimeData(image);
    const auto isImage = [](const QJsonObject& entry) {
        return entry.value(QStringLiteral("kind")).toString() == QStringLiteral("image");
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return entryWhere(isImage).has_value(); }, kTimeoutMs))
        << "the copied PNG never entered the history";
    const QJsonObject imageEntry = *entryWhere(isImage);
    EXPECT_EQ(imageEntry.value(QStringLiteral("mediaPasteboardType")).toString(), QStringLiteral("public.png"));
    EXPECT_EQ(imageEntry.value(QStringLiteral("sourceApp")).toObject().value(QStringLiteral("name")).toString(),
              QStringLiteral("Quokka Clipboard Owner"));
    QImage kept;
    ASSERT_TRUE(QTest::qWaitFor([&] { return kept.load(imageEntry.value(QStringLiteral("mediaPath")).toString()); },
                                kTimeoutMs))
        << "the media file never came";
    EXPECT_EQ(kept.size(), QSize(120, 80));
    EXPECT_EQ(kept.pixelColor(10, 10), copiedPictureColour);

    // A password manager's copy is skipped; the plain copy after it shows that a poll saw both.
    auto* secret = new ClipboardOwnerMimeData;
    secret->setText(QStringLiteral("hunter2 secret"));
    secret->setData(QStringLiteral("x-kde-passwordManagerHint"), "secret");
    const QJsonArray beforeSecret = historyEntries();
    QGuiApplication::clipboard()->setMimeData(secret);
    // The program's poll has looked at the copy once it asked for the hint.
    ASSERT_TRUE(QTest::qWaitFor([&] { return secret->asked().contains(QStringLiteral("x-kde-passwordManagerHint")); },
                                kTimeoutMs))
        << "the program never read the copy";
    const QString after = QStringLiteral("after the secret");
    QGuiApplication::clipboard()->setText(after);
    ASSERT_TRUE(QTest::qWaitFor([&] { return historyHoldsText(after); }, kTimeoutMs));
    for (const QJsonValue& value : historyEntries())
        EXPECT_FALSE(value.toObject().value(QStringLiteral("text")).toString().contains(QStringLiteral("hunter2")));
    EXPECT_EQ(historyEntries().size(), beforeSecret.size() + 1);

    // The Clipboard tab: the newest first, with the picture's thumbnail and the source's icon.
    ASSERT_TRUE(xdotoolOutput({QStringLiteral("key"), QStringLiteral("super+shift+space")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panelHasKeyboard(); }, kTimeoutMs))
        << "the panel never took the keyboard: " << application.readAllStandardError().toStdString();
    QImage screen;
    const bool thumbnailShown = QTest::qWaitFor(
        [&] {
            screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            return pixelsOf(screen, copiedPictureColour) >= 300 && pixelsOf(screen, sourceIconColour) >= 200;
        },
        kTimeoutMs);
    const QString shot = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../screenshots"));
    QDir().mkpath(shot);
    screen.save(shot + QStringLiteral("/clipboard_tab_desktop.png"));
    EXPECT_TRUE(thumbnailShown) << "thumbnail pixels: " << pixelsOf(screen, copiedPictureColour)
                                << ", icon pixels: " << pixelsOf(screen, sourceIconColour);

    // Rows: "after the secret", the picture, the first text. The third one, pasted.
    ASSERT_TRUE(xdotoolOutput({QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Down")}));
    ASSERT_TRUE(xdotoolOutput({QStringLiteral("key"), QStringLiteral("ctrl+v")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return field.text() == text; }, kTimeoutMs))
        << "the field holds: " << field.text().toStdString() << "\n"
        << application.readAllStandardError().toStdString();
    // The program's own write did not make a new entry.
    EXPECT_EQ(historyEntries().size(), beforeSecret.size() + 1);
}

} // namespace
} // namespace vl::test
