#pragma once

// The application's local key monitor over Qt: one event filter on the application object sees
// every key event of every window first. Qt keys are turned into the stored form at this edge
// (Command = Super, Control = Ctrl, Option = Alt; Caps Lock from the X server's lock bit). Key
// codes come from the key's X11 symbol where there is one, else from the US key positions.
//
// While a handler swallows key-downs, shortcut-override events are claimed too, so that no menu
// or window shortcut fires in place of the recording. On X11 the window with the keyboard grabs
// it while any monitor is installed, so that combinations the window manager or another program
// grabbed reach the recorder too.
#include "shortcuts/local_key_event_monitoring.h"

#include <QObject>
#include <QPointer>
#include <QWindow>

#include <map>

class QKeyEvent;

namespace vl::shortcuts {

class QtLocalKeyEventMonitor final : public QObject, public LocalKeyEventMonitoring {
    Q_OBJECT

public:
    explicit QtLocalKeyEventMonitor(QObject* parent = nullptr);
    ~QtLocalKeyEventMonitor() override;

    std::optional<Token> addMonitor(Handler handler) override;
    void removeMonitor(Token token) override;

    // The recorder's view of a Qt key press or release; none for a release of an ordinary key and
    // for keys without a virtual key code.
    static std::optional<RecorderKeyEvent> translate(const QKeyEvent& event);
    // The macOS virtual key code of a Qt key (shifted symbols count as their unshifted key).
    static std::optional<quint16> virtualKeyCode(int qtKey);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool dispatch(const RecorderKeyEvent& event);
    void grabKeyboard();
    void releaseKeyboard();

    std::map<Token, Handler> m_handlers;
    Token m_nextToken = 1;
    bool m_installed = false;
    QPointer<QWindow> m_grabbed;
};

} // namespace vl::shortcuts
