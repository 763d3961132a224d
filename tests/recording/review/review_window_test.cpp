// The review window and its controller offscreen: the frame on a screen, the window's settings,
// show requests one after another, the close button's request, making way, reviews off, the key
// monitor over real key events, the bar's rows, and screenshots of the window's states over a real
// movie whose frames show their number.
#include "numbered_movie.h"
#include "review_take_fixture.h"

#include "common/test_support.h"
#include "platform/media/linux/libav_frame_reader.h"
#include "platform/media/linux/libav_movie_player.h"
#include "platform/media/media_system.h"
#include "platform/media/simulated_movie_player.h"
#include "recording/edit/recording_review_outcome.h"
#include "recording/edit/ui/recording_edit_overlay.h"
#include "recording/edit/ui/recording_export_progress.h"
#include "recording/review/recording_review_model.h"
#include "recording/review/recording_review_playback.h"
#include "recording/review/recording_trim_timeline.h"
#include "recording/review/recording_window_bar.h"
#include "recording/review/recording_window_controller.h"
#include "recording/review/recording_window_view.h"
#include "support/manual_scheduler.h"

#include <QApplication>
#include <QCoro/QCoroFuture>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QPromise>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace vl::recording {
namespace {

using Kind = RecordingReviewOutcome::Kind;

TEST(ReviewWindowFrameTest, CoversTheAvailableAreaLessAMargin)
{
    const struct {
        QRect available;
        QRect frame;
    } cases[] = {
        {{0, 0, 1440, 900}, {16, 16, 1408, 868}},
        {{0, 0, 900, 380}, {0, 0, 900, 380}},
        {{0, 0, 970, 600}, {5, 16, 960, 568}},
        {{1920, 24, 1280, 776}, {1936, 40, 1248, 744}},
        {{0, 0, 961, 401}, {1, 1, 960, 400}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RecordingWindowController::windowFrame(c.available), c.frame) << c.available.width() << "x" << c.available.height();
}

TEST(ReviewWindowFrameTest, TheWindowIsSetUpOnce)
{
    RecordingWindow window;
    EXPECT_EQ(window.windowTitle(), "Edit Recording");
    EXPECT_EQ(window.minimumSize(), QSize(960, 400));
    EXPECT_EQ(window.objectName(), "screencast.review.window");
    EXPECT_TRUE(window.windowFlags() & Qt::WindowDoesNotAcceptFocus);
    window.setTakesKeyFocus(true);
    EXPECT_FALSE(window.windowFlags() & Qt::WindowDoesNotAcceptFocus);
    int asked = 0;
    window.onClose = [&] { ++asked; };
    window.show();
    EXPECT_FALSE(window.close());
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(window.isVisible());
}

class ReviewWindowControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        RecordingWindowControllerServices services;
        services.repositories = std::make_shared<RecordingRepositoryMemory>(dir.filePath("repositories.json"));
        services.screen = [] { return QGuiApplication::primaryScreen(); };
        services.front.otherAppInFront = [this] { return frontApp; };
        services.front.vellumetIsActive = [] { return true; };
        services.front.windowHasKeyboard = [this](const QWidget*) { return windowHasKeyboard; };
        services.front.activate = [this](platform::ProcessId pid) { activated.append(pid); };
        services.makePlayback = [this] {
            auto player = std::make_unique<platform::SimulatedMoviePlayer>(scheduler, 10);
            return std::make_unique<RecordingReviewPlayback>(std::move(player), [](const QString&) -> std::unique_ptr<platform::FrameReader> {
                throw platform::MediaError(platform::MediaError::Kind::failed, "no reader");
            });
        };
        services.exporter.run = [this](RecordingCapture capture, RecordingEdits, std::shared_ptr<RecordingExportCancellation> cancellation,
                                       std::function<void(double)> progress) -> QCoro::Task<RecordingCapture> {
            progress(0.2);
            if (exportGate)
                co_await exportGate->future();
            if (cancellation->isCancelled())
                throw RecordingExportError(RecordingExportFailure::cancelled);
            co_return capture;
        };
        services.exporter.discardWorkingFiles = [](const RecordingCapture&) {};
        controller = std::make_unique<RecordingWindowController>(services);
        controller->onFinish = [this](const RecordingReviewOutcome& outcome) { outcomes.append(outcome); };
        controller->onSavedUnshown = [this](const RecordingReviewInput& input) { unshown.append(input.folder()); };
    }

