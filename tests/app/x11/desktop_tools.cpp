#include "desktop_tools.h"
#include "common/test_support.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <memory>
#include "platform/vision/linux/tesseract_text_recognizer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMap>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace vl::test {

QStringList terminalReaderArguments(const QString& title, const QString& outputFile, const QStringList& options)
{
    // Non-canonical mode: each byte reaches the program as the terminal sends it, so what the
    // file holds is what arrived, in the order it arrived.
    static const QString program = QStringLiteral(R"(import os, sys, termios
fd = sys.stdin.fileno()
mode = termios.tcgetattr(fd)
mode[3] &= ~(termios.ICANON | termios.ECHO)
mode[6][termios.VMIN] = 1
mode[6][termios.VTIME] = 0
termios.tcsetattr(fd, termios.TCSANOW, mode)
out = sys.argv[1]
text = b''
while True:
    data = os.read(fd, 4096)
    if not data:
        break
    for byte in data:
        if byte in (8, 127):
            while text and (text[-1] & 0xC0) == 0x80:
                text = text[:-1]
            text = text[:-1]
        else:
            text += bytes([byte])
    with open(out + '.new', 'wb') as f:
        f.write(text)
    os.replace(out + '.new', out)
)");
    QStringList arguments{QStringLiteral("-title"), title};
    arguments << options;
    arguments << QStringLiteral("-e") << QStringLiteral("python3") << QStringLiteral("-c") << program << outputFile;
    return arguments;
}

QString terminalReaderText(const QString& outputFile)
{
    QFile file(outputFile);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool copyWithXclip(const QByteArray& text)
{
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-i")});
    if (!xclip.waitForStarted(5000))
        return false;
    xclip.write(text);
    xclip.closeWriteChannel();
    if (!xclip.waitForFinished(5000) || xclip.exitCode() != 0)
        return false;
    // xclip's serving child takes the clipboard after its parent has ended: the copy is done once
    // the clipboard gives the text back.
    return QTest::qWaitFor(
        [&] {
            QProcess paste;
            paste.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o")});
            return paste.waitForFinished(5000) && paste.exitCode() == 0 && paste.readAllStandardOutput() == text;
        },
        kTimeoutMs);
}

namespace {

// One run of xdotool: its output, or the X error that ended it.
struct XdotoolRun {
    std::optional<QString> output;
    bool xError = false;
};

XdotoolRun runXdotool(const QStringList& arguments, const QProcessEnvironment& environment)
{
    QProcess process;
    if (!environment.isEmpty())
        process.setProcessEnvironment(environment);
    QElapsedTimer took;
    took.start();
    process.start(QStringLiteral("xdotool"), arguments);
    // Each run has the tests' whole wait: a loaded machine holds a run up for seconds (a process to
    // start, a busy X server), and a run cut short is a key half pressed or a window not seen.
    // One that overruns even that is ended here and named, not dropped unseen.
    if (!process.waitForFinished(kTimeoutMs)) {
        process.kill();
        process.waitForFinished(-1);
        qWarning("xdotool %s did not finish in %lld ms", qPrintable(arguments.join(u' ')), took.elapsed());
        return {};
    }
    if (process.exitStatus() != QProcess::NormalExit)
        return {};
    if (process.exitCode() == 0)
        return {QString::fromUtf8(process.readAllStandardOutput()).trimmed(), false};
    return {std::nullopt, process.readAllStandardError().contains("X Error of failed request")};
}

} // namespace

std::optional<QString> xdotoolOutput(const QStringList& arguments, const QProcessEnvironment& environment)
{
    // The deadline is looked at between runs only, so that no run is cut short by the ones before it.
    const QDeadlineTimer deadline(10000);
    for (;;) {
        XdotoolRun run = runXdotool(arguments, environment);
        if (run.output || !run.xError || deadline.hasExpired())
            return run.output;
    }
}

std::optional<QString> xdotoolOutputOnce(const QStringList& arguments, const QProcessEnvironment& environment)
{
    return runXdotool(arguments, environment).output;
}

std::optional<qulonglong> activeWindow()
{
    const auto text = xdotoolOutput({QStringLiteral("getactivewindow")});
    bool ok = false;
    const qulonglong id = text ? text->toULongLong(&ok) : 0;
    return ok ? std::optional<qulonglong>(id) : std::nullopt;
}

std::optional<KeyWindow> keyWindowOf(qint64 pid, const QProcessEnvironment& environment)
{
    const auto window = xdotoolOutput({QStringLiteral("getactivewindow")}, environment);
    const auto focus = window ? xdotoolOutput({QStringLiteral("getwindowfocus")}, environment) : std::nullopt;
    bool ok = false;
    const qulonglong id = window ? window->toULongLong(&ok) : 0;
    if (!ok || !focus || *focus != *window)
        return std::nullopt;
    const auto owner = xdotoolOutputOnce({QStringLiteral("getwindowpid"), *window}, environment);
    if (!owner || owner->toLongLong() != pid)
        return std::nullopt;
    const auto text = windowInfo(id, environment);
    if (!text || !text->contains(QStringLiteral("Map State: IsViewable")))
        return std::nullopt;
    return KeyWindow{id, *text};
}

std::optional<QString> windowInfo(qulonglong window, const QProcessEnvironment& environment)
{
    QProcess info;
    if (!environment.isEmpty())
        info.setProcessEnvironment(environment);
    info.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)});
    if (!info.waitForFinished(kTimeoutMs)) {
        info.kill();
        info.waitForFinished(-1);
        return std::nullopt;
    }
    if (info.exitStatus() != QProcess::NormalExit || info.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(info.readAllStandardOutput());
}

