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
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <QSocketNotifier>
#include <QTimer>

#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <unistd.h>

namespace vl::platform {
namespace {

using namespace std::chrono_literals;

const char* const modeVariable = "VL_CLIPBOARD_OWNER_MODE";

bool waitForClipboard(const std::function<bool()>& condition, std::chrono::milliseconds deadline = 15000ms)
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

// Asks read() again until a read passes `answered` (an owner may be too slow for the reader's
// silence limit on a loaded machine), all within one deadline: each read's wait takes only what is
// left of it, so a slow read cannot stretch the whole. A read still under way at the deadline
// answers into state that outlives this call.
std::optional<PasteboardRead> readUntil(X11Pasteboard& pasteboard, const PasteboardReadLimits& limits,
                                        const std::function<bool(const PasteboardRead&)>& answered,
                                        std::chrono::milliseconds deadline = 15000ms)
{
    const QDeadlineTimer timer(deadline);
    while (!timer.hasExpired()) {
        const auto found = std::make_shared<std::optional<PasteboardRead>>();
        pasteboard.read(limits, [found](PasteboardRead result) { *found = std::move(result); });
        while (!found->has_value() && !timer.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (found->has_value() && answered(**found))
            return std::move(*found);
    }
    return std::nullopt;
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

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// An owner that answers in pieces (INCR) itself. `whole`, when not empty, is a text offered as
// UTF8_STRING in one piece; `pieced` is offered as its type, announced at its full size and sent a
// piece at a time, each piece `interval` after the requestor took the one before. After the last
// (empty) piece the transfer is over: the requestor's deletion of it is not answered. A transfer
// whose window is destroyed is over too; asked "status", the owner tells how many transfers a
// requestor left waiting half way on a window that is still there, and whether one is under way.
struct PiecedOffer {
    QByteArray whole;
    const char* piecedType = "UTF8_STRING";
    uint32_t total = 0;
    uint32_t pieceBytes = 1;
    int intervalMs = 0;
};

void serveInPiecesUntilQuit(const PiecedOffer& offer)
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection))
        return;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t window = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t clipboard = internAtom(connection, "CLIPBOARD");
    const xcb_atom_t targets = internAtom(connection, "TARGETS");
    const xcb_atom_t utf8 = internAtom(connection, "UTF8_STRING");
    const xcb_atom_t pieced = internAtom(connection, offer.piecedType);
    const xcb_atom_t incr = internAtom(connection, "INCR");
    xcb_set_selection_owner(connection, window, clipboard, XCB_CURRENT_TIME);
    xcb_flush(connection);
    std::printf("owned\n");
    std::fflush(stdout);

    // The transfer under way: none when requestor is 0.
    xcb_window_t requestor = 0;
    int leftWaiting = 0;
    xcb_atom_t property = XCB_ATOM_NONE;
    uint32_t sent = 0;
    QElapsedTimer sinceDelete;
    bool pieceDue = false;
    for (;;) {
        const int wait = pieceDue ? std::max<int>(0, offer.intervalMs - int(sinceDelete.elapsed())) : -1;
        pollfd fds[2] = {{xcb_get_file_descriptor(connection), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        ::poll(fds, 2, wait);
        if (fds[1].revents & (POLLIN | POLLHUP)) {
            char line[64] = {};
            const ssize_t length = ::read(STDIN_FILENO, line, sizeof line - 1);
            if (length <= 0 || QByteArray(line).trimmed() == "quit")
                break;
            if (QByteArray(line).trimmed() == "status") {
                std::printf("transfers left waiting=%d, under way=%d\n", leftWaiting, requestor != 0 ? 1 : 0);
                std::fflush(stdout);
            }
        }
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            const int type = event->response_type & 0x7f;
            if (type == XCB_SELECTION_REQUEST) {
                const auto* request = reinterpret_cast<xcb_selection_request_event_t*>(event);
                xcb_selection_notify_event_t notify{};
                notify.response_type = XCB_SELECTION_NOTIFY;
                notify.time = request->time;
                notify.requestor = request->requestor;
                notify.selection = request->selection;
                notify.target = request->target;
                notify.property = request->property;
                if (request->target == targets) {
                    const xcb_atom_t offered[] = {targets, pieced, utf8};
                    const uint32_t count = offer.whole.isEmpty() || pieced == utf8 ? 2 : 3;
                    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request->requestor, request->property,
                                        XCB_ATOM_ATOM, 32, count, offered);
                } else if (request->target == pieced) {
                    if (requestor != 0)
                        ++leftWaiting;
                    const uint32_t mask[] = {XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
                    xcb_change_window_attributes(connection, request->requestor, XCB_CW_EVENT_MASK, mask);
                    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request->requestor, request->property, incr,
                                        32, 1, &offer.total);
                    requestor = request->requestor;
                    property = request->property;
                    sent = 0;
                    pieceDue = false;
                } else if (request->target == utf8 && !offer.whole.isEmpty()) {
                    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request->requestor, request->property, utf8,
                                        8, uint32_t(offer.whole.size()), offer.whole.constData());
                } else {
                    notify.property = XCB_ATOM_NONE;
                }
                xcb_send_event(connection, 0, request->requestor, 0, reinterpret_cast<const char*>(&notify));
            } else if (type == XCB_PROPERTY_NOTIFY) {
                const auto* change = reinterpret_cast<xcb_property_notify_event_t*>(event);
                if (requestor != 0 && change->window == requestor && change->atom == property
                    && change->state == XCB_PROPERTY_DELETE) {
                    pieceDue = true;
                    sinceDelete.start();
                }
            } else if (type == XCB_DESTROY_NOTIFY) {
                if (reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window == requestor) {
                    requestor = 0;
                    pieceDue = false;
                }
            }
            std::free(event);
        }
        if (pieceDue && sinceDelete.elapsed() >= offer.intervalMs) {
            pieceDue = false;
            const uint32_t length = std::min(offer.pieceBytes, offer.total - sent);
            const QByteArray piece(qsizetype(length), 'p');
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, requestor, property, pieced, 8, length,
                                piece.constData());
            sent += length;
            if (length == 0)
                requestor = 0;
        }
        xcb_flush(connection);
    }
    xcb_disconnect(connection);
}