    RecordingCapture take(const QString& name, double duration = 10)
    {
        return reviewtesting::makeReviewTake(dir.path(), {duration}, false, name);
    }
    // Waits for the review and lets its player finish loading.
    bool waitForModel()
    {
        const bool shown = test::waitUntil([&] { return controller->model() != nullptr; });
        scheduler.advance(std::chrono::milliseconds(0));
        return shown;
    }
    void key(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}, bool repeat = false, quint32 scanCode = 0)
    {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &controller->window();
        QKeyEvent override(QEvent::ShortcutOverride, qtKey, modifiers, scanCode, 0, 0, text, repeat);
        QApplication::sendEvent(target, &override);
        QKeyEvent press(QEvent::KeyPress, qtKey, modifiers, scanCode, 0, 0, text, repeat);
        QApplication::sendEvent(target, &press);
    }

    QTemporaryDir dir;
    support::ManualScheduler scheduler;
    std::optional<platform::ProcessId> frontApp = 4242;
    bool windowHasKeyboard = true;
    QList<platform::ProcessId> activated;
    std::shared_ptr<QPromise<void>> exportGate;
    std::unique_ptr<RecordingWindowController> controller;
    QList<RecordingReviewOutcome> outcomes;
    QStringList unshown;
};

TEST_F(ReviewWindowControllerTest, TwoTakesBackToBackEndTheFirstWithoutHandingTheKeyboardOver)
{
    const RecordingCapture first = take("1797400001");
    const RecordingCapture second = take("1797400002");
    controller->queueShow({first}, RecordingReviewMode::afterRecording);
    ASSERT_TRUE(waitForModel());
    EXPECT_TRUE(controller->window().isVisible());
    // The window's whole frame, its decorations with it, is the frame placed on the screen.
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(controller->window().frameGeometry(), RecordingWindowController::windowFrame(available));
    EXPECT_TRUE(available.contains(controller->window().frameGeometry()));
    EXPECT_EQ(controller->previousApp, 4242);
    EXPECT_TRUE(controller->hasKeyMonitor());
    controller->model()->toggleTool(RecordingEditTool::trim);
    controller->model()->cutSection({2, 3});
    frontApp.reset();
    controller->queueShow({second}, RecordingReviewMode::afterRecording);
    ASSERT_TRUE(test::waitUntil([&] { return controller->model() && controller->model()->input().folder() == second.folder; }));
    ASSERT_EQ(outcomes.size(), 1);
    EXPECT_EQ(outcomes[0].kind, Kind::saved);
    EXPECT_EQ(outcomes[0].capture.folder, first.folder);
    EXPECT_TRUE(activated.isEmpty()) << "no hand-over while taking turns";
    EXPECT_EQ(controller->previousApp, 4242);
    EXPECT_TRUE(reviewtesting::readReviewJson(first.folder + "/meta.json").contains("review"));

    // Escape with no tool closes; the keyboard goes back to the application in front before.
    key(Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return outcomes.size() == 2; }));
    EXPECT_EQ(outcomes[1].kind, Kind::saved);
    EXPECT_EQ(activated, QList<platform::ProcessId>{4242});
    EXPECT_FALSE(controller->window().isVisible());
    EXPECT_FALSE(controller->hasKeyMonitor());
}