bool isPanelWindow(const QString& info)
{
    // The panel's fixed width (QuickSearchPanelHost::panelWidth).
    return info.contains(QStringLiteral("\n  Width: 1040\n"));
}

std::optional<qulonglong> panelWindowOf(qint64 pid, const QProcessEnvironment& environment)
{
    const auto windows = xdotoolOutput({QStringLiteral("search"), QStringLiteral("--pid"), QString::number(pid)}, environment);
    for (const QString& line : windows ? windows->split(QLatin1Char('\n'), Qt::SkipEmptyParts) : QStringList()) {
        bool ok = false;
        const qulonglong window = line.trimmed().toULongLong(&ok);
        if (!ok)
            continue;
        if (const auto info = windowInfo(window, environment); info && isPanelWindow(*info))
            return window;
    }
    return std::nullopt;
}

std::optional<qint64> activeWindowPid()
{
    // An X error here is the window manager naming a window that is gone, as it does until another
    // window takes the keyboard: asking again does not mend it, the caller's wait does.
    const auto text = xdotoolOutputOnce({QStringLiteral("getactivewindow"), QStringLiteral("getwindowpid")});
    bool ok = false;
    const qint64 pid = text ? text->toLongLong(&ok) : 0;
    return ok ? std::optional<qint64>(pid) : std::nullopt;
}

QString startOpenbox(QProcess& windowManager, const QString& folder, const QStringList& extraArguments)
{
    const QString ready = QDir(folder).filePath(QStringLiteral("openbox-ready"));
    windowManager.setProgram(QStringLiteral("openbox"));
    windowManager.setArguments(QStringList{QStringLiteral("--sm-disable")} + extraArguments
                               + QStringList{QStringLiteral("--startup"), QStringLiteral("touch '%1'").arg(ready)});
    windowManager.setStandardOutputFile(QProcess::nullDevice());
    windowManager.start();
    if (!windowManager.waitForStarted(kTimeoutMs))
        return QStringLiteral("openbox did not start");
    if (!QTest::qWaitFor([&] { return QFile::exists(ready); }, kTimeoutMs))
        return QStringLiteral("openbox did not become ready");
    return {};
}

QProcessEnvironment applicationEnvironment(const QString& home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The program finds its engine modules beside itself, as an installed one does.
    for (const char* name : {"QT_QPA_PLATFORM", "VL_CONFIG_HOME", "VL_ENGINES_DIR", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE"})
        environment.remove(QString::fromLatin1(name));
    const QDir folder(home);
    const QString runtime = folder.filePath(QStringLiteral("run"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), folder.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), folder.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("XDG_DATA_DIRS"), folder.filePath(QStringLiteral("none")));
    return environment;
}

qint64 startSessionBus(QProcessEnvironment& environment)
{
    QProcess bus;
    bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--fork"),
                                              QStringLiteral("--print-address=1"), QStringLiteral("--print-pid=1")});
    if (!bus.waitForFinished(10000) || bus.exitStatus() != QProcess::NormalExit || bus.exitCode() != 0)
        return 0;
    const QList<QByteArray> lines = bus.readAllStandardOutput().split('\n');
    if (lines.size() < 2)
        return 0;
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(lines.at(0).trimmed()));
    return lines.at(1).trimmed().toLongLong();
}

