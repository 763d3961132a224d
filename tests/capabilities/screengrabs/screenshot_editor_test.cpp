#include "capabilities/screengrabs/editor/screenshot_editor_canvas.h"
#include "capabilities/screengrabs/editor/screenshot_editor_presenter.h"
#include "capabilities/screengrabs/editor/screenshot_editor_window.h"

#include "capabilities/screengrabs/tab/screengrab_thumbnails.h"
#include "common/gated_image_decoder.h"
#include "common/held_decoding_turn.h"
#include "common/held_image_decoder.h"
#include "common/hostile_pictures.h"
#include "common/test_support.h"
#include "framework/notices/notch_notice_presenting.h"
#include "framework/widgets/screengrabs_editor_bar.h"
#include "platform/imaging/image_decoding.h"
#include "platform/pasteboard/simulated_pasteboard.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QSemaphore>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>

namespace vl::screengrabs {
namespace {

QImage editorTestPicture()
{
    QImage image(640, 360, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 640, 360);
    gradient.setColorAt(0, QColor(40, 90, 160));
    gradient.setColorAt(1, QColor(230, 200, 120));
    painter.fillRect(image.rect(), gradient);
    QFont font = painter.font();
    font.setPixelSize(28);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(40, 40, 560, 60), Qt::AlignLeft, "account: jane@example.org");
    painter.drawText(QRect(40, 120, 560, 60), Qt::AlignLeft, "token 4f9a-22c1-88be");
    return image;
}

void editorTestDrag(QWidget* canvas, QPointF from, QPointF to, int steps = 8)
{
    const auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, canvas->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(canvas, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    for (int i = 1; i <= steps; ++i)
        send(QEvent::MouseMove, from + (to - from) * (double(i) / steps), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);
}

void editorTestKey(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {})
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &press);
}

class EditorTestNotices final : public app::NotchNoticePresenting {
public:
    std::optional<qint64> notify(const QString& message, const QString&, const QColor&, const std::optional<QString>&,
                                 std::optional<double>) override
    {
        shown << message;
        return 1;
    }
    QStringList shown;
};

class ScreenshotEditorTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    platform::SimulatedPasteboard pasteboard;

    std::unique_ptr<ScreenshotEditorWindow> makeEditor(std::optional<QString> sourcePath, bool besides = false)
    {
        ScreenshotEditorWindow::Environment environment;
        environment.source = ScreenshotRenderSource::fromImage(editorTestPicture(), 1);
        environment.sourcePath = std::move(sourcePath);
        environment.fallbackFolder = dir.path() + "/fallback";
        environment.savesBesideSource = besides;
        environment.pasteboard = &pasteboard;
        environment.isOnScreen = false;
        environment.now = [] { return QDateTime(QDate(2024, 5, 1), QTime(9, 15, 30)); };
        auto editor = std::make_unique<ScreenshotEditorWindow>(std::move(environment));
        editor->resize(900, 520);
        editor->present();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
        return editor;
    }
};