TEST_F(ReviewWindowControllerTest, TheCloseButtonIsARequest)
{
    controller->queueShow({take("1797400003")}, RecordingReviewMode::afterRecording);
    ASSERT_TRUE(waitForModel());
    RecordingReviewModel* model = controller->model();
    model->toggleTool(RecordingEditTool::trim);
    model->cutSection({2, 3});
    controller->window().close();
    ASSERT_TRUE(test::waitUntil([&] { return model->isAskingToSaveEdits(); }));
    EXPECT_EQ(RecordingWindowBar::question(*model), "Save your edits?");
    EXPECT_TRUE(outcomes.isEmpty());
    // Escape withdraws the question; Return saves with the edits, through an export.
    key(Qt::Key_Escape);
    EXPECT_FALSE(model->isAskingToSaveEdits());
    exportGate = std::make_shared<QPromise<void>>();
    exportGate->start();
    key(Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return model->exportProgress().has_value(); }));
    const std::vector<app::ScreengrabsEditorAction> row = RecordingWindowBar::actions(*model);
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(row[0].title, "Cancel");
    EXPECT_EQ(row[0].key, "Esc");
    controller->view()->grab().save(test::screenshotPath("review-window-export-progress"));
    // The close button during an export cancels it and keeps the window.
    controller->window().close();
    exportGate->finish();
    ASSERT_TRUE(test::waitUntil([&] { return !model->isWorking(); }));
    EXPECT_TRUE(outcomes.isEmpty());
    EXPECT_TRUE(controller->window().isVisible());
}

TEST_F(ReviewWindowControllerTest, ARecordingOpenedWhileTheReviewSavesItsEditsIsSaidToComeNext)
{
    const RecordingCapture first = take("1797400011");
    const RecordingCapture second = take("1797400012");
    controller->queueShow({first}, RecordingReviewMode::afterRecording);
    ASSERT_TRUE(waitForModel());
    RecordingReviewModel* saving = controller->model();
    saving->toggleTool(RecordingEditTool::trim);
    saving->cutSection({2, 3});
    // Saved with the edits: an export that takes its time.
    exportGate = std::make_shared<QPromise<void>>();
    exportGate->start();
    controller->window().close();
    ASSERT_TRUE(test::waitUntil([&] { return saving->isAskingToSaveEdits(); }));
    key(Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return saving->exportProgress().has_value(); }));
    // The user puts the window away and opens another recording meanwhile.
    controller->window().showMinimized();
    controller->queueShow({second}, RecordingReviewMode::saved);
    ASSERT_TRUE(test::waitUntil([&] { return saving->isAnotherWaiting(); })) << "nothing says why nothing opens";
    EXPECT_EQ(RecordingWindowBar::question(*saving), "The recording you opened shows once this one is saved.");
    EXPECT_TRUE(controller->window().isVisible());
    EXPECT_FALSE(controller->window().windowState() & Qt::WindowMinimized) << "the review at work stays out of sight";
    EXPECT_EQ(controller->model(), saving);
    // Wider than the test screen, so that the whole bar shows in the picture.
    controller->window().resize(1400, 480);
    QApplication::processEvents();
    controller->view()->grab().save(test::screenshotPath("review-window-another-waits"));

    exportGate->finish();
    ASSERT_TRUE(test::waitUntil([&] { return controller->model() && controller->model()->input().folder() == second.folder; }));
    EXPECT_EQ(RecordingWindowBar::question(*controller->model()), std::nullopt);
    EXPECT_TRUE(controller->window().isVisible());
    EXPECT_FALSE(controller->window().windowState() & Qt::WindowMinimized);
    ASSERT_EQ(outcomes.size(), 1);
    EXPECT_EQ(outcomes[0].capture.folder, first.folder);
}

TEST_F(ReviewWindowControllerTest, MakingWayHidesAtOnceAndKeysDoNothing)
{
    controller->queueShow({take("1797400004")}, RecordingReviewMode::afterRecording);
    ASSERT_TRUE(waitForModel());
    windowHasKeyboard = true;
    controller->makeWay();
    EXPECT_FALSE(controller->window().isVisible());
    EXPECT_TRUE(controller->owesFront);
    EXPECT_FALSE(controller->perform({RecordingReviewKeyCommand::save, std::nullopt}, false));
    ASSERT_TRUE(test::waitUntil([&] { return outcomes.size() == 1; }));
    EXPECT_FALSE(controller->isMakingWay());
    EXPECT_TRUE(activated.isEmpty()) << "the new recording owns the screen";
}

