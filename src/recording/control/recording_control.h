#pragma once

// The recording control of one process, assembled on first use: the engine's recorder over a
// capture system, the controller, and the picker-phase windows. ScreenGrabs makes it when the user
// first asks to record.
#include "framework/menu_bar_status.h"
#include "framework/recording_key_display.h"
#include "recording/control/recording_click_rings.h"
#include "recording/control/recording_controller.h"

#include <QObject>
#include <QSet>
#include <QTimer>

#include <functional>
#include <memory>

namespace vl::platform {
class KeyboardLayoutTranslating;
class OverlayWindowSystem;
class ProcessActivities;
class RecordingCaptureSystem;
class UserDefaults;
} // namespace vl::platform

namespace vl::app {
struct CapabilityContext;
class NotchNoticePresenting;
}

namespace vl::recording {

class RecordingControls;
class RecordingOverlays;
class RecordingOverlayWindows;
class RecordingDrawingKeyRegistering;
class RecordingInputListening;
class RecordingWriterFactory;

struct RecordingControlEnvironment {
    std::shared_ptr<platform::RecordingCaptureSystem> capture;
    // The windows on screen that are fully transparent, which the picker does not offer; none
    // when not set.
    std::function<QSet<quint32>()> transparentWindows;
    std::shared_ptr<RecordingWriterFactory> writers;
    support::Scheduler* scheduler = nullptr;
    platform::UserDefaults* defaults = nullptr;
    std::function<RecordingPreferences()> preferences;
    std::function<void(const RecordingSwitches&)> saveSwitches;
    std::function<bool()> microphoneAvailable;
    std::function<void(const QString&)> warn;
    // Where "Getting ready…" shows while a slow screen read keeps the picker waiting; none shows
    // nothing.
    app::NotchNoticePresenting* notices = nullptr;
    std::function<void(const RecordingCapture&)> openReview;
    std::function<void(const RecordingCapture&)> storeCapture;
    // Puts each screen's still for the picker's backdrop into the image given (reusing its buffer
    // when it can; null when the screen cannot be read); none leaves the panels clear.
    std::function<void(const RecordingScreen&, QImage&)> grabStill;
    bool showsWindows = true;
    // The tray's status the take's part goes into (timer, Stop and Pause Recording); none shows none.
    app::CapabilityMenuBarStatus menuBar;
    // Makes the drawing panels overlays of the desktop (click-through, on every workspace, cut and
    // grabbing the pointer without a compositor); none keeps Qt's flags and the compositing probe.
    std::shared_ptr<platform::OverlayWindowSystem> overlayWindows;
    // What a take that saves its input track listens to (the desktop's clicks and key presses);
    // none listens to nothing.
    std::shared_ptr<RecordingInputListening> input;
    // Whether a password field has the keyboard now: the input track keeps no shortcut then.
    std::function<bool()> secureInput;
    // Names the keys of the input track's shortcuts; none leaves shortcuts out.
    std::shared_ptr<platform::KeyboardLayoutTranslating> keyboardLayout;
    // Keeps the computer from sleeping and the screen saver away while a take records; none holds
    // nothing.
    std::shared_ptr<platform::ProcessActivities> activities;
    // The desktop's pointer presses, and the capture's ring at a press, for a take that highlights
    // clicks; without either no ring is drawn.
    RecordingClickRings::MakeMonitor makePointerMonitor;
    RecordingClickRings::ShowClick showClick;
    // A hold on the program's key display, asked for when a take first shows shortcuts; none (or
    // a maker that gives none) shows no shortcuts.
    std::function<std::unique_ptr<app::RecordingKeyDisplay>()> keyDisplay;
};

class RecordingControl final : public QObject {
    Q_OBJECT
public:
    explicit RecordingControl(RecordingControlEnvironment environment, QObject* parent = nullptr);
    ~RecordingControl() override;

    RecordingController& controller() const { return *m_controller; }
    RecordingOverlayWindows& overlays() const { return *m_overlays; }
    RecordingControls& controls() const { return *m_controls; }

    // With each capability context of ScreenGrabs: the recording shortcuts' bindings and coordinator.
    void refreshBindings(const app::CapabilityContext& context);
    // Recording was switched off: the recording shortcuts and the tray part go.
    void disable();
    // The drawing of the take now; none while no take is under way.
    RecordingOverlays* drawing() const { return m_drawing.get(); }
    const RecordingClickRings& clickRings() const { return *m_clickRings; }
    // Whether the take holds the key display now.
    bool holdsKeyDisplay() const { return m_holdsKeyDisplay; }
    // The program's own windows the recorder keeps in the movie now.
    const QSet<quint32>& includedWindows() const { return m_includedWindows; }
    // Before a take starts over: the drawing and the shortcuts shown go; whether something was on
    // screen (the controller lets the screen settle then).
    bool clearForRestart();
    // A take of one window follows it: when it moved, the key display is held against its new
    // frame, and drawing and keys go to the display that holds most of it. Every 50 ms while such
    // a take is under way.
    void followWindow();
    static constexpr int followIntervalMs = 50;

private:
    std::shared_ptr<RecordingOverlayWindows> m_overlays;
    std::unique_ptr<RecordingController> m_controller;
    std::unique_ptr<RecordingControls> m_controls;
    std::unique_ptr<RecordingDrawingKeyRegistering> m_drawingKeys;
    std::unique_ptr<RecordingOverlays> m_drawing;
    std::unique_ptr<RecordingClickRings> m_clickRings;
    RecordingControlEnvironment m_env;

    void followPhase(const RecordingPhase& phase);
    // Holds the key display on the take's screens, against its window or area.
    void holdKeyDisplay();
    void releaseKeyDisplay();
    // Hands the recorder the drawing's and the key display's panels to keep in the video, and
    // takes back those gone.
    void syncIncludedWindows();

    std::unique_ptr<app::RecordingKeyDisplay> m_keyDisplay;
    // The take's displays and the window or area it records (y-up), and the window it follows.
    QSet<quint32> m_recordedDisplays;
    std::optional<QRectF> m_anchor;
    std::optional<quint32> m_followedWindow;
    QTimer m_follow;
    bool m_holdsKeyDisplay = false;
    QSet<quint32> m_drawingWindows;
    QSet<quint32> m_keyWindows;
    QSet<quint32> m_includedWindows;
};

} // namespace vl::recording