TEST_F(ScreenshotEditorTest, EachToolLeavesItsMarkAndSavesTwiceWithCountingNames)
{
    auto editor = makeEditor(dir.path() + "/src/Shot.png");
    QWidget* canvas = editor->canvas();
    const auto at = [&](double x, double y) { return editor->canvas()->canvasPoint(QPointF(x, y)); };
    struct Step {
        const char* key;
        QPointF from;
        QPointF to;
    };
    editorTestKey(canvas, Qt::Key_1, Qt::NoModifier, "1");
    EXPECT_EQ(editor->model().tool(), ScreenshotEditorTool::arrow);
    editorTestDrag(canvas, at(380, 300), at(560, 220));
    editorTestKey(canvas, Qt::Key_4, Qt::NoModifier, "4");
    editorTestDrag(canvas, at(40, 110), at(400, 170));
    editorTestKey(canvas, Qt::Key_R, Qt::NoModifier, "r");
    editorTestDrag(canvas, at(150, 40), at(600, 90));
    editorTestKey(canvas, Qt::Key_D, Qt::NoModifier, "d");
    editorTestDrag(canvas, at(60, 320), at(300, 230), 20);
    editorTestKey(canvas, Qt::Key_2, Qt::NoModifier, "2");
    editorTestDrag(canvas, at(420, 260), at(420, 260), 1);
    ASSERT_TRUE(editor->canvas()->textField());
    QTest::keyClicks(editor->canvas()->textField(), "Look here");
    EXPECT_TRUE(editor->model().isEditingText());
    editorTestKey(editor->canvas()->textField(), Qt::Key_Return);
    EXPECT_FALSE(editor->model().isEditingText());
    ASSERT_EQ(editor->model().history().annotations.size(), 5u);
    QApplication::processEvents();
    editor->grab().save(test::screenshotPath("screengrabs-editor-marks"));
    editorTestKey(canvas, Qt::Key_Z, Qt::ControlModifier, "z");
    EXPECT_EQ(editor->model().history().annotations.size(), 4u);
    editorTestKey(canvas, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, "Z");
    EXPECT_EQ(editor->model().history().annotations.size(), 5u);
    editorTestKey(canvas, Qt::Key_Z, Qt::AltModifier, "z");
    EXPECT_EQ(editor->model().history().annotations.size(), 5u) << "Alt+Z is let through";

    std::optional<ScreenshotEditorWindow::Result> result;
    editor->onFinish = [&](std::optional<ScreenshotEditorWindow::Result> r) { result = r; };
    editorTestKey(canvas, Qt::Key_Return);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->savedPath, dir.path() + "/fallback/Shot (edited).png");
    EXPECT_TRUE(result->copied);
    const auto item = pasteboard.contents();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->representations[0].type, "image/png");
    const QImage saved(*result->savedPath);
    EXPECT_EQ(saved.size(), QSize(640, 360));
    // The redaction is black in the saved picture.
    EXPECT_EQ(saved.pixel(300, 60), qRgb(0, 0, 0));
    auto second = makeEditor(dir.path() + "/src/Shot.png");
    second->onFinish = [&](std::optional<ScreenshotEditorWindow::Result> r) { result = r; };
    second->save();
    EXPECT_EQ(result->savedPath, dir.path() + "/fallback/Shot (edited 2).png");
}

TEST_F(ScreenshotEditorTest, AnImageWithoutAFileIsNamedByTheTime)
{
    auto editor = makeEditor(std::nullopt);
    std::optional<ScreenshotEditorWindow::Result> result;
    editor->onFinish = [&](std::optional<ScreenshotEditorWindow::Result> r) { result = r; };
    editor->save();
    EXPECT_EQ(result->savedPath, dir.path() + "/fallback/Image 2024-05-01 at 09.15.30 (edited).png");
}

TEST_F(ScreenshotEditorTest, BesideTheSourceWhenAskedAndAFolderThatCannotBeMadeReportsNoCopy)
{
    QDir().mkpath(dir.path() + "/own");
    auto editor = makeEditor(dir.path() + "/own/Photo.jpg", true);
    std::optional<ScreenshotEditorWindow::Result> result;
    editor->onFinish = [&](std::optional<ScreenshotEditorWindow::Result> r) { result = r; };
    editor->save();
    EXPECT_EQ(result->savedPath, dir.path() + "/own/Photo (edited).png");
    QFile(dir.path() + "/fallback").open(QIODevice::WriteOnly); // a file where the folder must be
    auto failing = makeEditor(dir.path() + "/src/Shot.png");
    failing->onFinish = [&](std::optional<ScreenshotEditorWindow::Result> r) { result = r; };
    failing->save();
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->savedPath);
    EXPECT_TRUE(result->copied);
}

TEST_F(ScreenshotEditorTest, EscapeWhileTypingDropsTheTextThenCancels)
{
    auto editor = makeEditor(dir.path() + "/src/Shot.png");
    int finished = 0;
    editor->onFinish = [&](std::optional<ScreenshotEditorWindow::Result> r) {
        ++finished;
        EXPECT_FALSE(r);
    };
    editorTestKey(editor->canvas(), Qt::Key_T, Qt::NoModifier, "t");
    editorTestDrag(editor->canvas(), editor->canvas()->canvasPoint({100, 100}), editor->canvas()->canvasPoint({100, 100}), 1);
    QTest::keyClicks(editor->canvas()->textField(), "draft");
    editorTestKey(editor->canvas()->textField(), Qt::Key_Escape);
    EXPECT_EQ(finished, 0);
    EXPECT_TRUE(editor->model().history().annotations.empty());
    editorTestKey(editor->canvas(), Qt::Key_Escape);
    EXPECT_EQ(finished, 1);
    editor->close();
    EXPECT_EQ(finished, 1) << "closing after the end calls nobody again";
}

