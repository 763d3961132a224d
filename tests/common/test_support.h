#pragma once

// Small helpers shared by the test binaries.
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace vl::test {

// Path of a file under tests/fixtures.
QString fixturePath(const QString& relative);
QByteArray readFixture(const QString& relative);

// Where a test writes a picture of what it drew for a person to look at: <build>/screenshots/<name>.png
// (made on first use), the one folder of every test's screenshots, never the source tree.
QString screenshotPath(const QString& name);

// A PNG file of one colour, as a program would copy or save it.
QByteArray solidPng(int width, int height, QColor colour);

// How many pixels of `picture` match: of the whole picture, or of `area` clipped to it.
int countPixels(const QImage& picture, const std::function<bool(const QColor&)>& matches,
                const std::optional<QRect>& area = std::nullopt);

// Runs the event loop until the condition holds or the deadline passes, in short turns; never
// sleeps longer than one event-loop turn.
bool waitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds deadline = std::chrono::milliseconds(5000));

// Every text a user reads or hears in the widget and its children that are visible to it: label
// and button texts, tool tips, accessible names and descriptions.
QStringList userTexts(const QWidget& root);

// The words of a Mac that a text shown on a Linux desktop must not use: the modifier glyphs, "Mac",
// "macOS", "Finder", "System Settings", "Spotlight", "iCloud", "Keychain", "Safari", "Apple",
// "Dock", "Command", "Option", and "Meta" (Qt's name for Super). Empty when the text has none.
QStringList macWordsIn(const QString& text);

// Runs xdotool, a second X client, with the arguments; records a test failure when it fails.
void xdotool(const QStringList& arguments);

// Whether this program runs on an X server (Qt's xcb platform, with a display).
bool runsOnX11();

// Writes all the bytes into a named pipe (a sound server's microphone stands in for one): blocks
// until a reader has taken them, so callers run it on a thread of their own. Whether all went.
bool writeToPipe(const QString& path, const QByteArray& bytes);
// Whether an X display is set, for tests that talk to the X server themselves, not through Qt.
bool hasXDisplay();
// Whether the X11 tests must run (VL_TEST_X11 is set, as ctest does under xvfb-run).
bool x11TestsRequired();
// Whether every package of the test lists must be there (VL_TEST_X11 or VL_TEST_PACKAGES is set, as
// ctest sets them for its runs): a test then fails on a missing one instead of skipping.
bool installedPackagesRequired();
// The name of Qt's platform, for a failure's message.
std::string qtPlatformName();

// Runs the tests matching `filter` of this test binary again in a child process, with
// `childVariable` set, whose heap glibc checks at every free (its malloc debugging library with
// MALLOC_CHECK_=3): a write past an allocation's end, even by a byte, aborts the child there,
// where the plain allocator may let it pass or fail much later. (Under AddressSanitizer, which
// owns the heap, the child runs with its checks instead.) Whether the child passed; its output.
struct HeapCheckedRun {
    bool passed = false;
    QString output;
};
HeapCheckedRun runHeapCheckedChild(const QString& filter, const char* childVariable);

} // namespace vl::test

// At the start of a test that needs what a Debian package installs: when `installed` is false the
// test is skipped, or fails naming the package when the packages must be there.
#define VL_REQUIRE_PACKAGE(installed, package, what)                                                        \
    do {                                                                                                    \
        if (!(installed)) {                                                                                 \
            if (::vl::test::installedPackagesRequired())                                                    \
                FAIL() << what << " is missing: install the Debian package " << package                     \
                       << " (scripts/setup --tests installs it)";                                           \
            GTEST_SKIP() << what << " is missing (Debian package " << package << ")";                      \
        }                                                                                                   \
    } while (false)

// At the start of an X11 test or its SetUp: without an X server the test is skipped, or fails
// when the X11 tests must run.
#define VL_REQUIRE_X11()                                                                                    \
    do {                                                                                                    \
        if (!::vl::test::runsOnX11()) {                                                                     \
            if (::vl::test::x11TestsRequired())                                                             \
                FAIL() << "X11 tests run on the " << ::vl::test::qtPlatformName() << " platform";           \
            GTEST_SKIP() << "needs an X server (run under xvfb-run with VL_TEST_X11=1)";                    \
        }                                                                                                   \
    } while (false)

// The same for a test that talks to the X server itself, whatever platform Qt's windows use.
#define VL_REQUIRE_X_DISPLAY()                                                                              \
    do {                                                                                                    \
        if (!::vl::test::hasXDisplay()) {                                                                   \
            if (::vl::test::x11TestsRequired())                                                             \
                FAIL() << "no X display under VL_TEST_X11=1";                                               \
            GTEST_SKIP() << "needs an X display (run under xvfb-run with VL_TEST_X11=1)";                   \
        }                                                                                                   \
    } while (false)
