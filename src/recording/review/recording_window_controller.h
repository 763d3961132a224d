#pragma once
// The review window and its controller. RecordingWindow is the top-level "Edit Recording" window
// (960 × 400 at least; its close button asks the controller; until Tab no control but the player
// takes the keyboard). RecordingWindowController shows one review at a time in it: show requests
// run strictly in arrival order, a new take ends the review on screen first (saved without its
// edits), the window steps aside for a new recording, the close button is a request the review may
// refuse, and when a review ends the keyboard goes back to the application that was in front. Its
// key monitor decides every key-down of the window and then performs it. Main thread only.
#include "foundation/file_manager.h"
#include "foundation/front_app_handoff.h"
#include "foundation/trash_service.h"
#include "recording/review/recording_agent_document.h"
#include "recording/review/recording_edit_export.h"
#include "recording/review/recording_repository.h"
#include "recording/review/recording_review_input.h"
#include "recording/review/recording_review_key_command.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QPointer>
#include <QWidget>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QScreen;
class QWindow;

namespace vl::platform {
class Pasteboard;
}

namespace vl::recording {

class RecordingReviewModel;
class RecordingReviewPlayback;
class RecordingWindowView;
struct RecordingReviewOutcome;

class RecordingWindow final : public QWidget {
    Q_OBJECT
public:
    RecordingWindow();
    ~RecordingWindow() override;

    // When set, the close button calls it and the window stays.
    std::function<void()> onClose;
    bool barTakesKeyboard() const { return m_barTakesKeyboard; }
    void setBarTakesKeyboard(bool value) { m_barTakesKeyboard = value; }
    bool takesKeyFocus() const { return m_takesKeyFocus; }
    void setTakesKeyFocus(bool value);
    // Puts new content in (the old one is deleted later); the bar gives up the keyboard.
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }
    // Keyboard focus on the window itself, where no control holds it.
    void focusItself();
    // Places the window so that its whole frame, the window manager's title bar and borders with
    // it, is `frame`. Qt places a window by its inside, and the decorations are known only once
    // the window manager has framed it: until then the inside takes the frame, and the first
    // framing moves it in.
    void placeFrame(const QRect& frame);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void vetoFocus(QWidget* now);
    QMargins decorations() const;
    void fitPlacedFrame();

    QPointer<QWidget> m_content;
    // The frame asked for by placeFrame until the window manager's decorations are taken off it.
    std::optional<QRect> m_placedFrame;
    // The native window watched for its first exposure, when the decorations are known.
    QPointer<QWindow> m_watchedHandle;
    bool m_barTakesKeyboard = false;
    bool m_takesKeyFocus = false;
    QMetaObject::Connection m_focusWatch;
};

struct RecordingWindowControllerServices {
    std::shared_ptr<RecordingRepositoryMemory> repositories;
    foundation::FileManager* fileManager = nullptr;
    platform::Pasteboard* pasteboard = nullptr;
    std::function<void()> keepOutOfClipboardHistory;
    // The screen the window goes on; none keeps the frame it has.
    std::function<QScreen*()> screen;
    bool ordersWindowIn = true;
    std::function<std::unique_ptr<RecordingReviewPlayback>()> makePlayback;
    foundation::FrontAppHandoff front = foundation::FrontAppHandoff::inert();
    RecordingEditExport exporter;
    std::optional<foundation::AppTrash> trash;
    RecordingAgentDocument agentDocument = RecordingAgentDocument::inert();
    std::function<QDateTime()> now;
};

class RecordingWindowController final : public QObject {
    Q_OBJECT
public:
    explicit RecordingWindowController(RecordingWindowControllerServices services, QObject* parent = nullptr);
    ~RecordingWindowController() override;

    // The screen under the pointer (the primary one when none holds it).
    static QScreen* screenUnderPointer();
    // The window's frame on a screen's available area: the area less 16 on every side, centred,
    // never under 960 × 400 unless the area itself is smaller.
    static QRect windowFrame(const QRect& available);

    // Queues a review; requests run one after another in arrival order.
    void queueShow(RecordingReviewInput input, RecordingReviewMode mode, RecordingCaptureContext context = {},
                   std::optional<QFuture<RecordingCaptureContext>> contextRead = std::nullopt);
    // Whether a queued or running request is left.
    bool hasPendingShows() const { return m_turnRunning; }
    // Reviews one recording (used by the queue).
    QCoro::Task<> show(RecordingReviewInput input, RecordingReviewMode mode, RecordingCaptureContext context,
                       std::optional<QFuture<RecordingCaptureContext>> contextRead);
    // Before a new recording starts: hides the window now and ends the review in a task of its own.
    void makeWay();
    // A recording that the review made way for ended without a review of its own: the keyboard
    // goes back to the application that was in front before the review, when the review had it
    // as it stepped aside, no review shows now and the program is still in front.
    void handBackOwedFront();
    // The close button and Escape.
    QCoro::Task<> requestClose();
    // Ends the review on screen, if any.
    QCoro::Task<> endReview();
    // Ends the review on screen at once, without waiting (quitting): saveUnshown.
    void saveShownNow();

    RecordingWindow& window() { return m_window; }
    RecordingReviewModel* model() const { return m_model.get(); }
    RecordingReviewPlayback* playback() const { return m_playback.get(); }
    RecordingWindowView* view() const;

    std::function<void(const RecordingReviewOutcome&)> onFinish;
    std::function<void(const RecordingReviewInput&)> onSavedUnshown;
    bool isAccepting = true;
    bool isMakingWay() const { return m_isMakingWay; }
    bool owesFront = false;
    std::optional<platform::ProcessId> previousApp;
    // The ended review's agent request, while onFinish runs.
    const std::optional<RecordingAgentRequest>& finishingRequest() const { return m_finishingRequest; }
    bool hasKeyMonitor() const { return m_keyMonitor; }

    // What the monitor reads for a key event of the window.
    RecordingReviewKeyInput keyInput(const QKeyEvent& event, QObject* target) const;
    // Performs a decided command; whether the key is consumed.
    bool perform(const RecordingReviewKeyDecision& decision, bool isRepeat);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<> runTurns();
    void attach(std::unique_ptr<RecordingReviewModel> model);
    void present();
    // Unminimised, shown, raised and activated (when the window is ordered in at all).
    void bringWindowForward();
    void reviewFinished(RecordingReviewModel* model, const RecordingReviewOutcome& outcome);
    void dismiss();
    void hideWindow();
    void installKeyMonitor();
    void removeKeyMonitor();
    std::unique_ptr<RecordingReviewModel> makeModel(const RecordingReviewInput& input, RecordingReviewMode mode,
                                                    const RecordingCaptureContext& context,
                                                    std::optional<QFuture<RecordingCaptureContext>> contextRead);

    RecordingWindowControllerServices m_services;
    RecordingWindow m_window;
    std::unique_ptr<RecordingReviewModel> m_model;
    std::unique_ptr<RecordingReviewPlayback> m_playback;
    std::optional<RecordingAgentRequest> m_finishingRequest;
    bool m_isTakingTurns = false;
    bool m_isMakingWay = false;
    bool m_keyMonitor = false;
    bool m_composing = false;
    struct ShowRequest {
        RecordingReviewInput input;
        RecordingReviewMode mode;
        RecordingCaptureContext context;
        std::optional<QFuture<RecordingCaptureContext>> contextRead;
    };
    std::deque<ShowRequest> m_turns;
    bool m_turnRunning = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace vl::recording
