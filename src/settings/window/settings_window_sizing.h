#pragma once

// SettingsWindowFiller makes the settings window fill the usable area of its screen (the screen's
// available geometry: without panels and docks) the first time it is shown for this user, records
// that in ShellPreferences::didFillSettingsWindow, and never fills it again. Each attempt is asked
// for once the window system shows the window: an X11 window manager takes a window in as it maps
// it (a busy one late), and a frame asked for before then may be lost while Qt takes it as
// granted. From then on it only keeps the window inside its screen: whenever the window is
// activated, moves to another screen, or the screens change, a window larger than its screen's
// usable area is shrunk and moved back into it, never below the window's minimum size.
//
// When asked to, it also publishes the screen's usable area through the accessibility interface,
// as the value of a static-text element named "settings.visibleFrame", for UI test tools. The
// value keeps the format those tools already parse: "minX,minY,width,height,menuBarScreenMaxY",
// with y growing upwards from the bottom of the screen that has the menu bar (the primary
// screen).
//
// Place it once in the settings window (it takes no space and draws nothing). Every delayed step
// goes through the scheduler and does nothing once the filler is gone. Main thread only.
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <optional>

namespace vl::foundation {
class ShellPreferences;
}
namespace vl::support {
class Scheduler;
}

namespace vl::settings {

class SettingsWindowFiller : public QWidget {
    Q_OBJECT

public:
    static constexpr int fillCheckDelayMs = 300;  // between a fill and its check
    static constexpr int mouseRetryDelayMs = 200; // while a mouse button is held
    static constexpr int reportDelayMs = 500;     // before the usable area is published
    static constexpr int maximumFillAttempts = 3;
    // Checks while the window system does not show the window yet, at most, before an attempt is
    // asked for all the same.
    static constexpr int maximumAnswerWaits = 100;

    // How the filler sees the desktop. Each member left empty uses Qt's view of it.
    struct Desktop {
        // The mouse buttons held now.
        std::function<Qt::MouseButtons()> mouseButtons;
        // The usable area of the window's screen (else the primary screen's); none without a
        // screen.
        std::function<std::optional<QRect>(const QWidget& window)> visibleFrame;
        // The whole area of the primary screen (the one with the menu bar); none without screens.
        std::function<std::optional<QRect>()> primaryScreenFrame;
        // Whether the window system shows the window, so that its frame is the window system's
        // answer: until an X11 window manager has taken the window in, its frame is only what Qt
        // asked for. Unset: the window's native window is exposed.
        std::function<bool(const QWidget& window)> showsWindow;
    };

    SettingsWindowFiller(foundation::ShellPreferences& preferences, bool fitsWindow, bool reportsVisibleFrame,
                         support::Scheduler& scheduler, QWidget* parent = nullptr, Desktop desktop = {});

    bool fitsWindow() const { return m_fitsWindow; }
    // Whether the window may be filled now; while it may not (the onboarding shows over it), it
    // keeps its own size and is only kept inside its screen. Unset: always.
    void setFillAllowed(std::function<bool()> allowed) { m_fillAllowed = std::move(allowed); }
    bool reportsVisibleFrame() const { return m_reportsVisibleFrame; }
    // The window whose frame is managed; null while the filler has no parent.
    QWidget* managedWindow() const;

    // The corrected frame of a window that is wider or taller than the usable area `visible`:
    // as large as fits (never below the minimum), moved inside; when the minimum is larger than
    // the usable area the left and top edges sit on the area's left and top edges. None when the
    // window fits (even partly off screen) or nothing would change. Qt's coordinates: y grows
    // downwards.
    static std::optional<QRect> fittedFrame(const QRect& frame, const QRect& visible, int minimumWidth,
                                            int minimumHeight);
    // The published text for a usable area and the primary screen's area, in Qt's coordinates.
    static QString visibleFrameText(const QRectF& visible, const QRectF& primaryScreen);
    // The text the accessibility element carries now; empty until the first publication.
    QString visibleFrameValue() const { return m_visibleFrameValue; }

    // The step every trigger runs: the first fill until it is recorded, afterwards the re-fit;
    // then the accessibility report.
    void refit();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void attachToWindow();
    void watchWindowHandle();
    void fill(int attempt, int waits = 0);
    void confirmFill(const QRect& usedVisibleFrame, int attempt);
    void shrinkToScreen();
    void reportVisibleFrame();
    void publishVisibleFrame();
    void schedule(int delayMs, std::function<void(SettingsWindowFiller&)> step);

    std::optional<QRect> visibleFrameOf(const QWidget& window) const;
    static QRect frameOf(const QWidget& window);
    static void setFrame(QWidget& window, const QRect& frame);

    foundation::ShellPreferences& m_preferences;
    const bool m_fitsWindow;
    std::function<bool()> m_fillAllowed;
    const bool m_reportsVisibleFrame;
    support::Scheduler& m_scheduler;
    Desktop m_desktop;
    QPointer<QWidget> m_window;
    QMetaObject::Connection m_screenChanged;
    QString m_visibleFrameValue;
};

} // namespace vl::settings
