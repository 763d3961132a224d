// Clipboard history in the real executable, on an X server with a real window manager: another
// program (this test, a Qt program with a window in front) copies a text and a PNG; both become
// entries of the history file with this program as their source application (through its desktop
// entry, which names it and gives it an icon), and the Clipboard tab, opened with its hot key
// (Super+Shift+V), shows the PNG's thumbnail and the icon. Choosing the text there with the
// arrow keys and Ctrl+V pastes it into this program's text field. A copy that carries the password
// manager's hint never enters the history.
#include "app/x11/desktop_test.h"
#include "app/x11/keyboard_hand.h"
#include "common/test_support.h"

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
#include <QScreen>
#include <QTest>

#include <xkbcommon/xkbcommon-keysyms.h>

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

class ClipboardX11Test : public DesktopTest {
protected:
    void prepare() override
    {
        ASSERT_NO_FATAL_FAILURE(startBus());
        // The accessibility bus and its registry run before the program, as in a session. Started
        // as the program starts, they are orphans on this display started among xclip's
        // processes, which the program cannot tell from xclip's serving child.
        const auto reply = busSend({QStringLiteral("--session"), QStringLiteral("--dest=org.a11y.Bus"),
                                    QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus.GetAddress")});
        ASSERT_TRUE(reply.has_value()) << "the accessibility bus did not start";
        const QString address = reply->section(QLatin1Char('"'), 1, 1);
        ASSERT_TRUE(busSend({QStringLiteral("--bus=") + address, QStringLiteral("--dest=org.a11y.atspi.Registry"),
                             QStringLiteral("/org/a11y/atspi/registry"), QStringLiteral("org.freedesktop.DBus.Peer.Ping")}))
            << "the accessibility registry did not start on " << address.toStdString();
        writeSettings({QStringLiteral("quickSearch"), QStringLiteral("clipboardHistory")});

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
        DesktopTest::TearDown();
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

    // Copies `text` (through `copy`, this process's clipboard when none) each second until the
    // history holds it: the history reads from its start on, and what is on the clipboard when it
    // starts is not recorded (a repeated copy of the newest entry adds nothing).
    bool copyUntilInHistory(const QString& text, const std::function<bool()>& copy = {})
    {
        QElapsedTimer sinceCopy;
        return QTest::qWaitFor(
            [&] {
                if (!sinceCopy.isValid() || sinceCopy.elapsed() > 1000) {
                    if (copy) {
                        if (!copy())
                            return false;
                    } else {
                        QGuiApplication::clipboard()->setText(text);
                    }
                    sinceCopy.restart();
                }
                return historyHoldsText(text);
            },
            kTimeoutMs);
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
};

TEST_F(ClipboardX11Test, CopiesBecomeEntriesWithTheirSourceAndAChosenOnePastesIntoTheFrontWindow)
{
    QLineEdit field;
    field.setWindowTitle(QStringLiteral("clipboard front window"));
    field.setGeometry(40, 860, 400, 60);
    ASSERT_NO_FATAL_FAILURE(showInFront(field));

    startApplication();
    ASSERT_FALSE(panelHasKeyboard()) << "a window of the application took the keyboard at start";
    const QString text = QStringLiteral("quokka clipboard text");
    ASSERT_TRUE(copyUntilInHistory(text))
        << "the copied text never entered the history: " << errors()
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
    ASSERT_TRUE(openPanel(QStringLiteral("super+shift+v"))) << "the panel never took the keyboard: " << errors();
    QImage screen;
    const bool thumbnailShown = QTest::qWaitFor(
        [&] {
            screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            return pixelsOf(screen, copiedPictureColour) >= 300 && pixelsOf(screen, sourceIconColour) >= 200;
        },
        kTimeoutMs);
    screen.save(vl::test::screenshotPath(QStringLiteral("clipboard_tab_desktop")));
    EXPECT_TRUE(thumbnailShown) << "thumbnail pixels: " << pixelsOf(screen, copiedPictureColour)
                                << ", icon pixels: " << pixelsOf(screen, sourceIconColour);

    // Rows: "after the secret", the picture, the first text. The third one, pasted.
    ASSERT_TRUE(xdotoolOutput({QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Down")}));
    ASSERT_TRUE(key(QStringLiteral("ctrl+v")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return field.text() == text; }, kTimeoutMs))
        << "the field holds: " << field.text().toStdString() << "\n"
        << errors();
    // The program's own write did not make a new entry.
    EXPECT_EQ(historyEntries().size(), beforeSecret.size() + 1);
}

// A user who holds Ctrl through the panel's Ctrl+V (on the server's own keyboard, as a hand does):
// the paste waits until they let go, and leaves no key down. Then an ordinary Ctrl+V (pressed
// through XTest, whose keyboard a key the program pressed again would still hold, swallowing
// that Ctrl) pastes too; then Ctrl held on past the paste's patience, which lets it go and
// pastes anyway; afterwards a typed key is a plain key, not a Ctrl chord.
TEST_F(ClipboardX11Test, PastesWhileTheUserHoldsCtrlArriveWholeAndLeaveNoKeyDown)
{
    KeyboardHand hand;
    ASSERT_TRUE(hand.isReady()) << hand.error().toStdString();
    QLineEdit field;
    field.setWindowTitle(QStringLiteral("clipboard held ctrl window"));
    field.setGeometry(40, 860, 400, 60);
    ASSERT_NO_FATAL_FAILURE(showInFront(field));
    startApplication();
    const QString text = QStringLiteral("quokka held");
    ASSERT_TRUE(copyUntilInHistory(text))
        << "the copied text never entered the history: " << errors();

    enum class Hand { letsGoAtOnce, typesCtrlV, holdsOn };
    const auto paste = [&](int pastes, Hand hand_) {
        ASSERT_TRUE(openPanel(QStringLiteral("super+shift+v"))) << "the panel never took the keyboard: " << errors();
        if (hand_ == Hand::typesCtrlV) {
            ASSERT_TRUE(key(QStringLiteral("ctrl+v")));
        } else {
            ASSERT_TRUE(hand.press(XKB_KEY_Control_L));
            // V from another device while the hand holds Ctrl: the panel reads Ctrl+V.
            ASSERT_TRUE(key(QStringLiteral("v")));
            ASSERT_TRUE(QTest::qWaitFor([&] { return log().count(QStringLiteral("paste chord terminal=")) == pastes; },
                                        kTimeoutMs))
                << "the panel never pasted: " << log().toStdString();
            if (hand_ == Hand::letsGoAtOnce) {
                ASSERT_TRUE(hand.release(XKB_KEY_Control_L));
            }
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return field.text() == text.repeated(pastes); }, kTimeoutMs))
            << "the field holds: " << field.text().toStdString() << "\n" << log().toStdString();
        if (hand_ == Hand::holdsOn) {
            ASSERT_TRUE(hand.release(XKB_KEY_Control_L));
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return keysDownOnTheServer().empty(); }, kTimeoutMs))
            << "keys still down: " << ::testing::PrintToString(keysDownOnTheServer());
    };
    ASSERT_NO_FATAL_FAILURE(paste(1, Hand::letsGoAtOnce));
    ASSERT_NO_FATAL_FAILURE(paste(2, Hand::typesCtrlV));
    ASSERT_NO_FATAL_FAILURE(paste(3, Hand::holdsOn));
    ASSERT_NO_FATAL_FAILURE(paste(4, Hand::typesCtrlV));
    // Ctrl is up for every program: a typed key is that key.
    ASSERT_TRUE(key(QStringLiteral("x")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return field.text() == text.repeated(4) + QStringLiteral("x"); }, kTimeoutMs))
        << "the field holds: " << field.text().toStdString();
}

// Copies made by another program, xclip (a client whose window names no process), while a window of
// this test is in front and then while the program's own panel is: the history credits xclip
// each time, never the front window's program and never itself.
TEST_F(ClipboardX11Test, ACopyIsCreditedToTheProgramThatOwnsTheClipboardNotToTheFrontWindow)
{
    QLineEdit field;
    field.setWindowTitle(QStringLiteral("clipboard front window"));
    field.setGeometry(40, 860, 400, 60);
    ASSERT_NO_FATAL_FAILURE(showInFront(field));
    startApplication();

    const auto sourceOf = [&](const QString& text) {
        const auto entry =
            entryWhere([&](const QJsonObject& object) { return object.value(QStringLiteral("text")).toString() == text; });
        return entry ? entry->value(QStringLiteral("sourceApp")).toObject().value(QStringLiteral("name")).toString()
                     : QString();
    };

    const QString first = QStringLiteral("copied by xclip");
    ASSERT_TRUE(copyUntilInHistory(first, [&] { return copyWithXclip(first.toUtf8()); }))
        << "xclip's copy never entered the history: " << errors() << dataFiles().toStdString();
    EXPECT_EQ(sourceOf(first), QStringLiteral("xclip"));

    ASSERT_TRUE(openPanel(QStringLiteral("super+shift+v"))) << "the panel never took the keyboard: " << errors();
    const QString second = QStringLiteral("copied by xclip behind the panel");
    ASSERT_TRUE(copyWithXclip(second.toUtf8()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return historyHoldsText(second); }, kTimeoutMs)) << errors();
    EXPECT_EQ(sourceOf(second), QStringLiteral("xclip")) << errors();
    ASSERT_TRUE(key(QStringLiteral("Escape")));
}

} // namespace
} // namespace vl::test
