#include "capabilities/screengrabs/editor/screenshot_editor_presenter.h"

#include "common/held_decoding_turn.h"
#include "common/hostile_pictures.h"
#include "common/test_support.h"
#include "platform/imaging/image_decoding.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vl::screengrabs {
namespace {

// A large picture decoded by another part of the program once the turn is free (an opening, as
// the preview's, or a thumbnail), given up when `givenUp` turns true: a test that fails leaves no
// decoding waiting for a turn that never comes.
QFuture<bool> editorTurnTestNextDecoding(const QString& file, platform::ImageDecodingPurpose purpose,
                                         std::shared_ptr<std::atomic<bool>> givenUp)
{
    QThreadPool* threads = purpose == platform::ImageDecodingPurpose::opening
                               ? &platform::ImageDecodingBudget::openingThreads()
                               : &platform::ImageDecodingBudget::backgroundThreads();
    return QtConcurrent::run(threads, [file, purpose, givenUp] {
        platform::ImageDecodingTurn turn;
        turn.purpose = purpose;
        turn.cancelled = [givenUp] { return givenUp->load(); };
        return platform::QtImageDecoder().decodeFileScaled(file, 256, turn).decoded.has_value();
    });
}

// An editor closed while its picture waits for the large turn (held by the picture the preview
// opened) gives its place up at once: it waits no more while the turn is still held, and never
// takes it. Once the turn is free, the next pictures get it: another picture opened, and a
// thumbnail, which waits while any opening waits. Closed as turning ScreenGrabs off does, and by
// the editor's presenter going away.
TEST(ScreenshotEditorTurnTest, AnEditorClosedWhileItWaitsGivesItsPlaceToTheNextPictures)
{
    QTemporaryDir dir;
    const QString large = dir.filePath(QStringLiteral("large.tif"));
    ASSERT_TRUE(test::writeDeflatedTiff(large, 5000, 4000));
    platform::ImageDecodingBudget& budget = platform::ImageDecodingBudget::shared();
    using Presenter = std::unique_ptr<ScreenshotEditorPresenter>;
    struct Case {
        const char* name;
        std::function<void(Presenter&)> close;
    };
    const Case cases[] = {
        {"the editor finished", [](Presenter& presenter) { presenter->finishEditor(); }},
        {"the presenter gone", [](Presenter& presenter) { presenter.reset(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<test::HeldDecodingTurn> preview(std::in_place, platform::ImageDecodingPurpose::opening);
        ASSERT_TRUE(preview->held());
        auto presenter = std::make_unique<ScreenshotEditorPresenter>(ScreenshotEditorPresenter::Environment{});
        QSignalSpy waits(presenter.get(), &ScreenshotEditorPresenter::openingWaits);
        ASSERT_TRUE(presenter->open({large, std::nullopt, false}));
        ASSERT_TRUE(waits.wait(30000)) << "the editor's picture did not wait for the turn";
        ASSERT_EQ(budget.waitingForLargeTurn(), 1);
        c.close(presenter);
        ASSERT_TRUE(test::waitUntil([&] { return budget.waitingForLargeTurn() == 0; }, std::chrono::seconds(30)))
            << "the closed editor's picture still waits for the turn";
        const quint64 turnsBefore = budget.largeTurnsGiven();
        preview.reset();
        const auto givenUp = std::make_shared<std::atomic<bool>>(false);
        const auto end = qScopeGuard([&] { *givenUp = true; });
        QFuture<bool> opened = editorTurnTestNextDecoding(large, platform::ImageDecodingPurpose::opening, givenUp);
        QFuture<bool> thumbnail = editorTurnTestNextDecoding(large, platform::ImageDecodingPurpose::background, givenUp);
        ASSERT_TRUE(test::waitUntil([&] { return opened.isFinished(); }, std::chrono::seconds(60)))
            << "the next picture opened never got the turn";
        EXPECT_TRUE(opened.result());
        ASSERT_TRUE(test::waitUntil([&] { return thumbnail.isFinished(); }, std::chrono::seconds(60)))
            << "the thumbnail never got its turn";
        EXPECT_TRUE(thumbnail.result());
        EXPECT_TRUE(platform::ImageDecodingBudget::openingThreads().waitForDone(30000));
        EXPECT_EQ(budget.largeTurnsGiven(), turnsBefore + 2) << "the closed editor's picture took a turn";
        EXPECT_EQ(budget.waitingForLargeTurn(), 0);
    }
}

} // namespace
} // namespace vl::screengrabs