// Runs only as the child of the tests below, in the mode of the variable:
// "text" (a text copied on a web page, and a PRIMARY selection), "hinted" (a password manager's
// copy), "png" (an image), "large" (a text, and a 4 MiB image in pieces), "trickle" (a 100-byte
// text in pieces of one byte every half second, well within the silence limit, as a slow or
// hostile program may: the whole answer would take fifty seconds), "silent" (takes the selection
// and never answers).
TEST(DISABLED_ClipboardOwner, Own)
{
    const QByteArray mode = qgetenv(modeVariable);
    if (mode == "trickle") {
        serveInPiecesUntilQuit(PiecedOffer{{}, "UTF8_STRING", 100, 1, 500});
        return;
    }
    if (mode == "large") {
        // Pieces of 256 KiB, each of which crosses the X server well within the silence limit on a
        // loaded machine. (A Qt program sends pieces as large as one X request, 16 MiB here, which
        // a loaded machine can take longer than the silence limit to carry: such a read gives
        // nothing, as it should, however often it is asked again while the owner still sends.)
        serveInPiecesUntilQuit(PiecedOffer{"copied words", "image/png", 4 << 20, 256 << 10, 0});
        return;
    }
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
        const bool owned = waitForClipboard([&] {
            output += m_child.readAllStandardOutput();
            return output.contains("owned\n") || m_child.state() == QProcess::NotRunning;
        }) && output.contains("owned\n");
        return owned && waitForClipboard([&] { return pasteboard->changeCount() > before; });
    }

    // The owner's answer to "status" (pieced owners only).
    QByteArray ownerStatus()
    {
        m_child.write("status\n");
        QByteArray output;
        const bool answered = waitForClipboard([&] {
            output += m_child.readAllStandardOutput();
            const qsizetype start = output.indexOf("transfers ");
            return (start >= 0 && output.indexOf('\n', start) >= 0) || m_child.state() == QProcess::NotRunning;
        });
        const qsizetype start = output.indexOf("transfers ");
        return answered && start >= 0 ? output.mid(start, output.indexOf('\n', start) - start) : QByteArray();
    }

    std::unique_ptr<X11Pasteboard> pasteboard;
    QProcess m_child;
};

