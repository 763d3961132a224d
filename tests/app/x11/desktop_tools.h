#pragma once

// What the end-to-end tests of the real executable do on the X server as a user would: keys and
// typing through xdotool (XTest), and which window has the keyboard by the window manager's word.
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace vl::test {

// How long a test waits for the desktop to show what it expects.
constexpr int kTimeoutMs = 20000;

// Runs xdotool with the arguments (in `environment`, this process's when empty); its output,
// trimmed; none when it failed. A run that an X error ended said nothing of the windows (xdotool
// walks the window tree with Xlib's default error handler, and a window that goes away meanwhile,
// a notice closing, ends it): it is run again, within the same ten seconds. No run is cut short
// by that: each has the tests' whole wait.
std::optional<QString> xdotoolOutput(const QStringList& arguments, const QProcessEnvironment& environment = {});
// The same, run once: for a command about one window named by its id, or the one the window
// manager names active, whose X error (the window is gone) no second run can mend. Ten seconds of
// runs about a gone window were a whole poll of a test's wait, two of them the whole wait.
std::optional<QString> xdotoolOutputOnce(const QStringList& arguments, const QProcessEnvironment& environment = {});

// The arguments that start xterm titled `title` (`options` before its command) running a program
// that reads what is typed or pasted into the terminal as it comes, without waiting for a line,
// erases a character itself at each Delete press (BackSpace or DEL), and after each read keeps
// the text so far in `outputFile` (replaced whole, so a reader never sees half of it).
QStringList terminalReaderArguments(const QString& title, const QString& outputFile, const QStringList& options = {});
// What that program has kept so far.
QString terminalReaderText(const QString& outputFile);

// Copies `text` with xclip, another program, as a user does from a terminal (xclip leaves a child
// serving the selection and ends); whether it did.
bool copyWithXclip(const QByteArray& text);

// The window that has the keyboard, and the process that owns it.
std::optional<qulonglong> activeWindow();
std::optional<qint64> activeWindowPid();

// A window of process `pid` that has the keyboard, as keys find it: the window manager names it
// active, it holds the X server's input focus (openbox names the window it activates before the
// window has taken the focus, and a key sent in between reaches the window that had it), and it is
// mapped (a window just hidden or gone can still be named). Its id and what xwininfo tells of it.
struct KeyWindow {
    qulonglong id = 0;
    QString info;
};
std::optional<KeyWindow> keyWindowOf(qint64 pid, const QProcessEnvironment& environment = {});

// What xwininfo tells of a window; none when it could not (the window is gone).
std::optional<QString> windowInfo(qulonglong window, const QProcessEnvironment& environment = {});
// Whether what xwininfo tells is of the Quick Search panel's window: its fixed width tells it from
// the program's other windows.
bool isPanelWindow(const QString& info);
// The panel's window among the windows of process `pid`: made the first time the panel shows, and
// kept. None before.
std::optional<qulonglong> panelWindowOf(qint64 pid, const QProcessEnvironment& environment = {});

// Starts openbox (with the extra arguments) and waits until it manages windows: the command it
// runs on --startup writes a marker into the folder. Empty when it is ready, else what went wrong.
QString startOpenbox(QProcess& windowManager, const QString& folder, const QStringList& extraArguments = {});

// The environment of the executable under test: the desktop session as it is, and its own home,
// configuration, data, cache and runtime folders in `home`, with no system data folders, so that
// only the entries the test writes exist.
QProcessEnvironment applicationEnvironment(const QString& home);

// Starts a session bus of its own (dbus-daemon --fork) and points the environment at it; the
// accessibility bus starts on it, and pasting into other programs counts as allowed only with
// that. The daemon's process id, to end it with; 0 when it did not start.
qint64 startSessionBus(QProcessEnvironment& environment);

// Ends a process the test started: asked first, then killed.
void stopProcess(QProcess& process);

// The frame of the window that has the keyboard (root coordinates), read in one go.
std::optional<QRect> activeWindowFrame();

// A window's place on the screen by the X server's word (client area, root coordinates).
std::optional<QRect> windowGeometry(qulonglong window);

// Whether the window manager has placed the window: it manages it (it has set the window's
// _NET_FRAME_EXTENTS) and has mapped it, which openbox does only once it has framed and placed it.
// It moves a window afterwards only when asked, so the place of a placed window stays until the
// program asks for another.
bool placedByWindowManager(qulonglong window);

// The first visible window whose whole name is `name`.
std::optional<qulonglong> visibleWindowNamed(const QString& name);

// Saves what the screen shows in `area` (root coordinates) as <build>/screenshots/<name>.png for
// a person to look at; the saved path, empty when nothing could be grabbed.
QString saveScreenArea(const QRect& area, const QString& name);

// One line of text on the screen and where it lies (root coordinates).
struct ScreenLine {
    QString text;
    QRect frame;
};

// The lines of text the screen shows in `area`, read by tesseract from a picture made `scale`
// times larger and black on white (small grey and orange text read far better); the picture goes
// to the screenshots as `name` (none when empty). `anyChannel`: ink is whatever departs from white
// in any channel (orange text, which has no blue), for white groups; else whatever is darker than
// light grey.
std::vector<ScreenLine> screenLines(const QRect& area, const QString& name, int scale = 2, bool anyChannel = true);
// What the screen shows in `area` (root coordinates), as a picture: quick to take, where reading
// it is slow, for what shows only a moment.
QImage screenPicture(const QRect& area);
// The lines of a picture of `area` taken earlier, read as screenLines() reads the screen.
std::vector<ScreenLine> pictureLines(const QImage& picture, const QRect& area, const QString& name, int scale = 2,
                                     bool anyChannel = true);
// The lines' texts, one per line.
QString joined(const std::vector<ScreenLine>& lines);
// The words the screen shows in `area` and where each lies, read as screenLines() reads lines:
// to find a control by the text it shows.
std::vector<ScreenLine> screenWords(const QRect& area, int scale = 2);

// For text that shows only a moment: runs `act` (when given), then photographs `area` as often as
// the screen can be grabbed while a second thread reads each picture not seen before, in the order
// they were taken (as pictureLines() reads them into `name`, with no colour counted as ink; with
// `lightOnDark` each picture is inverted first, for light text on a dark ground), until one reads
// `wanted` (runs of spaces and line ends counted as one space) or the timeout passes; once the wait
// is over, the pictures taken so far are still read. Whether `wanted` was read (never when `act`
// failed); the last text read that was not empty goes to `seen`. `read`, when given, reads each
// picture in place of pictureLines() (`name` and `lightOnDark` then unused): for text that reads
// only with a treatment of its own.
bool readWhilePhotographing(const QRect& area, const QString& wanted, const QString& name, bool lightOnDark,
                            QString* seen, const std::function<bool()>& act = {},
                            const std::function<QString(const QImage&)>& read = {});

// Whether two colours are the same within 4 in each channel (the screen's rounding).
bool nearColour(const QColor& a, const QColor& b);
// Whether `picture` holds a pixel of `colour`, as nearColour() tells.
bool pictureShows(const QImage& picture, const QColor& colour);

// A movie's length in seconds as ffprobe reads it (a fragmented movie reads while it is written);
// 0 when it cannot be read.
double movieSeconds(const QString& movie);

} // namespace vl::test