TEST_F(ScreenshotEditorTest, TheBarFollowsTheModel)
{
    auto editor = makeEditor(std::nullopt);
    app::ScreengrabsEditorBar* bar = editor->bar();
    EXPECT_FALSE(bar->undoButton()->isEnabled());
    EXPECT_FALSE(bar->redoButton()->isEnabled());
    editor->model().add(ScreenshotAnnotation::make(ScreenshotAnnotation::Arrow{{0, 0}, {50, 50}}, ScreenshotAnnotationColor::red));
    EXPECT_TRUE(bar->undoButton()->isEnabled());
    bar->undoButton()->click();
    EXPECT_TRUE(bar->redoButton()->isEnabled());
    EXPECT_FALSE(bar->undoButton()->isEnabled());
    auto* swatch = editor->findChild<QAbstractButton*>("screenshotEditor.swatch.blue");
    ASSERT_TRUE(swatch);
    editor->model().setTool(ScreenshotEditorTool::pixelate);
    EXPECT_FALSE(swatch->isEnabled());
    editor->model().setTool(ScreenshotEditorTool::arrow);
    swatch->click();
    EXPECT_EQ(editor->model().color(), ScreenshotAnnotationColor::blue);
    const auto buttons = bar->actionButtons();
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0]->toolTip(), "Discard changes (Esc)");
    EXPECT_EQ(buttons[1]->accessibleName(), "Save");
    auto* tool = editor->findChild<QPushButton*>("editorTool.Blur");
    ASSERT_TRUE(tool);
    EXPECT_EQ(tool->toolTip(), "Blur (4 or B)");
    for (const QString& text : test::userTexts(*editor))
        EXPECT_TRUE(test::macWordsIn(text).isEmpty()) << text.toStdString();
}

TEST_F(ScreenshotEditorTest, TheDefaultActionTakesReturnOnlyWhileEnabled)
{
    app::ScreengrabsEditorBar bar(nullptr, nullptr);
    int performed = 0;
    app::ScreengrabsEditorAction action{"Keep", QString("↩"), app::ScreengrabsEditorAction::Style::prominent, true,
                                        "Keep it", QString("screencast.review.keep"), false, [&] { ++performed; }};
    bar.setContent(std::nullopt, QString("Save your edits?"), {action});
    bar.show();
    bar.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&bar));
    QTest::keyClick(&bar, Qt::Key_Return);
    EXPECT_EQ(performed, 0);
    action.isEnabled = true;
    bar.setContent(std::nullopt, QString("Save your edits?"), {action});
    QTest::keyClick(&bar, Qt::Key_Return);
    EXPECT_EQ(performed, 1);
    EXPECT_FALSE(bar.undoButton()->isVisible());
    EXPECT_EQ(bar.actionButtons()[0]->objectName(), "screencast.review.keep");
    EXPECT_EQ(app::editorActionStyleFromString(u"prominentDestructive"), app::ScreengrabsEditorAction::Style::prominentDestructive);
    EXPECT_EQ(app::editorActionStyleFromString(u"Prominent"), std::nullopt);
}

TEST(ScreenshotEditorGeometryTest, InitialSizes)
{
    EXPECT_EQ(ScreenshotEditorWindow::initialContentRect({100, 50}, QRect(0, 0, 1920, 1080)).size(), QSize(840, 420));
    const QRect big = ScreenshotEditorWindow::initialContentRect({3840, 2160}, QRect(0, 0, 1920, 1080));
    EXPECT_LE(big.width(), int(0.8 * 1920) + 32);
    EXPECT_LE(big.height(), int(0.8 * 1080) + 32);
}

class ScreenshotEditorPresenterTest : public ScreenshotEditorTest {
protected:
    EditorTestNotices notices;
    QStringList kept;
    QList<bool> editing;
    QList<platform::ProcessId> activated;
    std::unique_ptr<ScreenshotEditorPresenter> presenter;

    void SetUp() override
    {
        presenter = makePresenter(nullptr);
        QDir().mkpath(dir.path() + "/screenshots");
        QImage(editorTestPicture()).save(dir.path() + "/screenshots/Shot.png");
        QImage(editorTestPicture()).save(dir.path() + "/other.png");
    }

