#pragma once

// The fixture of the end-to-end tests of the real executable: an X server with openbox managing
// its windows, a home of the test's own, the executable started there as a user's session would
// start it, and another program's text-field window to paste or type into.
#include "app/x11/desktop_tools.h"
#include "app/x11/keyboard_hand.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QProcess>
#include <QRect>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

class QWidget;

namespace vl::platform {
class UserDefaults;
}

namespace vl::test {

class DesktopTest : public ::testing::Test {
protected:
    // Skips without an X server (fails when the X11 tests must run); then a home of its own,
    // xdotool at hand, openbox managing windows, the program's environment in `environment`, and
    // whatever prepare() adds.
    void SetUp() override;
    // Ends the program, the text-field window and the window manager, then the session bus.
    void TearDown() override;

    // What a test sets up on top of the desktop: settings, files, other programs.
    virtual void prepare() {}

    // A session bus of the test's own in `environment`, on which the accessibility bus starts:
    // pasting and typing into other programs count as allowed only with it.
    void startBus();
    // That bus with the desktop-wide accessibility switch (`org.a11y.Status.IsEnabled`) on, as the
    // coach's set-up turns it on: Qt programs publish their trees only when it is on as they
    // start, Chromium only while it is on.
    void startBusWithAccessibility();
    // Runs dbus-send in `environment` with --print-reply and the arguments; its reply. A failure
    // fails the test with what dbus-send said, and gives none.
    std::optional<QString> busSend(const QStringList& arguments);
    // A PulseAudio server of the test's own with a null sink, reached through PULSE_SERVER in
    // `environment`; with `microphoneFifo`, also a pipe source "mic" reading that FIFO (the server
    // makes it), set as the default source.
    void startSoundServer(const QString& microphoneFifo = {});
    // A PulseAudio server as a desktop with a microphone has it: a null sink "speakers" as the
    // default sink and a mono null sink "micsink" whose monitor, remapped as the source "mic", is
    // the default source. What is played into "micsink" is what the microphone hears.
    void startSoundServerWithMicrophone();
    // pactl against that server: its output, or nothing when it failed.
    std::optional<QByteArray> pactl(const QStringList& arguments);
    // Follows that server's events from now on (`pactl subscribe`), once it is listening. A short
    // sound can start and end between two looks at `pactl list`, more so on a loaded machine;
    // its events stay in this record.
    void followSoundEvents();
    // Waits until the server has told of an event whose line holds `what` (for example
    // "'new' on sink-input") since followSoundEvents.
    bool soundEvent(const QString& what, int timeoutMs = kTimeoutMs);

    // The program's settings: the onboarding done (so that no window of the program takes the
    // keyboard at start), the capabilities on when any are given, then what `more` sets.
    void writeSettings(const QStringList& capabilities,
                       const std::function<void(platform::UserDefaults&)>& more = {});

    // Starts the program in `environment` and waits until it has said it is ready.
    void startApplication();

    // Starts the text-field window titled `title` (with `options` after the title) in
    // `targetEnvironment` (by default this process's own) and waits until it shows and has the
    // keyboard.
    void startTarget(const QString& title, const QProcessEnvironment& targetEnvironment = {},
                     const QStringList& options = {});
    // Everything the text-field window printed so far.
    QString targetText();
    // Waits until the text-field window has printed `text`.
    bool targetPrinted(const QString& text);
    bool targetHasKeyboard();

    // Shows a window of the test's own and waits until it is active and has the keyboard by the
    // window manager's word.
    void showInFront(QWidget& window);