void stopProcess(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

std::optional<QRect> windowGeometry(qulonglong window)
{
    // A window that is gone stays gone: one run, not ten seconds of them.
    const auto text = xdotoolOutputOnce({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), QString::number(window)});
    if (!text)
        return std::nullopt;
    // Lines of NAME=value: WINDOW, X, Y, WIDTH, HEIGHT, SCREEN.
    QMap<QString, int> values;
    for (const QString& line : text->split(QLatin1Char('\n'))) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        bool ok = false;
        const int value = equals > 0 ? line.mid(equals + 1).toInt(&ok) : 0;
        if (ok)
            values.insert(line.left(equals), value);
    }
    for (const char* key : {"X", "Y", "WIDTH", "HEIGHT"}) {
        if (!values.contains(QString::fromLatin1(key)))
            return std::nullopt;
    }
    return QRect(values.value(QStringLiteral("X")), values.value(QStringLiteral("Y")), values.value(QStringLiteral("WIDTH")),
                 values.value(QStringLiteral("HEIGHT")));
}

std::optional<QRect> activeWindowFrame()
{
    const auto text = xdotoolOutputOnce({QStringLiteral("getactivewindow"), QStringLiteral("getwindowgeometry"),
                                     QStringLiteral("--shell")});
    if (!text)
        return std::nullopt;
    QMap<QString, int> values;
    for (const QString& line : text->split(QLatin1Char('\n'))) {
        const auto parts = line.split(QLatin1Char('='));
        if (parts.size() == 2)
            values.insert(parts[0].trimmed(), parts[1].trimmed().toInt());
    }
    if (!values.contains(QStringLiteral("X")) || !values.contains(QStringLiteral("WIDTH")))
        return std::nullopt;
    return QRect(values[QStringLiteral("X")], values[QStringLiteral("Y")], values[QStringLiteral("WIDTH")],
                 values[QStringLiteral("HEIGHT")]);
}

bool placedByWindowManager(qulonglong window)
{
    const auto run = [window](const QString& tool, const QStringList& arguments) -> std::optional<QByteArray> {
        QProcess process;
        process.start(tool, QStringList{QStringLiteral("-id"), QString::number(window)} + arguments);
        if (!process.waitForFinished(kTimeoutMs)) {
            process.kill();
            process.waitForFinished(-1);
            return std::nullopt;
        }
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            return std::nullopt;
        return process.readAllStandardOutput();
    };
    const auto extents = run(QStringLiteral("xprop"), {QStringLiteral("_NET_FRAME_EXTENTS")});
    if (!extents || !extents->contains("_NET_FRAME_EXTENTS(CARDINAL) ="))
        return false;
    const auto info = run(QStringLiteral("xwininfo"), {});
    return info && info->contains("Map State: IsViewable");
}

std::optional<qulonglong> visibleWindowNamed(const QString& name)
{
    const auto found = xdotoolOutput({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                      QLatin1Char('^') + QRegularExpression::escape(name) + QLatin1Char('$')});
    bool ok = false;
    const qulonglong id = found ? found->section(QLatin1Char('\n'), 0, 0).toULongLong(&ok) : 0;
    return ok ? std::optional<qulonglong>(id) : std::nullopt;
}

QString saveScreenArea(const QRect& area, const QString& name)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || area.isEmpty())
        return {};
    const QPixmap picture = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    if (picture.isNull())
        return {};
    const QString path = screenshotPath(name);
    return picture.save(path) ? path : QString();
}

namespace {

// The area of the screen made `scale` times larger and black on white.
QImage readablePicture(const QImage& image, int scale, bool anyChannel)
{
    QImage larger = image.scaled(image.size() * scale, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                        .convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < larger.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(larger.scanLine(y));
        for (int x = 0; x < larger.width(); ++x) {
            const int value = anyChannel ? std::min({qRed(line[x]), qGreen(line[x]), qBlue(line[x])}) : qGray(line[x]);
            line[x] = value < 200 ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
        }
    }
    return larger;
}

} // namespace

QImage screenPicture(const QRect& area)
{
    return QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
}

std::vector<ScreenLine> screenLines(const QRect& area, const QString& name, int scale, bool anyChannel)
{
    return pictureLines(screenPicture(area), area, name, scale, anyChannel);
}

std::vector<ScreenLine> pictureLines(const QImage& image, const QRect& area, const QString& name, int scale, bool anyChannel)
{
    if (!name.isEmpty())
        image.save(screenshotPath(name));
    static const platform::TesseractTextRecognizer recognizer;
    std::vector<ScreenLine> lines;
    const QImage larger = readablePicture(image, scale, anyChannel);
    try {
        for (const auto& observation : recognizer.recognize(larger, {})) {
            if (observation.candidates.empty())
                continue;
            const QRectF box = observation.boundingBox;
            lines.push_back({observation.candidates.front().string,
                             QRect(area.x() + int(box.x() * area.width()), area.y() + int(box.y() * area.height()),
                                   int(box.width() * area.width()), int(box.height() * area.height()))});
        }
    } catch (const std::exception&) {
    }
    return lines;
}