TEST_F(ReviewWindowControllerTest, ATakeThatEndsWithoutAReviewHandsTheKeyboardBack)
{
    const struct {
        const char* name;
        bool hadKeyboard; // the review had the keyboard as it made way
        bool reviewAgain; // a new review shows before the take's end is told
        QList<platform::ProcessId> activated;
    } cases[] = {
        {"the review had the keyboard", true, false, {4242}},
        {"another window had it", false, false, {}},
        {"a new review shows", true, true, {}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        activated.clear();
        outcomes.clear();
        controller->queueShow({take(QStringLiteral("17974001%1").arg(++n))}, RecordingReviewMode::afterRecording);
        ASSERT_TRUE(waitForModel());
        windowHasKeyboard = c.hadKeyboard;
        controller->makeWay();
        EXPECT_EQ(controller->owesFront, c.hadKeyboard);
        ASSERT_TRUE(test::waitUntil([&] { return outcomes.size() == 1; }));
        if (c.reviewAgain) {
            controller->queueShow({take(QStringLiteral("17974002%1").arg(n))}, RecordingReviewMode::afterRecording);
            ASSERT_TRUE(waitForModel());
        }
        controller->handBackOwedFront();
        EXPECT_EQ(activated, c.activated);
        EXPECT_FALSE(controller->owesFront);
        // Told twice, it hands over once.
        controller->handBackOwedFront();
        EXPECT_EQ(activated, c.activated);
        if (controller->model()) {
            static_cast<void>(controller->endReview());
            ASSERT_TRUE(test::waitUntil([&] { return !controller->model(); }));
        }
    }
}

TEST_F(ReviewWindowControllerTest, WithReviewsOffATakeIsSavedUnshown)
{
    controller->isAccepting = false;
    QPromise<RecordingCaptureContext> read;
    read.start();
    const RecordingCapture capture = take("1797400005");
    controller->queueShow({capture}, RecordingReviewMode::afterRecording, {}, read.future());
    RecordingCaptureContext context;
    context.appName = "Files";
    read.addResult(context);
    read.finish();
    ASSERT_TRUE(test::waitUntil([&] { return unshown.size() == 1; }));
    EXPECT_FALSE(controller->window().isVisible());
    EXPECT_TRUE(outcomes.isEmpty());
    EXPECT_EQ(reviewtesting::readReviewJson(capture.folder + "/meta.json")["review"].toObject()["context"].toObject()["appName"], "Files");
}

TEST_F(ReviewWindowControllerTest, KeysWorkTheTools)
{
    controller->queueShow({take("1797400006")}, RecordingReviewMode::afterRecording);
    ASSERT_TRUE(waitForModel());
    RecordingReviewModel* model = controller->model();
    key(Qt::Key_T, Qt::NoModifier, "t");
    EXPECT_EQ(model->tool(), RecordingEditTool::trim);
    ASSERT_NE(controller->view()->timeline(), nullptr);
    controller->playback()->seek(2);
    key(Qt::Key_I, Qt::NoModifier, "i");
    controller->playback()->seek(4);
    key(Qt::Key_O, Qt::NoModifier, "o");
    ASSERT_TRUE(model->trimSelection().has_value());
    key(Qt::Key_Backspace, Qt::NoModifier, "\b");
    EXPECT_EQ(model->edits().cuts.size(), 1);
    // The player reloads the edited item.
    scheduler.advance(std::chrono::milliseconds(0));
    controller->playback()->seek(6);
    key(Qt::Key_I, Qt::NoModifier, "i");
    controller->playback()->seek(7);
    key(Qt::Key_O, Qt::NoModifier, "o");
    key(Qt::Key_Delete);
    EXPECT_EQ(model->edits().cuts.size(), 2);
    // Holding Ctrl+Z undoes again and again; a Cyrillic layout's key at the Z position too.
    key(Qt::Key_Z, Qt::ControlModifier, "\x1a");
    key(Qt::Key(0x042F), Qt::ControlModifier, "\x1a", true, 52);
    EXPECT_TRUE(model->edits().cuts.isEmpty());
    // Escape leaves the tool; Space plays.
    key(Qt::Key_Escape);
    EXPECT_FALSE(model->tool().has_value());
    EXPECT_EQ(controller->view()->timeline(), nullptr);
    scheduler.advance(std::chrono::milliseconds(0));
    key(Qt::Key_Space, Qt::NoModifier, " ");
    EXPECT_TRUE(controller->playback()->player().isPlaying());
    // A held Return saves once.
    key(Qt::Key_Return);
    key(Qt::Key_Return, Qt::NoModifier, {}, true);
    ASSERT_TRUE(test::waitUntil([&] { return outcomes.size() == 1; }));
    EXPECT_EQ(outcomes[0].kind, Kind::saved);
}

TEST_F(ReviewWindowControllerTest, ControlsTakeTheKeyboardOnlyAfterTab)
{
    controller->queueShow({take("1797400007")}, RecordingReviewMode::afterRecording);
    ASSERT_TRUE(waitForModel());
    QApplication::setActiveWindow(&controller->window());
    // The bar's Discard button (undo is disabled with nothing to undo).
    QPushButton* discard = controller->view()->bar()->editorBar()->actionButtons().front();
    ASSERT_TRUE(discard->isEnabled());
    discard->setFocus(Qt::OtherFocusReason);
    EXPECT_NE(QApplication::focusWidget(), discard) << "focus goes back to the window";
    key(Qt::Key_Tab);
    EXPECT_TRUE(controller->window().barTakesKeyboard());
    discard->setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(QApplication::focusWidget(), discard);
    // Space on a focused control is the control's; without the player it plays nothing.
    const RecordingReviewKeyInput input = controller->keyInput(QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " "), discard);
    EXPECT_TRUE(input.focusOnControl);
    EXPECT_EQ(decideReviewKey(input).command, RecordingReviewKeyCommand::passThrough);
}