    // Whether a window of the program, any of them, has the keyboard by the window manager's word.
    bool panelHasKeyboard();
    // Whether the panel's own window has the keyboard (keyWindowOf), not another of the program's.
    bool panelItselfHasKeyboard();
    // Whether the panel's window is mapped; not before the panel first showed.
    bool panelShows();
    // Whether a window of the program is mapped.
    bool applicationShowsAWindow();
    // Presses the hot key (xdotool's key names) once the panel is seen hidden, and waits until the
    // panel's own window has the keyboard. False, with a failure that tells what the desktop
    // showed, when the panel never hid.
    bool openPanel(const QString& hotKey = QStringLiteral("super+space"));
    // Ctrl+, in the panel opens the settings window: pressed by the hand once a window of the
    // program (the panel) has the keyboard. The window fills the screen (less the window manager's
    // frame) a moment after it first takes the keyboard, which a loaded machine makes late: the
    // window and its place once it does; none, with a failure that tells what the desktop showed,
    // when it never does.
    std::optional<std::pair<qulonglong, QRect>> openSettingsFromThePanel();
    // The sidebar entry of the settings window (its place `window`) that a search for `word`, typed
    // into its field, leaves to click. The left column holds the window's menu bar (when it shows
    // one), the search field and the list below it. The field reads the whole query once the
    // program has taken every key: a loaded program takes them late, and an entry read in a list
    // that a later key still narrows moves up from under the click. So the entry is the lowest line
    // that reads `word` once the field and it both do, read twice in the same place (a click on the
    // field would leave the window on the page it was on). The lines last read go to `lines`, the
    // pictures read are named `picture`; none when the search never settles.
    std::optional<ScreenLine> searchedSidebarEntry(const QRect& window, const QString& word, const QString& picture,
                                                   std::vector<ScreenLine>& lines);
    // Opens the panel with Super+Space and goes to its tab `number` with Ctrl+number.
    void openTab(int number);

    bool key(const QString& name);
    // A shortcut (xdotool's key names, such as "ctrl+comma") tapped by a user's hand: the X
    // server's own keyboard device, not xdotool's XTest one, whose run a loaded machine can hold up
    // between a press and its release.
    bool tap(const QString& chord);
    // Text typed by that hand, key by key (KeyboardHand::type).
    bool typeByHand(const QString& text);
    // What the desktop shows, for a failure's message: the active window, the one with the X input
    // focus, the program's mapped windows (names and places) and the program's log.
    std::string desktopDescription();
    bool type(const QString& text, int delayMs = 40);

    // What the program wrote to its error output since it was last read, for a failure's message.
    std::string errors();
    // Everything the program has written to its log (its error output) so far, with what
    // `errors()` took; `logged` waits until a line of it holds `line`.
    QString log();
    bool logged(const QString& line, int timeoutMs = kTimeoutMs);
    // What follows `key` on the log's last line that holds it, to the line's end; none while no
    // line holds it.
    std::optional<QString> lastLogged(const QString& key);
    // The program's secure-input state as its log last said it (on while a password field has
    // the keyboard); none while it has said none.
    std::optional<bool> loggedSecureInput();
    // The profile's recordings folder, and its take folders by name.
    QString captures() const;
    QStringList takes() const;
    // A take of a one-second generated movie, as the recorder leaves it, in the take folder `name`,
    // started at `startedAt`.
    void makeOneSecondTake(const QString& name, const QDateTime& startedAt);
    // Super+Shift+5, then Return in the picker: a take of the whole screen with the microphone and
    // the computer's sound. Its folder once it exists, empty when a step failed.
    QString startWholeScreenTake();
    // A take's review ("Edit Recording") shows and has the keyboard.
    bool reviewInFront();
    // The review, once in front, saves the take as it is (Return) and goes.
    bool saveTheReviewAsItIs();

    QTemporaryDir home;
    QProcessEnvironment environment;
    QProcess windowManager;
    QProcess application;
    QProcess target;
    QProcess sound;
    QProcess soundEvents;
    QString targetOutput;
    qint64 busPid = 0;

private:
    // What the program wrote to its error output and nobody took yet, also what still waits in
    // the pipe.
    QByteArray takeErrorOutput();
    // The hand, made on first use; none (with a failure) when the server's keyboard is out of reach.
    KeyboardHand* hand();

    QString m_log;
    std::unique_ptr<KeyboardHand> m_hand;
    // The panel's window, once seen.
    std::optional<qulonglong> m_panel;
};

} // namespace vl::test
