#include "recording/review/recording_window_controller.h"

#include "framework/own_window_key_claims.h"
#include "recording/edit/recording_review_outcome.h"
#include "recording/review/recording_review_model.h"
#include "recording/review/recording_review_playback.h"
#include "recording/review/recording_window_view.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoro/QCoroFuture>
#include <QCursor>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <cmath>
#include <utility>

namespace vl::recording {

namespace {

const QSize reviewWindowMinimum(960, 400);

bool isInside(const QWidget* widget, const QWidget* ancestor)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (w == ancestor)
            return true;
    }
    return false;
}

} // namespace

// ---- window ----------------------------------------------------------------------------------

RecordingWindow::RecordingWindow() : QWidget(nullptr, Qt::Window)
{
    setWindowTitle(QStringLiteral("Edit Recording"));
    setObjectName(QStringLiteral("screencast.review.window"));
    setAccessibleName(QStringLiteral("Edit Recording"));
    setMinimumSize(reviewWindowMinimum);
    resize(reviewWindowMinimum);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setTakesKeyFocus(false);
    // Until Tab, a control that takes the focus gives it back to the window, so every key reaches
    // the key monitor.
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { vetoFocus(now); });
}

RecordingWindow::~RecordingWindow()
{
    // QWidget's own destructor hands the focus on, which tells this watch, when this window's
    // members are gone already; QObject would only take the watch away after that.
    disconnect(m_focusWatch);
}

void RecordingWindow::setTakesKeyFocus(bool value)
{
    m_takesKeyFocus = value;
    setWindowFlag(Qt::WindowDoesNotAcceptFocus, !value);
}

void RecordingWindow::setContent(QWidget* content)
{
    if (m_content) {
        m_content->hide();
        m_content->setParent(nullptr);
        m_content->deleteLater();
    }
    m_content = content;
    m_barTakesKeyboard = false;
    if (content)
        layout()->addWidget(content);
}

void RecordingWindow::focusItself()
{
    QWidget::setFocus(Qt::OtherFocusReason);
}

void RecordingWindow::vetoFocus(QWidget* now)
{
    if (m_barTakesKeyboard || !now || !m_content || !isInside(now, m_content))
        return;
    for (const QWidget* w = now; w && w != m_content; w = w->parentWidget()) {
        if (w->objectName() == QLatin1String("screencast.review.player"))
            return;
    }
    focusItself();
}

QMargins RecordingWindow::decorations() const
{
    // Asked of the native window: the widget's own frame geometry learns of the decorations only at
    // the window's next move or resize, and a window manager that frames a window where it asked to
    // be sends neither.
    const QWindow* handle = windowHandle();
    return handle ? handle->frameMargins() : QMargins();
}

void RecordingWindow::placeFrame(const QRect& frame)
{
    m_placedFrame = frame;
    const QRect inside = frame.marginsRemoved(decorations());
    // A small screen: the inside may be smaller than the window's minimum.
    setMinimumSize(minimumSize().boundedTo(inside.size()));
    setGeometry(inside);
    fitPlacedFrame();
}

void RecordingWindow::fitPlacedFrame()
{
    if (!m_placedFrame || !isVisible())
        return;
    const QMargins margins = decorations();
    if (margins.isNull())
        return; // not framed yet
    const QRect inside = std::exchange(m_placedFrame, std::nullopt)->marginsRemoved(margins);
    if (geometry() == inside)
        return;
    setMinimumSize(minimumSize().boundedTo(inside.size()));
    setGeometry(inside);
}

bool RecordingWindow::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    switch (event->type()) {
    case QEvent::Show:
        // The window manager has framed the window by the time it shows it: the first exposure.
        if (QWindow* handle = windowHandle(); handle && handle != m_watchedHandle) {
            handle->installEventFilter(this);
            m_watchedHandle = handle;
        }
        fitPlacedFrame();
        break;
    case QEvent::Move:
    case QEvent::Resize:
        fitPlacedFrame();
        break;
    default:
        break;
    }
    return handled;
}

bool RecordingWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_watchedHandle && event->type() == QEvent::Expose)
        fitPlacedFrame();
    return QWidget::eventFilter(watched, event);
}

void RecordingWindow::closeEvent(QCloseEvent* event)
{
    if (onClose) {
        event->ignore();
        onClose();
        return;
    }
    QWidget::closeEvent(event);
}

// ---- controller ------------------------------------------------------------------------------

RecordingWindowController::RecordingWindowController(RecordingWindowControllerServices services, QObject* parent)
    : QObject(parent), m_services(std::move(services))
{
    if (!m_services.screen)
        m_services.screen = &RecordingWindowController::screenUnderPointer;
    m_window.setTakesKeyFocus(m_services.ordersWindowIn);
    std::weak_ptr<bool> alive = m_alive;
    m_window.onClose = [this, alive] {
        if (!alive.expired())
            requestClose();
    };
}