    std::unique_ptr<ScreenshotEditorPresenter> makePresenter(std::shared_ptr<const platform::ImageDecoding> decoder)
    {
        ScreenshotEditorPresenter::Environment environment;
        environment.fallbackFolder = [this]() -> QString { return dir.path() + "/Pictures"; };
        environment.screenshotsFolder = [this]() -> QString { return dir.path() + "/screenshots"; };
        environment.keepsEditedScreenshot = [this](const QString& path) { kept << path; };
        environment.pasteboard = &pasteboard;
        environment.editingChanged = [this](bool open) { editing << open; };
        environment.isOnScreen = false;
        environment.front.otherAppInFront = [] { return std::optional<platform::ProcessId>(4242); };
        environment.front.activate = [this](platform::ProcessId pid) { activated << pid; };
        environment.notice = &notices;
        environment.decoder = std::move(decoder);
        return std::make_unique<ScreenshotEditorPresenter>(std::move(environment));
    }

    // The editor shows once its picture is decoded.
    bool shows() const
    {
        return test::waitUntil([&] { return presenter->controller() != nullptr; }, std::chrono::seconds(30));
    }

    QString writeFile(const QString& name, const QByteArray& data) const
    {
        QFile file(dir.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(data);
        return file.fileName();
    }
};

TEST_F(ScreenshotEditorPresenterTest, ASavedScreenshotIsKeptAndConfirmed)
{
    const EditableImage shot{dir.path() + "/screenshots/Shot.png", dir.path() + "/screenshots/Shot.png", true};
    ASSERT_TRUE(presenter->open(shot));
    ASSERT_TRUE(shows());
    EXPECT_TRUE(presenter->open({dir.path() + "/other.png", dir.path() + "/other.png", false}));
    EXPECT_EQ(presenter->editing(), shot) << "the open editor came forward";
    presenter->controller()->save();
    EXPECT_EQ(kept, QStringList{dir.path() + "/screenshots/Shot (edited).png"});
    EXPECT_EQ(notices.shown, QStringList{"Copied to Clipboard"});
    EXPECT_EQ(editing, (QList<bool>{true, false}));
    EXPECT_EQ(activated, QList<platform::ProcessId>{4242});
    EXPECT_FALSE(presenter->controller());
}

TEST_F(ScreenshotEditorPresenterTest, AnImageFileIsNotKeptAndCancellingConfirmsNothing)
{
    ASSERT_TRUE(presenter->open({dir.path() + "/other.png", dir.path() + "/other.png", false}));
    ASSERT_TRUE(shows());
    presenter->controller()->save();
    EXPECT_TRUE(kept.isEmpty());
    EXPECT_TRUE(QFile::exists(dir.path() + "/other (edited).png"));
    ASSERT_TRUE(presenter->open({dir.path() + "/other.png", dir.path() + "/other.png", false}));
    ASSERT_TRUE(shows());
    presenter->controller()->cancel();
    EXPECT_EQ(notices.shown.size(), 1);
    EXPECT_EQ(activated.size(), 2);
}

TEST_F(ScreenshotEditorPresenterTest, FilesThatAreNoImagesOrTooLargeAreRefused)
{
    QFile text(dir.path() + "/notes.png");
    text.open(QIODevice::WriteOnly);
    text.write("not an image");
    text.close();
    EXPECT_FALSE(presenter->open({dir.path() + "/notes.png", std::nullopt, false}));
    QFile big(dir.path() + "/big.png");
    big.open(QIODevice::WriteOnly);
    big.resize(52'428'801);
    big.close();
    EXPECT_FALSE(presenter->open({dir.path() + "/big.png", std::nullopt, false}));
    EXPECT_FALSE(presenter->open({dir.path() + "/missing.png", std::nullopt, false}));
    EXPECT_TRUE(editing.isEmpty());
}

// Finishing the editor from outside (ScreenGrabs turned off): under a text being typed only the
// typing ends, its words kept; with no text open the editor closes without a result.
TEST_F(ScreenshotEditorPresenterTest, FinishingTheEditorEndsATextBeingTypedAndThenCloses)
{
    ASSERT_TRUE(presenter->open({dir.path() + "/other.png", dir.path() + "/other.png", false}));
    ASSERT_TRUE(shows());
    presenter->controller()->model().setTool(ScreenshotEditorTool::text);
    editorTestDrag(presenter->controller()->canvas(), {300, 200}, {300, 200}, 1);
    ASSERT_TRUE(presenter->controller()->canvas()->textField());
    presenter->controller()->canvas()->textField()->setText(QStringLiteral("typed"));
    presenter->finishEditor();
    ASSERT_TRUE(presenter->controller());
    EXPECT_FALSE(presenter->controller()->canvas()->textField());
    EXPECT_EQ(presenter->controller()->model().history().annotations.size(), 1u);
    EXPECT_EQ(editing, QList<bool>{true});
    presenter->finishEditor();
    EXPECT_FALSE(presenter->controller());
    EXPECT_EQ(editing, (QList<bool>{true, false}));
}

// The main thread goes on while a picture decodes: a timer on it ticks, and only its ticks open
// the decoder's gate, so the editor can show only if open() left the decoding to another thread.
TEST_F(ScreenshotEditorPresenterTest, TheMainThreadGoesOnWhileThePictureDecodes)
{
    auto decoder = std::make_shared<test::GatedImageDecoder>();
    presenter = makePresenter(decoder);
    int ticks = 0;
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (++ticks == 5)
            decoder->gate.release();
    });
    int ticksWhenShown = -1;
    QObject::connect(presenter.get(), &ScreenshotEditorPresenter::openingEnded, [&] { ticksWhenShown = ticks; });
    timer.start();
    const EditableImage shot{dir.path() + "/screenshots/Shot.png", dir.path() + "/screenshots/Shot.png", true};
    ASSERT_TRUE(presenter->open(shot));
    EXPECT_FALSE(presenter->controller()) << "the picture is still decoding";
    EXPECT_EQ(presenter->editing(), shot) << "an editor opening holds its image";
    ASSERT_TRUE(shows());
    EXPECT_GE(ticksWhenShown, 5) << "the main thread was held while the picture decoded";
    EXPECT_EQ(presenter->editing(), shot);
    presenter->controller()->cancel();
    EXPECT_EQ(editing, (QList<bool>{true, false}));
    EXPECT_EQ(activated, QList<platform::ProcessId>{4242});
}