// ---- states of the window on a real movie ------------------------------------------------------

class ReviewWindowScreenshotTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("PULSE_SERVER", QByteArray("unix:") + QFile::encodeName(dir.filePath("no-server")));
        // Two displays of 12 s and 3 s.
        capture = reviewtesting::makeReviewTake(dir.path(), {12, 3}, false, "1797400100");
        for (RecordingVideo& video : capture.videos) {
            QFile::remove(video.file);
            ASSERT_TRUE(reviewtesting::makeNumberedMovie(video.file, video.duration, 1, QSize(640, 384)));
            video.pixelWidth = 640;
            video.pixelHeight = 384;
        }
        RecordingWindowControllerServices services;
        services.repositories = std::make_shared<RecordingRepositoryMemory>(dir.filePath("repositories.json"));
        services.screen = [] { return QGuiApplication::primaryScreen(); };
        services.makePlayback = [] {
            return std::make_unique<RecordingReviewPlayback>(platform::makeLibavMoviePlayer(),
                                                             [](const QString& file) { return platform::openLibavFrameReader(file); });
        };
        services.exporter.run = [](RecordingCapture, RecordingEdits, std::shared_ptr<RecordingExportCancellation>,
                                   std::function<void(double)>) -> QCoro::Task<RecordingCapture> {
            throw RecordingExportError(RecordingExportFailure::diskFull);
            co_return RecordingCapture();
        };
        controller = std::make_unique<RecordingWindowController>(services);
    }
    // The review's model once the review shows; none when it never did.
    RecordingReviewModel* open(RecordingReviewMode mode = RecordingReviewMode::afterRecording)
    {
        controller->queueShow({capture}, mode);
        if (!test::waitUntil([&] { return controller->model() != nullptr; }))
            return nullptr;
        controller->window().resize(1400, 760);
        return controller->model();
    }
    bool showsPicture(int number)
    {
        return test::waitUntil([&] {
            return reviewtesting::frameNumberIn(controller->playback()->player().currentFrame()) == number;
        }, std::chrono::seconds(20));
    }
    // Once the picture (or the blank) shows and the widgets made for the state are laid out.
    void shoot(const QString& name)
    {
        ASSERT_TRUE(test::waitUntil([&] {
            return controller->playback()->blank() || !controller->playback()->player().currentFrame().isNull();
        }, std::chrono::seconds(20))) << "neither a picture nor a blank showed for " << name.toStdString();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        controller->window().grab().save(test::screenshotPath("review-window-" + name));
    }

    QTemporaryDir dir;
    RecordingCapture capture;
    std::unique_ptr<RecordingWindowController> controller;
};