RecordingWindowController::~RecordingWindowController()
{
    *m_alive = false;
    removeKeyMonitor();
    m_window.setContent(nullptr);
    m_model.reset();
    m_playback.reset();
}

QScreen* RecordingWindowController::screenUnderPointer()
{
    const QPoint pointer = QCursor::pos();
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen->geometry().contains(pointer))
            return screen;
    }
    return QGuiApplication::primaryScreen();
}

QRect RecordingWindowController::windowFrame(const QRect& available)
{
    const QRectF v(available);
    const QRectF inset = v.adjusted(16, 16, -16, -16);
    const double width = std::max(inset.width(), std::min(v.width(), double(reviewWindowMinimum.width())));
    const double height = std::max(inset.height(), std::min(v.height(), double(reviewWindowMinimum.height())));
    const double x = std::round(v.center().x() - width / 2);
    const double y = std::round(v.center().y() - height / 2);
    return QRect(int(x), int(y), int(width), int(height));
}

RecordingWindowView* RecordingWindowController::view() const
{
    return qobject_cast<RecordingWindowView*>(m_window.content());
}

void RecordingWindowController::queueShow(RecordingReviewInput input, RecordingReviewMode mode, RecordingCaptureContext context,
                                          std::optional<QFuture<RecordingCaptureContext>> contextRead)
{
    m_turns.push_back({std::move(input), mode, std::move(context), std::move(contextRead)});
    if (!m_turnRunning)
        runTurns();
}

QCoro::Task<> RecordingWindowController::runTurns()
{
    QPointer<RecordingWindowController> self(this);
    m_turnRunning = true;
    while (self && !m_turns.empty()) {
        ShowRequest request = std::move(m_turns.front());
        m_turns.pop_front();
        co_await show(std::move(request.input), request.mode, std::move(request.context), std::move(request.contextRead));
    }
    if (self)
        m_turnRunning = false;
}

std::unique_ptr<RecordingReviewModel> RecordingWindowController::makeModel(const RecordingReviewInput& input, RecordingReviewMode mode,
                                                                           const RecordingCaptureContext& context,
                                                                           std::optional<QFuture<RecordingCaptureContext>> contextRead)
{
    RecordingReviewModelServices services;
    services.mode = mode;
    services.context = context;
    services.repositories = m_services.repositories;
    services.fileManager = m_services.fileManager;
    services.pasteboard = m_services.pasteboard;
    services.keepOutOfClipboardHistory = m_services.keepOutOfClipboardHistory;
    services.now = m_services.now;
    services.exporter = m_services.exporter;
    services.trash = m_services.trash;
    services.agentDocument = m_services.agentDocument;
    services.contextRead = std::move(contextRead);
    return std::make_unique<RecordingReviewModel>(input, std::move(services));
}

QCoro::Task<> RecordingWindowController::show(RecordingReviewInput input, RecordingReviewMode mode, RecordingCaptureContext context,
                                              std::optional<QFuture<RecordingCaptureContext>> contextRead)
{
    QPointer<RecordingWindowController> self(this);
    m_isTakingTurns = true;
    while (m_model) {
        QPointer<RecordingReviewModel> shown(m_model.get());
        // A review still at work (saving its edits) ends first, which can take a while: its window
        // says that the recording asked for comes next, in front where it is seen.
        if (shown->isWorking() && !m_isMakingWay) {
            shown->setAnotherWaiting(true);
            bringWindowForward();
        }
        co_await shown->close();
        if (!self)
            co_return;
        if (shown && m_model.get() == shown.data()) {
            m_model.release()->deleteLater();
            hideWindow();
            m_isMakingWay = false;
        }
    }
    m_isTakingTurns = false;
    std::unique_ptr<RecordingReviewModel> model = makeModel(input, mode, context, contextRead);
    if (isAccepting) {
        attach(std::move(model));
        co_return;
    }
    // Reviewed without a window: the context first, then saved as it stands.
    QPointer<RecordingReviewModel> held(model.get());
    if (contextRead) {
        const RecordingCaptureContext read = co_await *contextRead;
        if (!self || !held)
            co_return;
        held->applyContext(read);
    }
    held->saveUnshown();
    if (onSavedUnshown)
        onSavedUnshown(input);
}

void RecordingWindowController::attach(std::unique_ptr<RecordingReviewModel> model)
{
    QPointer<RecordingWindowController> self(this);
    QPointer<RecordingReviewModel> held(model.get());
    model->onFinish = [self, held](const RecordingReviewOutcome& outcome) {
        if (self && held)
            self->reviewFinished(held.data(), outcome);
    };
    m_model = std::move(model);
    installKeyMonitor();
    present();
}