TEST_F(X11ClipboardReadingTest, ReadsTextWithThePageAddressAndNotThePrimarySelection)
{
    ASSERT_TRUE(startOwner("text"));
    std::optional<PasteboardItem> contents;
    ASSERT_TRUE(waitForClipboard([&] {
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
    ASSERT_TRUE(waitForClipboard([&] {
        contents = pasteboard->contents();
        return contents && contents->string() == QStringLiteral("copied words");
    }));
    EXPECT_TRUE(contents->isConcealed());
}

TEST_F(X11ClipboardReadingTest, ReadsAnImage)
{
    ASSERT_TRUE(startOwner("png"));
    std::optional<PasteboardItem> contents;
    ASSERT_TRUE(waitForClipboard([&] {
        contents = pasteboard->contents();
        return contents && contents->hasType(QStringLiteral("image/png"));
    }));
    EXPECT_EQ(contents->data(QStringLiteral("image/png")), redPng());
}

TEST_F(X11ClipboardReadingTest, ABoundedReadLeavesOutWhatIsTooLargeAndNothingOfItBehind)
{
    ASSERT_TRUE(startOwner("large"));
    std::optional<PasteboardItem> contents;
    ASSERT_TRUE(waitForClipboard([&] {
        contents = pasteboard->boundedContents(1 << 20);
        return contents && contents->string() == QStringLiteral("copied words");
    }));
    EXPECT_FALSE(contents->hasType(QStringLiteral("image/png")));
    // The read says what it left out. On a loaded machine the owner (another process) may not
    // answer within the reader's silence limit, and such a read gives nothing: read again until
    // one gets an answer.
    const std::optional<PasteboardRead> read =
        readUntil(*pasteboard, PasteboardReadLimits{1 << 20, 1 << 20},
                  [](const PasteboardRead& found) { return found.item.has_value() || !found.timedOut; });
    ASSERT_TRUE(read.has_value());
    ASSERT_TRUE(read->item.has_value());
    EXPECT_EQ(read->item->string(), QStringLiteral("copied words"));
    EXPECT_EQ(read->oversizedTypes, QStringList{QStringLiteral("image/png")});
    // Bounded below the text's size too: nothing is left.
    EXPECT_EQ(pasteboard->boundedContents(4), std::nullopt);
    // The image's pieces, taken and thrown away, leave nothing behind that mixes into the next
    // reads. These go to the owner again (read() asks it each time; boundedContents() would answer
    // from what the first read kept), over the connection that took the image's pieces.
    for (int again = 0; again < 3; ++again) {
        const std::optional<PasteboardRead> next =
            readUntil(*pasteboard, PasteboardReadLimits{1 << 20, 1 << 20},
                      [](const PasteboardRead& found) { return !found.timedOut; });
        ASSERT_TRUE(next.has_value());
        ASSERT_TRUE(next->item.has_value());
        EXPECT_EQ(next->item->types(), QStringList{QStringLiteral("text/plain")});
        EXPECT_EQ(next->item->string(), QStringLiteral("copied words"));
        EXPECT_EQ(next->oversizedTypes, QStringList{QStringLiteral("image/png")});
    }
    // Nor is the owner left waiting half way through a transfer, which it may never finish to
    // serve anyone else: a transfer given up at the read's deadline ends with its window.
    EXPECT_EQ(ownerStatus(), QByteArray("transfers left waiting=0, under way=0"));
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

// The owner trickles its answer for fifty seconds. A read on the calling thread ends at the
// deadline of the whole transfer, not when the owner is done; a read through read() leaves the
// calling thread's event loop running all along.
TEST_F(X11ClipboardReadingTest, AnOwnerThatTricklesItsAnswerCostsAtMostTheDeadlineAndReadsRunOffTheMainThread)
{
    ASSERT_TRUE(startOwner("trickle"));
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(pasteboard->contents(), std::nullopt);
    const qint64 took = timer.elapsed();
    EXPECT_TRUE(pasteboard->lastReadTimedOut());
    EXPECT_LT(took, X11ClipboardReader::transferLimit.count() + 1500);

    // The longest the event loop went without turning while read() fetched.
    qint64 longestStall = 0;
    QElapsedTimer sinceTurn;
    sinceTurn.start();
    QTimer turns;
    QObject::connect(&turns, &QTimer::timeout, [&] {
        longestStall = std::max(longestStall, sinceTurn.restart());
    });
    turns.start(10);
    std::optional<PasteboardRead> read;
    timer.restart();
    pasteboard->read(PasteboardReadLimits{1 << 20, 1 << 20}, [&](PasteboardRead result) { read = std::move(result); });
    ASSERT_TRUE(waitForClipboard([&] { return read.has_value(); }));
    EXPECT_TRUE(read->timedOut);
    EXPECT_EQ(read->item, std::nullopt);
    EXPECT_LT(timer.elapsed(), X11ClipboardReader::transferLimit.count() + 1500);
    // A read on this thread would hold it for the whole deadline the read waited out; half of it
    // leaves a loaded machine's scheduling room (610 ms were seen at a load of 43 on eight cores).
    EXPECT_LT(longestStall, X11ClipboardReader::transferLimit.count() / 2)
        << "the main thread stalled while the owner trickled";
}

// A text too large for the read is taken to its end and thrown away, not given up half way: xclip,
// whose transfer in pieces would meet a vanished window, would end on that error and take the
// user's clipboard with it.
TEST_F(X11ClipboardReadingTest, ATransferTooLargeForTheReadLeavesItsOwnerServing)
{
    const qint64 before = pasteboard->changeCount();
    const QByteArray large(4 << 20, 'w');
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-i")});
    ASSERT_TRUE(xclip.waitForStarted(5000)) << "xclip is not installed";
    xclip.write(large);
    xclip.closeWriteChannel();
    ASSERT_TRUE(xclip.waitForFinished(5000));
    ASSERT_TRUE(waitForClipboard([&] { return pasteboard->changeCount() > before; }));

    // Read until the read meets xclip's text (the count may have moved for an earlier change).
    const std::optional<PasteboardRead> bounded =
        readUntil(*pasteboard, PasteboardReadLimits{1 << 20, 1 << 20},
                  [](const PasteboardRead& found) { return !found.oversizedTypes.isEmpty(); });
    ASSERT_TRUE(bounded.has_value());
    EXPECT_EQ(bounded->item, std::nullopt);
    EXPECT_EQ(bounded->oversizedTypes, QStringList{QStringLiteral("text/plain")});
    EXPECT_FALSE(bounded->timedOut);
    // xclip still serves the whole text.
    std::optional<PasteboardRead> whole;
    pasteboard->read(PasteboardReadLimits{}, [&](PasteboardRead result) { whole = std::move(result); });
    ASSERT_TRUE(waitForClipboard([&] { return whole.has_value(); }));
    ASSERT_TRUE(whole->item.has_value()) << "the owner is gone";
    EXPECT_EQ(whole->item->data(QStringLiteral("text/plain")), large);
    QGuiApplication::clipboard()->setText(QStringLiteral("ours"));
    ASSERT_TRUE(waitForClipboard([&] { return QGuiApplication::clipboard()->ownsClipboard(); }));
    QGuiApplication::clipboard()->clear();
}

// A copy made by xclip, a client whose window names no process: the read names xclip's process
// as the owner, from the server's record of its client.
TEST_F(X11ClipboardReadingTest, TheOwnerIsTheProcessOfTheClientThatOwnsTheSelection)
{
    const qint64 before = pasteboard->changeCount();
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-i")});
    ASSERT_TRUE(xclip.waitForStarted(5000)) << "xclip is not installed";
    xclip.write("copied by xclip");
    xclip.closeWriteChannel();
    // xclip leaves a child serving the selection and ends.
    ASSERT_TRUE(xclip.waitForFinished(5000));
    ASSERT_TRUE(waitForClipboard([&] { return pasteboard->changeCount() > before; }));

    // Read until xclip's copy is what the read finds (the count may have moved for an earlier change).
    const std::optional<PasteboardRead> read =
        readUntil(*pasteboard, PasteboardReadLimits{}, [](const PasteboardRead& found) {
            return found.item && found.item->string() == QStringLiteral("copied by xclip");
        });
    ASSERT_TRUE(read.has_value());
    ASSERT_TRUE(read->owner.has_value());
    EXPECT_EQ(read->owner->executableName, QStringLiteral("xclip"));
    EXPECT_EQ(read->owner->name, QStringLiteral("xclip"));
    EXPECT_NE(read->owner->pid, QCoreApplication::applicationPid());
    // Taking the selection ends xclip's server.
    QGuiApplication::clipboard()->setText(QStringLiteral("ours"));
    ASSERT_TRUE(waitForClipboard([&] { return QGuiApplication::clipboard()->ownsClipboard(); }));
    std::optional<PasteboardRead> own;
    pasteboard->read(PasteboardReadLimits{}, [&](PasteboardRead result) { own = std::move(result); });
    ASSERT_TRUE(waitForClipboard([&] { return own.has_value(); }));
    EXPECT_EQ(own->owner, std::nullopt) << "this program is never named as the owner";
    QGuiApplication::clipboard()->clear();
}

} // namespace
} // namespace vl::platform