TEST_F(ReviewWindowScreenshotTest, TheWindowsStates)
{
    RecordingReviewModel* shown = open();
    ASSERT_NE(shown, nullptr) << "the review never showed";
    RecordingReviewModel& model = *shown;
    ASSERT_TRUE(showsPicture(0));
    ASSERT_NE(controller->view()->bar()->displayPicker(), nullptr);
    EXPECT_EQ(controller->view()->bar()->displayPicker()->segments().size(), 2);
    ASSERT_NO_FATAL_FAILURE(shoot("no-tool"));

    model.toggleTool(RecordingEditTool::trim);
    model.cutSection({4, 6});
    model.setTrimSelection(RecordingTimeRange{7.5, 9});
    controller->playback()->seek(7);
    ASSERT_TRUE(showsPicture(70));
    ASSERT_TRUE(
        test::waitUntil([&] { return controller->playback()->filmstrip().size() == 24; }, std::chrono::seconds(20)))
        << "the filmstrip has " << controller->playback()->filmstrip().size() << " pictures";
    ASSERT_NO_FATAL_FAILURE(shoot("trim-selection-cut"));

    model.toggleTool(RecordingEditTool::crop);
    ASSERT_NE(controller->view()->playerArea()->overlay(), nullptr);
    EXPECT_EQ(controller->view()->timeline(), nullptr);
    ASSERT_NO_FATAL_FAILURE(shoot("crop"));

    model.toggleTool(RecordingEditTool::blur);
    ASSERT_TRUE(model.addBlur(RecordingBlurStrength::high, 0, QRectF(0.1, 0.1, 0.3, 0.3)).has_value());
    ASSERT_TRUE(model.addBlur(RecordingBlurStrength::low, 0, QRectF(0.5, 0.5, 0.3, 0.3)).has_value());
    ASSERT_NE(controller->view()->timeline(), nullptr);
    EXPECT_EQ(controller->view()->timeline()->height(), 148);
    ASSERT_NO_FATAL_FAILURE(shoot("blur-lanes"));

    model.leaveTool();
    model.askToDiscard();
    EXPECT_EQ(RecordingWindowBar::question(model), "Discard this recording?");
    ASSERT_NO_FATAL_FAILURE(shoot("discard-question"));
    model.setConfirmingDiscard(false);

    QCoro::waitFor(model.save(false, true, true, std::nullopt));
    ASSERT_EQ(model.exportFailure(), RecordingExportFailure::diskFull);
    EXPECT_NE(controller->view()->playerArea()->banner(), nullptr);
    ASSERT_NO_FATAL_FAILURE(shoot("export-failure"));
}

TEST_F(ReviewWindowScreenshotTest, NothingKeptAndCannotPlay)
{
    RecordingReviewModel* shown = open();
    ASSERT_NE(shown, nullptr) << "the review never showed";
    RecordingReviewModel& model = *shown;
    ASSERT_TRUE(showsPicture(0));
    // The kept part starts after the 3 s display has ended.
    model.nudgeTrimEdge(RecordingTrimEdge::start, 5);
    model.setSelectedDisplay(1);
    ASSERT_TRUE(test::waitUntil([&] { return controller->playback()->blank() == RecordingReviewPlayback::Blank::nothingKept; }));
    EXPECT_EQ(controller->view()->playerArea()->blankLabel()->text(), "Nothing of this display is in the kept part.");
    EXPECT_TRUE(controller->view()->playerArea()->messageLabel()->isVisible());
    EXPECT_EQ(controller->view()->playerArea()->messageLabel()->objectName(), "screencast.review.nothingKept");
    ASSERT_NO_FATAL_FAILURE(shoot("nothing-kept"));

    QFile::remove(capture.videos[1].file);
    QFile broken(capture.videos[1].file);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a movie");
    broken.close();
    model.undo();
    ASSERT_TRUE(test::waitUntil([&] { return controller->playback()->blank() == RecordingReviewPlayback::Blank::cannotPlay; },
                                std::chrono::seconds(20)));
    EXPECT_EQ(controller->view()->playerArea()->blankLabel()->text(), "Couldn’t play the edited recording.");
    ASSERT_NO_FATAL_FAILURE(shoot("cannot-play"));
}

} // namespace
} // namespace vl::recording
