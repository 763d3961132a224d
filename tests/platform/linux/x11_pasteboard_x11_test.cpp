// The X11 clipboard as the clipboard history reads it, against a real X server (xvfb-run) with
// another process owning the CLIPBOARD selection: a text with its page address, a PNG, a copy with
// the password-manager hint, and an owner that never answers, which must cost at most the silence
// limit and give nothing. The PRIMARY selection is never read.
#include "platform/pasteboard/linux/x11_pasteboard.h"

#include "common/test_support.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <functional>
#include <unistd.h>

namespace vl::platform {
namespace {

using namespace std::chrono_literals;

const char* const modeVariable = "VL_CLIPBOARD_OWNER_MODE";

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline = 15000ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > deadline.count())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

QByteArray redPng()
{
    return vl::test::solidPng(40, 30, Qt::red);
}

void serveUntilQuit()
{
    QEventLoop loop;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &loop, [&] {
        char line[64] = {};
        if (::read(STDIN_FILENO, line, sizeof line - 1) <= 0 || QByteArray(line).trimmed() == "quit")
            loop.quit();
    });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit); // never outlive a stuck parent
    loop.exec();
}

// ---- the child: another program that owns the clipboard ---------------------------------------

// Runs only as the child of the tests below, in the mode of the variable:
// "text" (a text copied on a web page, and a PRIMARY selection), "hinted" (a password manager's
// copy), "png" (an image), "large" (a text and a 20 MiB image), "silent" (takes the selection and
// never answers).
TEST(DISABLED_ClipboardOwner, Own)
{
    const QByteArray mode = qgetenv(modeVariable);
    if (mode == "silent") {
        xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
        ASSERT_FALSE(xcb_connection_has_error(connection));
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        const xcb_window_t window = xcb_generate_id(connection);
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_intern_atom_reply_t* clipboard =
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, 9, "CLIPBOARD"), nullptr);
        xcb_set_selection_owner(connection, window, clipboard->atom, XCB_CURRENT_TIME);
        std::free(clipboard);
        xcb_flush(connection);
        std::printf("owned\n");
        std::fflush(stdout);
        char line[64] = {};
        while (::read(STDIN_FILENO, line, sizeof line - 1) > 0 && QByteArray(line).trimmed() != "quit") {
        }
        xcb_disconnect(connection);
        return;
    }
    auto* mime = new QMimeData;
    if (mode == "png") {
        mime->setData(QStringLiteral("image/png"), redPng());
    } else if (mode == "large") {
        // A text beside an image far larger than one X request: it comes in pieces (INCR).
        mime->setText(QStringLiteral("copied words"));
        mime->setData(QStringLiteral("image/png"), QByteArray(20 << 20, 'p'));
    } else {
        mime->setText(QStringLiteral("copied words"));
        mime->setData(QStringLiteral("chromium/x-source-url"), "https://www.Example.org/article");
        if (mode == "hinted")
            mime->setData(QStringLiteral("x-kde-passwordManagerHint"), "secret");
        auto* primary = new QMimeData;
        primary->setText(QStringLiteral("only selected"));
        QGuiApplication::clipboard()->setMimeData(primary, QClipboard::Selection);
    }
    QGuiApplication::clipboard()->setMimeData(mime, QClipboard::Clipboard);
    std::printf("owned\n");
    std::fflush(stdout);
    serveUntilQuit();
}

class X11ClipboardReadingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VL_REQUIRE_X11();
        pasteboard = X11Pasteboard::connect();
        ASSERT_NE(pasteboard, nullptr);
    }
    void TearDown() override
    {
        if (m_child.state() == QProcess::Running) {
            m_child.write("quit\n");
            if (!m_child.waitForFinished(3000))
                m_child.kill();
            m_child.waitForFinished(3000);
        }
    }

    // Starts the owner and waits (bounded) until it says it owns the clipboard, and until our
    // clipboard counted that change.
    bool startOwner(const char* mode)
    {
        const qint64 before = pasteboard->changeCount();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(modeVariable), QString::fromLatin1(mode));
        m_child.setProcessEnvironment(environment);
        m_child.start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("--gtest_also_run_disabled_tests"),
                       QStringLiteral("--gtest_filter=DISABLED_ClipboardOwner.Own")});
        QByteArray output;
        const bool owned = waitUntil([&] {
            output += m_child.readAllStandardOutput();
            return output.contains("owned\n") || m_child.state() == QProcess::NotRunning;
        }) && output.contains("owned\n");
        return owned && waitUntil([&] { return pasteboard->changeCount() > before; });
    }

    std::unique_ptr<X11Pasteboard> pasteboard;
    QProcess m_child;
};

