#pragma once

// A desktop for the shortcut coach's probe programs, as the coach meets other applications: on
// the X server of DISPLAY (xvfb-run's), a session bus of its own on which the accessibility bus
// starts with its switch (`org.a11y.Status.IsEnabled`) on, openbox managing windows, and one probe
// window (Qt's tests/helpers/menu_window.cpp or GTK's gtk_menu_window.py) whose File menu holds
// "New Window" (Ctrl+N) and "Recent". This process's own session bus becomes that bus, so the
// AT-SPI backend must not have been used before start().
//
// Used by the probe tests and the coach's benchmark; blocking calls, no event loop needed.
#include <QHash>
#include <QPoint>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace vl::test {

class MenuProbeDesktop {
public:
    enum class Toolkit { qt, gtk };

    MenuProbeDesktop() = default;
    ~MenuProbeDesktop();
    MenuProbeDesktop(const MenuProbeDesktop&) = delete;
    MenuProbeDesktop& operator=(const MenuProbeDesktop&) = delete;

    // Why this machine cannot run it (no display, a missing program); empty when it can.
    static QString unavailable(Toolkit toolkit);

    // The bus with accessibility on, then openbox; false with `failure()` set when one does not
    // come up.
    bool start();
    // Starts the probe titled `title` (ending the one before) and waits until its window shows.
    bool startProbe(Toolkit toolkit, const QString& title);
    void stopProbe();
    // Clicks File and waits until the probe says where the items are.
    bool openMenu();
    // Escape: the open menu closes.
    bool closeMenu();
    // Moves the pointer onto the item (the menu highlights it) and returns its centre.
    std::optional<QPoint> pointAt(const QString& item);
    qint64 probePid() const;
    // What went wrong last, with what the probe printed.
    QString failure() const { return m_failure; }

private:
    bool waitForLine(const QString& prefix, int timeoutMs, QString* line = nullptr);
    bool xdotool(const QStringList& arguments);

    QTemporaryDir m_folder;
    qint64 m_busPid = 0;
    QProcess m_windowManager;
    QProcess m_probe;
    QString m_output;
    qsizetype m_searchFrom = 0;
    QPoint m_fileTitle;
    QHash<QString, QPoint> m_items;
    QString m_failure;
};

} // namespace vl::test
