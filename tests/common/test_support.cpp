#include "common/test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QAbstractButton>
#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace vl::test {

QString fixturePath(const QString& relative)
{
    return QStringLiteral(VL_FIXTURES_DIR_TEXT "/") + relative;
}

QString screenshotPath(const QString& name)
{
    const QString folder = QStringLiteral(VL_SCREENSHOTS_DIR_TEXT);
    QDir().mkpath(folder);
    return folder + u'/' + name + QStringLiteral(".png");
}

QStringList userTexts(const QWidget& root)
{
    QStringList texts;
    const auto add = [&texts](const QString& text) {
        if (!text.isEmpty())
            texts << text;
    };
    QList<const QWidget*> widgets{&root};
    for (const QWidget* child : root.findChildren<QWidget*>()) {
        if (child->isVisibleTo(&root))
            widgets << child;
    }
    for (const QWidget* widget : widgets) {
        if (const auto* label = qobject_cast<const QLabel*>(widget))
            add(label->text());
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
            add(button->text());
        add(widget->toolTip());
        add(widget->accessibleName());
        add(widget->accessibleDescription());
    }
    return texts;
}

QStringList macWordsIn(const QString& text)
{
    static const QRegularExpression words(QStringLiteral(
        "[⌘⌥⌃]|\\b(Mac|macOS|Finder|System Settings|Spotlight|iCloud|Keychain|Safari|Apple|Dock|Command|Option|Meta|"
        "Quick Look|Input Monitoring)\\b"));
    QStringList found;
    for (auto match = words.globalMatch(text); match.hasNext();)
        found << match.next().captured();
    return found;
}

QByteArray readFixture(const QString& relative)
{
    QFile file(fixturePath(relative));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QByteArray solidPng(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

int countPixels(const QImage& picture, const std::function<bool(const QColor&)>& matches,
                const std::optional<QRect>& area)
{
    const QRect within = area ? area->intersected(picture.rect()) : picture.rect();
    int count = 0;
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x)
            count += matches(picture.pixelColor(x, y)) ? 1 : 0;
    return count;
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > deadline.count())
            return false;
        // Events are handled and the thread then sleeps a moment: processEvents alone returns at
        // once when none wait, and the wait would keep a core busy for its whole length, taking it
        // from the program under test and the other tests of a run.
        QTest::qWait(10);
    }
    return true;
}

void xdotool(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    ASSERT_TRUE(process.waitForFinished(5000)) << arguments.join(' ').toStdString();
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
}

bool runsOnX11()
{
    return QGuiApplication::platformName() == u"xcb" && hasXDisplay();
}

bool hasXDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY");
}

bool installedPackagesRequired()
{
    return x11TestsRequired() || qEnvironmentVariableIsSet("VL_TEST_PACKAGES");
}

bool x11TestsRequired()
{
    return qEnvironmentVariableIsSet("VL_TEST_X11");
}

std::string qtPlatformName()
{
    return QGuiApplication::platformName().toStdString();
}

HeapCheckedRun runHeapCheckedChild(const QString& filter, const char* childVariable)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(childVariable), QStringLiteral("1"));
#if !defined(__SANITIZE_ADDRESS__)
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral("libc_malloc_debug.so.0"));
    environment.insert(QStringLiteral("MALLOC_CHECK_"), QStringLiteral("3"));
#endif
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + filter});
    HeapCheckedRun run;
    const bool finished = child.waitForFinished(300000);
    run.output = QString::fromUtf8(child.readAll());
    if (!finished) {
        child.kill();
        child.waitForFinished(10000);
        run.output += QStringLiteral("\n(the child did not end within 300 s)");
        return run;
    }
    run.passed = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0
                 && run.output.contains(QStringLiteral("[  PASSED  ]")) && !run.output.contains(QStringLiteral("SKIPPED"));
    return run;
}

bool writeToPipe(const QString& path, const QByteArray& bytes)
{
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    qsizetype at = 0;
    while (at < bytes.size()) {
        const ssize_t written = ::write(descriptor, bytes.constData() + at, size_t(bytes.size() - at));
        if (written <= 0)
            break;
        at += written;
    }
    ::close(descriptor);
    return at == bytes.size();
}

} // namespace vl::test
