#pragma once

// One computer of the sync end-to-end test: an X server of its own (Xvfb) with openbox, a home
// with its own configuration, data and cache folders, a private session bus with a throwaway
// gnome-keyring (unlocked), and the real `vellumet` started there. The test acts on it as a user
// does, with keys and typing through xdotool, and finds the program's controls and reads its
// texts through the accessibility bus of that session (AT-SPI over D-Bus), as a screen reader
// would.
#include "app/x11/accessible_tree.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace vl::test {

// Another program on a display that asks the X server for Super+Space again and again, as a
// client of its own: the server grants a key combination to one client at a time, so each time it
// is granted, the program that should hold it had let it go. Each grant is given back at once.
class HotKeyRival {
public:
    explicit HotKeyRival(const QString& display);
    ~HotKeyRival();
    HotKeyRival(const HotKeyRival&) = delete;
    HotKeyRival& operator=(const HotKeyRival&) = delete;

    // Stops asking; how many times the server granted Super+Space, or -1 when this client could
    // not ask at all (no display, no key for Space).
    int stop();
    // How many times it asked so far.
    int asked() const { return m_asked.load(); }

private:
    void run(QByteArray display);

    std::atomic<bool> m_running{true};
    std::atomic<int> m_asked{0};
    std::atomic<int> m_granted{0};
    std::atomic<bool> m_failed{false};
    std::thread m_thread;
};

class SyncComputer {
public:
    // One accessible object of the program.
    using Control = AccessibleTree::Control;

    explicit SyncComputer(QString name);
    ~SyncComputer();
    SyncComputer(const SyncComputer&) = delete;
    SyncComputer& operator=(const SyncComputer&) = delete;

    // The X server, openbox, the session bus and the keyring; empty when all run, else why not.
    QString startDesktop();
    // The program's settings (onboarding done, Quick Search and Snippets on), then the program
    // itself with accessibility on; empty once it said it is ready.
    QString startApplication();

    const QString& name() const { return m_name; }
    QString homePath(const QString& relative) const { return m_home.filePath(relative); }
    const QProcessEnvironment& environment() const { return m_environment; }
    qint64 applicationPid() const { return m_application.processId(); }

    // xdotool on this computer's display.
    std::optional<QString> xdotool(const QStringList& arguments) const;
    bool key(const QString& name) const;
    bool type(const QString& text) const;
    // Whether a window of the program is on screen and has the keyboard.
    bool programHasKeyboard() const;
    bool panelHasKeyboard() const;
    // Whether the panel's window is mapped (once the panel has shown; before that it is not).
    bool panelShows() const;
    // Where the keyboard is and whether the panel shows, for a failure's message.
    QString keyboardState() const;
    // The panel with the keyboard. A panel that shows without the keyboard is waited for, never
    // toggled closed; a hidden one gets Super+Space, once.
    bool openPanel() const;
    // Escape in the panel, which has the keyboard, and its window hidden: until then, opening it
    // again would find it still open and the keys that follow would reach the window under it.
    bool closePanel() const;
    // Whether the settings window shows.
    bool showsSettings() { return find(QStringLiteral("push button"), QStringLiteral("Back")).has_value(); }
    // What the clipboard of this display holds (xclip).
    QString clipboard() const;
    // The secret the keyring holds for the account, through secret-tool; none when it holds none.
    std::optional<QByteArray> keyringSecret(const QString& account) const;

    // The first showing control, breadth first over the program's windows, whose role and name
    // match (`role` may list roles split by "|"); the name test is exact unless `contains`.
    std::optional<Control> find(const QString& role, const QString& name, bool contains = false)
    {
        return m_tree.find(role, name, contains);
    }
    // Waits until find() answers.
    std::optional<Control> waitFor(const QString& role, const QString& name, bool contains = false, int timeoutMs = 20000)
    {
        return m_tree.waitFor(role, name, contains, timeoutMs);
    }
    // What shows: the names of its labels, and the roles and names of its buttons, tabs, list items
    // and text fields, for a failure's message.
    QStringList labels() { return m_tree.labels(); }
    // The control's first action (a button's press, a check box's toggle).
    bool press(const Control& control) { return m_tree.press(control); }
    bool focus(const Control& control) { return m_tree.focus(control); }
    // A click of the pointer at the control's centre.
    bool click(const Control& control);
    // Gives the control the keyboard, selects what it holds and types `text` in its place.
    bool typeInto(const Control& control, const QString& text);
    std::optional<QRect> extents(const Control& control) { return m_tree.extents(control); }
    std::optional<QString> text(const Control& control) { return m_tree.text(control); }
    std::optional<bool> has(const Control& control, AccessibleTree::State state) { return m_tree.has(control, state); }

    // What the program wrote to its error output so far.
    std::string errors();
    // Whether the program writes a line holding `line` to its error output within `timeoutMs`: a
    // line written after the work it tells of may come a moment after what the work left on disk.
    bool logged(const QString& line, int timeoutMs = 20000);

private:
    // What xwininfo says of the program's window that has the keyboard, when one on screen has.
    std::optional<QString> programWindowWithKeyboard() const;
    QString m_name;
    QTemporaryDir m_home;
    QProcessEnvironment m_environment;
    QProcess m_xserver;
    QProcess m_windowManager;
    QProcess m_keyring;
    QProcess m_application;
    qint64 m_busPid = 0;
    AccessibleTree m_tree{m_environment, QStringLiteral("sync-") + m_name};
    QByteArray m_errors;
    // The panel's window, once found (it is made the first time the panel shows, and kept).
    mutable std::optional<QString> m_panel;
};

} // namespace vl::test