// Pictures that would make the decoder work far beyond their size: open takes each (it is a
// picture), no editor shows, and the user is told it is too large to open. A picture of the same
// kinds within the limits opens.
TEST_F(ScreenshotEditorPresenterTest, APictureTooLargeToOpenIsReported)
{
    struct Case {
        const char* name;
        QByteArray data;
    };
    const Case cases[] = {
        {"scans.jpg", test::repeatedScanJpeg(2000, 5000)},
        {"frame.gif", test::oversizedFrameGif(16, 65535, 20000)},
        {"pixels.tif", test::deflatedTiff(10001, 10000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        notices.shown.clear();
        ASSERT_TRUE(presenter->open({writeFile(c.name, c.data), std::nullopt, false}));
        ASSERT_TRUE(test::waitUntil([&] { return !presenter->editing(); }, std::chrono::seconds(30)));
        EXPECT_FALSE(presenter->controller());
        EXPECT_EQ(notices.shown, QStringList{"Couldn’t open the image: it’s too large."});
    }
    EXPECT_TRUE(editing.isEmpty());
    ASSERT_TRUE(presenter->open({writeFile("within.jpg", test::repeatedScanJpeg(640, 0)), std::nullopt, false}));
    ASSERT_TRUE(shows());
    EXPECT_EQ(presenter->controller()->canvas()->parentWidget(), presenter->controller());
    presenter->controller()->cancel();
}

// Ending the editor (as turning ScreenGrabs off does) while the picture decodes: no editor shows after.
TEST_F(ScreenshotEditorPresenterTest, CancellingWhileThePictureDecodesShowsNoEditor)
{
    auto decoder = std::make_shared<test::GatedImageDecoder>();
    presenter = makePresenter(decoder);
    bool ended = false;
    QObject::connect(presenter.get(), &ScreenshotEditorPresenter::openingEnded, [&] { ended = true; });
    ASSERT_TRUE(presenter->open({dir.path() + "/other.png", dir.path() + "/other.png", false}));
    presenter->finishEditor();
    EXPECT_TRUE(ended);
    EXPECT_FALSE(presenter->editing());
    decoder->gate.release();
    ASSERT_TRUE(platform::ImageDecodingBudget::openingThreads().waitForDone(30000));
    QCoreApplication::processEvents();
    EXPECT_FALSE(presenter->controller());
    EXPECT_TRUE(editing.isEmpty());
}

// What the user opens goes before work nobody waits on. A thumbnail holding its large turn (as one
// of a 10,000-square HEIC grid does for seconds in libheif) does not hold up a large picture
// opened in the editor: no wait, and the editor shows while the thumbnail still decodes.
TEST_F(ScreenshotEditorPresenterTest, AThumbnailDecodingNeverHoldsUpAnOpening)
{
    test::HeldDecodingTurn thumbnail(platform::ImageDecodingPurpose::background);
    ASSERT_TRUE(thumbnail.held());
    QSignalSpy waits(presenter.get(), &ScreenshotEditorPresenter::openingWaits);
    notices.shown.clear();
    ASSERT_TRUE(presenter->open({writeFile("large.tif", test::deflatedTiff(5000, 4000)), std::nullopt, false}));
    ASSERT_TRUE(shows());
    EXPECT_EQ(waits.count(), 0);
    EXPECT_TRUE(notices.shown.isEmpty()) << notices.shown.join(", ").toStdString();
    presenter->controller()->cancel();
}

// A large picture opened while another one the user opened decodes (the preview's) waits for it,
// and the user is told at once, even while thumbnails waiting for their own turn hold every thread
// they may take; the notice stays while the wait lasts. The editor shows once the other picture is
// done, while the thumbnails still wait.
TEST_F(ScreenshotEditorPresenterTest, AWaitIsToldAtOnceWhileThumbnailsWaitForTheirTurn)
{
    platform::ImageDecodingBudget& budget = platform::ImageDecodingBudget::shared();
    test::HeldDecodingTurn thumbnail(platform::ImageDecodingPurpose::background);
    ASSERT_TRUE(thumbnail.held());
    const QString large = writeFile("large.tif", test::deflatedTiff(3000, 3000));
    // As many thumbnails as their threads take, each waiting for the thumbnails' turn.
    const int threads = platform::ImageDecodingBudget::backgroundThreads().maxThreadCount();
    QList<QFuture<std::optional<QImage>>> thumbnails;
    for (int i = 0; i < threads; ++i)
        thumbnails << ScreengrabThumbnails::shared().load(large, 640);
    ASSERT_TRUE(test::waitUntil([&] { return budget.waitingForLargeTurn() == threads; }, std::chrono::seconds(30)))
        << budget.waitingForLargeTurn() << " of " << threads << " thumbnails wait";

    std::optional<test::HeldDecodingTurn> preview(std::in_place, platform::ImageDecodingPurpose::opening);
    ASSERT_TRUE(preview->held());
    QSignalSpy waits(presenter.get(), &ScreenshotEditorPresenter::openingWaits);
    notices.shown.clear();
    ASSERT_TRUE(presenter->open({large, std::nullopt, false}));
    ASSERT_TRUE(waits.wait(30000)) << "nothing told the user that the picture waits";
    EXPECT_EQ(notices.shown, QStringList{"Waiting for another picture to open…"});
    // Longer than a notice stays: it is shown again.
    ASSERT_TRUE(test::waitUntil([&] { return notices.shown.size() >= 2; }, std::chrono::seconds(30)));
    EXPECT_FALSE(presenter->controller());
    preview.reset();
    ASSERT_TRUE(shows());
    EXPECT_EQ(budget.waitingForLargeTurn(), threads) << "the thumbnails still wait";
    presenter->controller()->cancel();
    thumbnail.release();
    for (auto& made : thumbnails) {
        ASSERT_TRUE(test::waitUntil([&] { return made.isFinished(); }, std::chrono::seconds(60)));
        EXPECT_TRUE(made.result());
    }
}

// While a picture still waits (nothing on the screen yet), a second request is not lost: the same
// picture asked again says again that it waits and opens once the turn is free; another picture
// takes its place and opens at once when it is small, the first one's wait given up.
TEST_F(ScreenshotEditorPresenterTest, ASecondRequestWhileThePictureWaitsIsNotLost)
{
    platform::ImageDecodingBudget& budget = platform::ImageDecodingBudget::shared();
    const EditableImage large{writeFile("large.tif", test::deflatedTiff(5000, 4000)), std::nullopt, false};
    const EditableImage other{dir.path() + "/other.png", dir.path() + "/other.png", false};
    struct Case {
        const char* name;
        EditableImage second;
        bool waitsForTheTurn;
    };
    const Case cases[] = {
        {"the same picture again", large, true},
        {"another picture", other, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<test::HeldDecodingTurn> preview(std::in_place, platform::ImageDecodingPurpose::opening);
        ASSERT_TRUE(preview->held());
        QSignalSpy waits(presenter.get(), &ScreenshotEditorPresenter::openingWaits);
        notices.shown.clear();
        ASSERT_TRUE(presenter->open(large));
        ASSERT_TRUE(waits.wait(30000));
        ASSERT_EQ(notices.shown.size(), 1);
        EXPECT_TRUE(presenter->open(c.second));
        EXPECT_EQ(presenter->editing(), c.second);
        if (c.waitsForTheTurn) {
            EXPECT_EQ(notices.shown.size(), 2) << "asked again: the wait is told again";
            EXPECT_EQ(notices.shown.last(), "Waiting for another picture to open…");
            EXPECT_FALSE(presenter->controller());
            preview.reset();
        } else {
            ASSERT_TRUE(test::waitUntil([&] { return budget.waitingForLargeTurn() == 0; }, std::chrono::seconds(30)))
                << "the first picture still waits for its turn";
        }
        ASSERT_TRUE(shows());
        EXPECT_EQ(presenter->editing(), c.second);
        presenter->controller()->cancel();
        preview.reset();
        ASSERT_TRUE(platform::ImageDecodingBudget::openingThreads().waitForDone(30000));
    }
}

// Closing an editor whose picture waits for its turn gives the wait up at once: the decoding does
// not stay waiting (and then decode for nothing) while the other picture holds the turn.
TEST_F(ScreenshotEditorPresenterTest, AClosedEditorStopsWaitingForItsTurn)
{
    platform::ImageDecodingBudget& budget = platform::ImageDecodingBudget::shared();
    test::HeldDecodingTurn preview(platform::ImageDecodingPurpose::opening);
    ASSERT_TRUE(preview.held());
    QSignalSpy waits(presenter.get(), &ScreenshotEditorPresenter::openingWaits);
    ASSERT_TRUE(presenter->open({writeFile("large.tif", test::deflatedTiff(5000, 4000)), std::nullopt, false}));
    ASSERT_TRUE(waits.wait(30000));
    EXPECT_EQ(budget.waitingForLargeTurn(), 1);
    presenter->finishEditor();
    EXPECT_TRUE(platform::ImageDecodingBudget::openingThreads().waitForDone(30000))
        << "the closed editor's picture still waits for the turn";
    EXPECT_EQ(budget.waitingForLargeTurn(), 0);
    EXPECT_FALSE(presenter->controller());
}

// Closing the editor while its picture decodes stops the decoding at its next check: the decoder,
// let go only after the close, gives no picture.
TEST_F(ScreenshotEditorPresenterTest, AClosedEditorsDecodingStopsAtItsNextCheck)
{
    struct Case {
        const char* name;
        QByteArray data;
    };
    QImage png(4000, 3000, QImage::Format_RGB32);
    png.fill(QColor(40, 120, 200));
    QByteArray pngData;
    QBuffer buffer(&pngData);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(png.save(&buffer, "PNG"));
    const Case cases[] = {
        {"picture.tif", test::deflatedTiff(5000, 4000)},
        {"picture.png", pngData},
        {"picture.jpg", test::repeatedScanJpeg(4000, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoder = std::make_shared<test::HeldImageDecoder>(test::HeldImageDecoder::Held::decode);
        presenter = makePresenter(decoder);
        ASSERT_TRUE(presenter->open({writeFile(c.name, c.data), std::nullopt, false}));
        ASSERT_TRUE(decoder->reached.tryAcquire(1, 30000));
        presenter->finishEditor();
        decoder->gate.release();
        ASSERT_TRUE(platform::ImageDecodingBudget::openingThreads().waitForDone(30000));
        EXPECT_FALSE(decoder->finishedWithPicture) << "the decoding went on to its end";
        QCoreApplication::processEvents();
        EXPECT_FALSE(presenter->controller());
    }
}

} // namespace
} // namespace vl::screengrabs
