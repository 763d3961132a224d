#pragma once

// The picker-phase windows: one picker panel per screen (the bar on the pointer's screen), the
// countdown panels, the area highlight, the Escape watch and the warnings. Panels are frameless,
// stay on top, bypass the window manager and carry the "screencast…" window identifiers that keep
// them out of the recording. The picker alone takes the keyboard: Return and Enter confirm, Esc
// cancels. Main thread only.
#include "recording/control/recording_control_seams.h"
#include "recording/control/views/recording_countdown_view.h"
#include "recording/control/views/recording_picker_bar.h"
#include "recording/control/views/recording_picker_view.h"

#include "framework/notices/notch_notice_presenting.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <vector>

namespace vl::recording {

class RecordingOverlayWindows final : public QObject, public RecordingOverlayPresenting {
    Q_OBJECT
public:
    struct Options {
        // Puts each screen's still (under the picker's dimming) into the image given, reusing its
        // buffer when it holds the size; a null image leaves the panel clear.
        std::function<void(const RecordingScreen&, QImage&)> grabStill;
        // Warnings.
        std::function<void(const QString&)> warn;
        // The part of a screen (y-up) that the desktop's own panels leave free; none: the whole
        // screen. The picker bar sits 28 points above its bottom.
        std::function<QRectF(const RecordingScreen&)> visibleFrame;
        // False in tests that grab the widgets without mapping windows.
        bool showsWindows = true;
        // Where "Getting ready…" shows while the screens are read; none shows nothing.
        app::NotchNoticePresenting* notices = nullptr;
    };

    explicit RecordingOverlayWindows(Options options, QObject* parent = nullptr);
    ~RecordingOverlayWindows() override;

    void showPicker(RecordingPickerModel* picker, std::function<void()> confirm, std::function<void()> cancel) override;
    void hidePicker() override;
    void showCountdown(int seconds, const QList<QRectF>& frames, std::function<void()> cancel) override;
    void hideCountdown() override;
    void showAreaHighlight(const RecordingPickedArea& area) override;
    void hideAreaHighlight() override;
    void watchEscape(std::function<void()> handler) override { m_escape = std::move(handler); }
    void stopWatchingEscape() override { m_escape = nullptr; }
    void showGettingReady() override;
    void hideGettingReady() override;
    void showWarning(const QString& message) override;

    const std::vector<QPointer<RecordingPickerView>>& pickerPanels() const { return m_pickerPanels; }
    RecordingPickerBar* pickerBar() const { return m_bar; }
    const std::vector<QPointer<QWidget>>& countdownPanels() const { return m_countdownPanels; }
    RecordingCountdownState& countdownState() { return m_countdown; }
    // How long hidden picker panels are kept for the next picker.
    static constexpr int spareLifeMs = 120000;
    const std::vector<QPointer<RecordingPickerView>>& sparePickerPanels() const { return m_sparePanels; }
    void dropSparePanels();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QRect topLeftFrame(const QRectF& yUp) const;
    void placeBar();

    Options m_options;
    RecordingScreenLayout m_layout;
    std::vector<QPointer<RecordingPickerView>> m_pickerPanels;
    // Panels of the last picker, hidden, kept for the next one for a while: a new screen-sized
    // window would bring a new backing store and still, both faulted in page by page.
    std::vector<QPointer<RecordingPickerView>> m_sparePanels;
    QTimer m_dropSpares;
    QPointer<RecordingPickerBar> m_bar;
    // From the bottom of the bar's screen to the bottom of the bar.
    double m_barInset = 28;
    QPointer<RecordingPickerModel> m_picker;
    std::function<void()> m_confirm;
    std::function<void()> m_cancelPicker;
    std::function<void()> m_escape;
    RecordingCountdownState m_countdown;
    std::vector<QPointer<QWidget>> m_countdownPanels;
    std::vector<QPointer<QWidget>> m_highlightPanels;
    // The "Getting ready…" notice while it may be on screen.
    std::optional<qint64> m_gettingReadyNotice;
};

} // namespace vl::recording