TEST_F(X11ClipboardReadingTest, ReadsTextWithThePageAddressAndNotThePrimarySelection)
{
    ASSERT_TRUE(startOwner("text"));
    std::optional<PasteboardItem> contents;
    ASSERT_TRUE(waitUntil([&] {
        contents = pasteboard->contents();
        return contents && contents->string() == QStringLiteral("copied words");
    }));
    EXPECT_EQ(contents->data(QStringLiteral("chromium/x-source-url")), QByteArray("https://www.Example.org/article"));
    EXPECT_FALSE(contents->isConcealed());
    for (const QString& type : contents->types())
        EXPECT_TRUE(X11ClipboardReader::isWanted(type) || type == QLatin1String("text/plain")) << type.toStdString();
}

TEST_F(X11ClipboardReadingTest, ReadsThePasswordManagersHint)
{
    ASSERT_TRUE(startOwner("hinted"));
    std::optional<PasteboardItem> contents;
    ASSERT_TRUE(waitUntil([&] {
        contents = pasteboard->contents();
        return contents && contents->string() == QStringLiteral("copied words");
    }));
    EXPECT_TRUE(contents->isConcealed());
}

TEST_F(X11ClipboardReadingTest, ReadsAnImage)
{
    ASSERT_TRUE(startOwner("png"));
    std::optional<PasteboardItem> contents;
    ASSERT_TRUE(waitUntil([&] {
        contents = pasteboard->contents();
        return contents && contents->hasType(QStringLiteral("image/png"));
    }));
    EXPECT_EQ(contents->data(QStringLiteral("image/png")), redPng());
}

TEST_F(X11ClipboardReadingTest, ABoundedReadLeavesOutWhatIsTooLargeAndNothingOfItBehind)
{
    ASSERT_TRUE(startOwner("large"));
    std::optional<PasteboardItem> contents;
    ASSERT_TRUE(waitUntil([&] {
        contents = pasteboard->boundedContents(1 << 20);
        return contents && contents->string() == QStringLiteral("copied words");
    }));
    EXPECT_FALSE(contents->hasType(QStringLiteral("image/png")));
    // Bounded below the text's size too: nothing is left.
    EXPECT_EQ(pasteboard->boundedContents(4), std::nullopt);
    // The transfers given up half way leave nothing behind that mixes into the next reads.
    for (int read = 0; read < 3; ++read) {
        ASSERT_TRUE(waitUntil([&] {
            contents = pasteboard->boundedContents(1 << 20);
            return contents.has_value();
        }));
        EXPECT_EQ(contents->string(), QStringLiteral("copied words"));
        EXPECT_FALSE(contents->hasType(QStringLiteral("image/png")));
    }
}

TEST_F(X11ClipboardReadingTest, AnOwnerThatNeverAnswersCostsAtMostTheSilenceLimitAndGivesNothing)
{
    ASSERT_TRUE(startOwner("silent"));
    QElapsedTimer timer;
    timer.start();
    const auto contents = pasteboard->contents();
    const qint64 took = timer.elapsed();
    EXPECT_EQ(contents, std::nullopt);
    EXPECT_TRUE(pasteboard->lastReadTimedOut());
    // The reader gives up after one silence limit for the first unanswered request; the margin
    // is the scheduling slack of a loaded machine, far below the five seconds Qt would wait per type.
    EXPECT_GE(took, X11ClipboardReader::silenceLimit.count() - 50);
    EXPECT_LT(took, X11ClipboardReader::silenceLimit.count() + 1500);
}

} // namespace
} // namespace vl::platform