std::vector<ScreenLine> screenWords(const QRect& area, int scale)
{
    const QImage larger = readablePicture(screenPicture(area), scale, false).convertToFormat(QImage::Format_Grayscale8);
    static tesseract::TessBaseAPI* api = [] {
        auto* made = new tesseract::TessBaseAPI();
        const QByteArray path = qgetenv("TESSDATA_PREFIX");
        if (made->Init(path.isEmpty() ? nullptr : path.constData(), "eng") != 0) {
            delete made;
            return static_cast<tesseract::TessBaseAPI*>(nullptr);
        }
        return made;
    }();
    std::vector<ScreenLine> words;
    if (!api)
        return words;
    api->SetImage(larger.constBits(), larger.width(), larger.height(), 1, int(larger.bytesPerLine()));
    api->SetSourceResolution(96 * scale);
    if (api->Recognize(nullptr) != 0)
        return words;
    std::unique_ptr<tesseract::ResultIterator> word(api->GetIterator());
    if (word) {
        do {
            if (word->Empty(tesseract::RIL_WORD))
                continue;
            int left = 0, top = 0, right = 0, bottom = 0;
            if (!word->BoundingBox(tesseract::RIL_WORD, &left, &top, &right, &bottom))
                continue;
            std::unique_ptr<char[]> text(word->GetUTF8Text(tesseract::RIL_WORD));
            words.push_back({text ? QString::fromUtf8(text.get()).trimmed() : QString(),
                             QRect(area.x() + left / scale, area.y() + top / scale, (right - left) / scale,
                                   (bottom - top) / scale)});
        } while (word->Next(tesseract::RIL_WORD));
    }
    api->Clear();
    return words;
}

QString joined(const std::vector<ScreenLine>& lines)
{
    QStringList texts;
    for (const ScreenLine& line : lines)
        texts << line.text;
    return texts.join(QLatin1Char('\n'));
}

bool readWhilePhotographing(const QRect& area, const QString& wanted, const QString& name, bool lightOnDark,
                            QString* seen, const std::function<bool()>& act,
                            const std::function<QString(const QImage&)>& read)
{
    std::mutex mutex;
    std::vector<QImage> pictures;
    bool photographing = true;
    std::atomic<bool> shown{false};
    QString text;
    // Reading a picture takes far longer than taking one: the reader keeps to its own thread so
    // that the photographs come as fast as the screen can be grabbed.
    std::thread reader([&] {
        for (size_t next = 0;;) {
            QImage picture;
            {
                std::lock_guard lock(mutex);
                if (next < pictures.size())
                    picture = pictures[next++];
                else if (!photographing)
                    return;
            }
            if (picture.isNull()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            if (lightOnDark && !read)
                picture.invertPixels();
            const QString words = read ? read(picture) : joined(pictureLines(picture, area, name, 2, false));
            std::lock_guard lock(mutex);
            if (!words.trimmed().isEmpty())
                text = words;
            if (words.simplified().contains(wanted, Qt::CaseInsensitive)) {
                shown = true;
                return;
            }
        }
    });
    const bool acted = !act || act();
    const bool shownInTime = acted && QTest::qWaitFor(
                                          [&] {
                                              const QImage picture = screenPicture(area);
                                              std::lock_guard lock(mutex);
                                              // A blinking cursor takes turns between two pictures:
                                              // each is read once.
                                              if (std::find(pictures.begin(), pictures.end(), picture) == pictures.end())
                                                  pictures.push_back(picture);
                                              return shown.load();
                                          },
                                          kTimeoutMs);
    {
        std::lock_guard lock(mutex);
        photographing = false;
    }
    reader.join();
    if (seen)
        *seen = text;
    return acted && (shownInTime || shown);
}

bool nearColour(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) <= 4 && std::abs(a.green() - b.green()) <= 4 && std::abs(a.blue() - b.blue()) <= 4;
}

bool pictureShows(const QImage& picture, const QColor& colour)
{
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (nearColour(picture.pixelColor(x, y), colour))
                return true;
    return false;
}

double movieSeconds(const QString& movie)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                            QStringLiteral("format=duration"), QStringLiteral("-of"), QStringLiteral("csv=p=0"),
                                            movie});
    if (!probe.waitForFinished(kTimeoutMs) || probe.exitCode() != 0)
        return 0;
    return QString::fromUtf8(probe.readAllStandardOutput()).trimmed().toDouble();
}

} // namespace vl::test