void RecordingWindowController::present()
{
    m_playback = m_services.makePlayback ? m_services.makePlayback() : nullptr;
    if (m_playback) {
        if (const std::optional<RecordingVideo> video = m_model->selectedVideo())
            m_playback->show(*video, 0, std::nullopt, true);
    }
    m_window.setContent(new RecordingWindowView(*m_model, m_playback.get()));
    if (QScreen* screen = m_services.screen()) {
        const QRect frame = windowFrame(screen->availableGeometry());
        // A screen smaller than the minimum gets a window of its own size.
        m_window.setMinimumSize(frame.size().boundedTo(reviewWindowMinimum));
        m_window.placeFrame(frame);
    }
    owesFront = false;
    if (m_services.front.otherAppInFront) {
        if (const std::optional<platform::ProcessId> front = m_services.front.otherAppInFront())
            previousApp = front;
    }
    bringWindowForward();
    if (m_services.ordersWindowIn)
        m_window.focusItself();
}

void RecordingWindowController::bringWindowForward()
{
    if (!m_services.ordersWindowIn)
        return;
    m_window.setWindowState(m_window.windowState() & ~Qt::WindowMinimized);
    m_window.show();
    m_window.raise();
    m_window.activateWindow();
}

void RecordingWindowController::reviewFinished(RecordingReviewModel* model, const RecordingReviewOutcome& outcome)
{
    if (model != m_model.get())
        return;
    const std::optional<RecordingAgentRequest> request = model->finishedAgentRequest();
    dismiss();
    m_finishingRequest = request;
    if (onFinish)
        onFinish(outcome);
    m_finishingRequest.reset();
    m_isMakingWay = false;
}

void RecordingWindowController::dismiss()
{
    // The model finishes from inside its own call: it goes once that call has returned.
    if (m_model)
        m_model.release()->deleteLater();
    const bool hadKeyboard = m_services.front.windowHasKeyboard && m_services.front.windowHasKeyboard(&m_window);
    hideWindow();
    if (m_isTakingTurns || m_isMakingWay)
        return;
    if (hadKeyboard && previousApp && m_services.front.activate)
        m_services.front.activate(*previousApp);
    previousApp.reset();
}

void RecordingWindowController::hideWindow()
{
    removeKeyMonitor();
    if (m_playback)
        m_playback->stop();
    m_window.setContent(nullptr);
    if (m_playback)
        m_playback.release()->deleteLater();
    m_window.hide();
}

QCoro::Task<> RecordingWindowController::endReview()
{
    if (!m_model)
        co_return;
    QPointer<RecordingWindowController> self(this);
    QPointer<RecordingReviewModel> shown(m_model.get());
    co_await shown->close();
    if (!self)
        co_return;
    if (shown && m_model.get() == shown.data()) {
        dismiss();
        m_isMakingWay = false;
    }
}

void RecordingWindowController::makeWay()
{
    if (!m_model || m_isMakingWay)
        return;
    m_isMakingWay = true;
    owesFront = m_services.front.windowHasKeyboard && m_services.front.windowHasKeyboard(&m_window);
    if (!owesFront)
        previousApp.reset();
    hideWindow();
    endReview();
}

void RecordingWindowController::handBackOwedFront()
{
    if (!std::exchange(owesFront, false))
        return;
    if (m_model && !m_isMakingWay)
        return;
    const bool active = m_services.front.vellumetIsActive && m_services.front.vellumetIsActive();
    if (!active || !previousApp || !m_services.front.activate)
        return;
    m_services.front.activate(*std::exchange(previousApp, std::nullopt));
}

QCoro::Task<> RecordingWindowController::requestClose()
{
    if (!m_model || m_isMakingWay)
        co_return;
    if (m_model->exportProgress()) {
        m_model->cancelRunningExport();
        co_return;
    }
    if (m_model->hasEditsToSave()) {
        m_model->askToSaveEdits();
        co_return;
    }
    co_await endReview();
}

void RecordingWindowController::saveShownNow()
{
    if (m_model)
        m_model->saveUnshown();
}

// ---- keys ------------------------------------------------------------------------------------

void RecordingWindowController::installKeyMonitor()
{
    if (m_keyMonitor)
        return;
    qApp->installEventFilter(this);
    m_keyMonitor = true;
}

void RecordingWindowController::removeKeyMonitor()
{
    if (!m_keyMonitor)
        return;
    qApp->removeEventFilter(this);
    m_keyMonitor = false;
    m_composing = false;
}

