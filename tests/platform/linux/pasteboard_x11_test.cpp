// The Qt clipboard backend against a real X server (xvfb-run): another process copies, and our
// pasteboard counts that change, reads every type of it through the server, and can write it back.
#include "platform/pasteboard/qt_pasteboard.h"

#include <gtest/gtest.h>

#include "common/test_support.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <unistd.h>

namespace vl::platform {
namespace {

using namespace std::chrono_literals;

const char* const copyVariable = "VL_PASTEBOARD_COPY_TEXT";

bool waitForPasteboard(const std::function<bool()>& condition, std::chrono::milliseconds deadline = 10000ms)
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

// ---- the child: another program that copies ------------------------------------------------

// Runs only as the child of the tests below: copies the text of the variable as plain text and
// HTML, says "copied", and serves the selection until told "quit" on standard input.
TEST(DISABLED_PasteboardCopier, Copy)
{
    const QString text = qEnvironmentVariable(copyVariable);
    ASSERT_FALSE(text.isEmpty());
    auto* mime = new QMimeData;
    mime->setText(text);
    mime->setHtml(QStringLiteral("<b>") + text + QStringLiteral("</b>"));
    QGuiApplication::clipboard()->setMimeData(mime, QClipboard::Clipboard);

    QEventLoop loop;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &loop, [&] {
        char line[64] = {};
        if (::read(STDIN_FILENO, line, sizeof line - 1) <= 0 || QByteArray(line).trimmed() == "quit")
            loop.quit();
    });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit); // never outlive a stuck parent
    std::printf("copied\n");
    std::fflush(stdout);
    loop.exec();
}

class X11PasteboardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VL_REQUIRE_X11();
    }
    void TearDown() override
    {
        if (m_child.state() == QProcess::Running) {
            m_child.write("quit\n");
            if (!m_child.waitForFinished(3000))
                m_child.kill();
            m_child.waitForFinished(3000);
        }
        QGuiApplication::clipboard()->clear();
    }

    // Starts the copier and waits (bounded) until it says it copied.
    bool startCopier(const QString& text)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(copyVariable), text);
        m_child.setProcessEnvironment(environment);
        m_child.start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("--gtest_also_run_disabled_tests"),
                       QStringLiteral("--gtest_filter=DISABLED_PasteboardCopier.Copy")});
        QByteArray output;
        return waitForPasteboard([&] {
            output += m_child.readAllStandardOutput();
            return output.contains("copied\n") || m_child.state() == QProcess::NotRunning;
        }) && output.contains("copied\n");
    }

    QProcess m_child;
};

TEST_F(X11PasteboardTest, AnotherProgramsCopyCountsAndReadsWithEveryType)
{
    QtPasteboard pasteboard;
    const qint64 before = pasteboard.changeCount();

    ASSERT_TRUE(startCopier(QStringLiteral("from another program")));

    // A clearing of the clipboard left by an earlier test may reach us late and count first, so
    // the wait is for the copy itself.
    std::optional<PasteboardItem> contents;
    ASSERT_TRUE(waitForPasteboard([&] {
        contents = pasteboard.contents();
        return contents && contents->string() == QStringLiteral("from another program");
    })) << "the copy was never read";
    EXPECT_TRUE(waitForPasteboard([&] { return pasteboard.changeCount() > before; })) << "the copy was never counted";
    EXPECT_FALSE(QGuiApplication::clipboard()->ownsClipboard());
    EXPECT_EQ(contents->string(), QStringLiteral("from another program"));
    EXPECT_EQ(contents->data(pasteboardType::html), QByteArrayLiteral("<b>from another program</b>"))
        << contents->types().join(QStringLiteral(", ")).toStdString();
    for (const char* target : {"TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS"})
        EXPECT_FALSE(contents->hasType(QString::fromLatin1(target))) << target << " is the protocol's, not content";
}

TEST_F(X11PasteboardTest, OurWriteCountsOnceAndPutsAnotherProgramsCopyBack)
{
    QtPasteboard pasteboard;
    ASSERT_TRUE(startCopier(QStringLiteral("the user's copy")));
    ASSERT_TRUE(waitForPasteboard([&] { return pasteboard.string() == QStringLiteral("the user's copy"); }));
    const auto snapshot = pasteboard.contents();
    ASSERT_TRUE(snapshot.has_value());

    const qint64 before = pasteboard.changeCount();
    ASSERT_TRUE(pasteboard.write(PasteboardItem::concealedText(QStringLiteral("hunter2"))));
    EXPECT_EQ(pasteboard.changeCount(), before + 1);
    // Whatever the server reports of our own taking of the selection comes later; it must not count.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(pasteboard.changeCount(), before + 1);
    EXPECT_TRUE(pasteboard.contents()->isConcealed());

    ASSERT_TRUE(pasteboard.write(*snapshot));
    const auto restored = pasteboard.contents();
    ASSERT_TRUE(restored.has_value());
    EXPECT_EQ(restored->string(), QStringLiteral("the user's copy"));
    EXPECT_EQ(restored->data(pasteboardType::html), snapshot->data(pasteboardType::html));
    EXPECT_FALSE(restored->isConcealed());
}

} // namespace
} // namespace vl::platform