RecordingReviewKeyInput RecordingWindowController::keyInput(const QKeyEvent& event, QObject* target) const
{
    RecordingReviewKeyInput input = reviewKeyInput(event);
    const QWidget* widget = qobject_cast<const QWidget*>(target);
    const bool ours = widget ? widget->window() == &m_window : target == m_window.windowHandle();
    input.isForReview = m_model && !m_isMakingWay && ours;
    input.composing = m_composing;
    const QWidget* focus = QApplication::focusWidget();
    const QWidget* player = m_playback ? static_cast<QWidget*>(m_playback->view()) : nullptr;
    input.focusOnControl = focus && focus != &m_window && isInside(focus, &m_window) && !(player && isInside(focus, player));
    if (const std::optional<quint16> code = app::OwnWindowKeyClaims::macKeyCode(event))
        input.claimed = bool(app::OwnWindowKeyClaims::shared().claimingHandler(*code, app::OwnWindowKeyClaims::modifiers(event)));
    if (m_model) {
        input.isConfirmingDiscard = m_model->isConfirmingDiscard();
        input.isAskingToSaveEdits = m_model->isAskingToSaveEdits();
        input.isAskingToDownloadSpeechModel = m_model->isAskingToDownloadSpeechModel();
        input.exporting = m_model->exportProgress().has_value();
        input.exportFailed = m_model->exportFailure().has_value();
        input.tool = m_model->tool();
        input.blurCount = int(m_model->selectedDisplayEdits().blurs.size());
    }
    return input;
}

bool RecordingWindowController::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::InputMethod) {
        const auto* method = static_cast<QInputMethodEvent*>(event);
        const QWidget* widget = qobject_cast<const QWidget*>(watched);
        if (widget && widget->window() == &m_window)
            m_composing = !method->preeditString().isEmpty();
        return false;
    }
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)
        return false;
    if (!(watched->isWidgetType() || watched->isWindowType()))
        return false;
    // Qt offers a key-down to several objects in turn (window, then widgets); only the first one
    // that is a widget counts.
    if (!watched->isWidgetType())
        return false;
    const auto& key = static_cast<QKeyEvent&>(*event);
    const RecordingReviewKeyDecision decision = decideReviewKey(keyInput(key, watched));
    if (decision.command == RecordingReviewKeyCommand::passThrough)
        return false;
    if (type == QEvent::ShortcutOverride) {
        // Keep the key from firing a shortcut of the window (the bar's Return): it arrives as a
        // key-down next and is decided there.
        if (decision.command == RecordingReviewKeyCommand::focusBar)
            return false;
        event->accept();
        return true;
    }
    return perform(decision, key.isAutoRepeat());
}

bool RecordingWindowController::perform(const RecordingReviewKeyDecision& decision, bool isRepeat)
{
    using Command = RecordingReviewKeyCommand;
    if (!m_model || m_isMakingWay)
        return false;
    if (decision.command == Command::passThrough)
        return false;
    if (decision.command == Command::focusBar) {
        m_window.setBarTakesKeyboard(true);
        return false;
    }
    if (isRepeat && !actsOnRepeat(decision.command))
        return true;
    RecordingReviewModel& model = *m_model;
    switch (decision.command) {
    case Command::chooseTool:
        if (decision.tool)
            model.toggleTool(*decision.tool);
        break;
    case Command::save:
    case Command::saveEdited:
        model.save(false, true, true, std::nullopt);
        break;
    case Command::copy:
        model.save(true, true, true, std::nullopt);
        break;
    case Command::close:
        requestClose();
        break;
    case Command::cancelDiscard:
        model.setConfirmingDiscard(false);
        break;
    case Command::togglePlayback:
        if (m_playback)
            m_playback->togglePlayback();
        break;
    case Command::leaveTool:
        model.leaveTool();
        break;
    case Command::undo:
        model.undo();
        break;
    case Command::redo:
        model.redo();
        break;
    case Command::cutSelection:
        if (const std::optional<RecordingTimeRange> selection = model.trimSelection())
            model.cutSection(*selection);
        break;
    case Command::markIn:
        model.markIn(m_playback ? m_playback->recordingTime() : 0);
        break;
    case Command::markOut:
        model.markOut(m_playback ? m_playback->recordingTime() : 0);
        break;
    case Command::deleteBlur:
        model.deleteSelectedBlur();
        break;
    case Command::nextBlur:
        model.selectNextBlur();
        break;
    case Command::cancelExport:
        model.cancelRunningExport();
        break;
    case Command::dismissSaveQuestion:
        model.setAskingToSaveEdits(false);
        break;
    case Command::retryExport:
        model.save(model.exportWasCopying(), true, true, model.exportWasPreparing());
        break;
    case Command::downloadSpeechModel:
        model.downloadSpeechModel();
        break;
    case Command::dismissDownloadQuestion:
        model.setAskingToDownloadSpeechModel(false);
        break;
    case Command::swallow:
    case Command::passThrough:
    case Command::focusBar:
        break;
    }
    return true;
}

} // namespace vl::recording
