// The Dictation tab over a real history in a temporary folder: the chips judged at a fixed time,
// the query, copy and paste, the footer, deletion while playing, the Delete keys, and the results
// view rendered offscreen.
#include "capabilities/dictation/tab/dictation_tab_content.h"
#include "capabilities/dictation/tab/dictation_tab_results.h"
#include "capabilities/dictation/tab/audio_transport_view.h"

#include "capabilities/dictation/dictation_descriptor.h"
#include "common/test_support.h"
#include "core/capability_catalog.h"
#include "core/capability_fixture.h"
#include "foundation/file_manager.h"
#include "platform/audio/simulated_audio_player.h"
#include "speech/speech_test_support.h"
#include "support/manual_scheduler.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using vl::dictation::DictationTabContent;
using vl::dictation::DictationTabFilter;
using vl::speech::DictationRecordingMetadata;
using vl::speech::DictationRecordingState;

struct Sent {
    QString text;
    bool pastes = false;
};

class DictationTabTest : public ::testing::Test {
protected:
    DictationTabTest()
    {
        // The tab's declared actions come from the catalogue: Dictation's own declaration in it.
        auto descriptors = vl::test::fixtureDescriptors();
        for (auto& descriptor : descriptors)
            if (descriptor.capability == vl::core::Capability::dictation)
                descriptor = vl::dictation::dictationDescriptor();
        vl::core::CapabilityCatalog::resetForTesting();
        vl::core::CapabilityCatalog::registerDescriptors(std::move(descriptors));
        history = std::make_unique<vl::speech::DictationHistoryService>(
            vl::foundation::FileManager::standard(), folder(), QStringLiteral("1.0"));
        DictationTabContent::Environment environment;
        environment.history = history.get();
        environment.player = std::make_unique<vl::speech::DictationAudioPlayer>(
            [this] {
                auto made = std::make_unique<vl::platform::SimulatedAudioPlayer>();
                lastPlayer = made.get();
                return made;
            },
            nullptr, &scheduler);
        environment.filter = [this] { return chip; };
        environment.now = [this] { return now; };
        environment.sendText = [this](const QString& text, bool pastes, const vl::app::QuickSearchContentActions&) {
            sent.push_back({text, pastes});
        };
        tab = std::make_unique<DictationTabContent>(std::move(environment));
    }

    QString folder() const { return root.filePath(QStringLiteral("recordings")); }

    // One recording on disk, then the history reloaded.
    void record(const QString& id, const QDateTime& when, const QString& result,
                std::optional<DictationRecordingState> state = DictationRecordingState::completed,
                std::optional<QString> error = std::nullopt, bool audio = true)
    {
        const QString at = QDir(folder()).filePath(id);
        QDir().mkpath(at);
        DictationRecordingMetadata metadata;
        metadata.id = id;
        metadata.datetime = QDateTime::fromSecsSinceEpoch(when.toSecsSinceEpoch(), Qt::UTC);
        metadata.duration = 65;
        metadata.languageSelected = QStringLiteral("en-US");
        metadata.result = result;
        metadata.audioFile = QStringLiteral("output.wav");
        metadata.appVersion = QStringLiteral("1.0");
        metadata.state = state;
        metadata.transcriptionError = error;
        if (audio)
            vl::speech::test::writeToneWav(QDir(at).filePath(QStringLiteral("output.wav")), 0.5);
        history->writeMetadata(metadata, at);
        history->reload();
    }

    QStringList ids(const QString& query = {}) const { return tab->entryIDs(query); }

    QTemporaryDir root;
    vl::support::ManualScheduler scheduler;
    std::unique_ptr<vl::speech::DictationHistoryService> history;
    std::unique_ptr<DictationTabContent> tab;
    vl::platform::SimulatedAudioPlayer* lastPlayer = nullptr;
    std::optional<DictationTabFilter> chip;
    QDateTime now = QDateTime(QDate(2026, 12, 16), QTime(0, 5)); // a Wednesday, five past midnight
    std::vector<Sent> sent;
};

TEST_F(DictationTabTest, ChipsJudgeDatesAndStatesAtTheTimeOfTheCall)
{
    record(QStringLiteral("today"), now.addSecs(-60), QStringLiteral("five to midnight is over"));
    record(QStringLiteral("yesterday"), QDateTime(QDate(2026, 12, 15), QTime(23, 59)), QStringLiteral("just before"));
    record(QStringLiteral("monday"), QDateTime(QDate(2026, 12, 14), QTime(9, 0)), QStringLiteral("start of week"));
    record(QStringLiteral("lastweek"), QDateTime(QDate(2026, 12, 13), QTime(23, 0)), QStringLiteral("last sunday"));
    record(QStringLiteral("failed"), QDateTime(QDate(2026, 12, 1), QTime(8, 0)), {}, DictationRecordingState::failed,
           QStringLiteral("no"));
    record(QStringLiteral("interrupted"), QDateTime(QDate(2026, 12, 2), QTime(8, 0)), {}, DictationRecordingState::interrupted);
    record(QStringLiteral("legacyerror"), QDateTime(QDate(2026, 12, 3), QTime(8, 0)), {}, std::nullopt, QStringLiteral("old"));
    record(QStringLiteral("completederror"), QDateTime(QDate(2026, 12, 4), QTime(8, 0)), QStringLiteral("fine"),
           DictationRecordingState::completed, QStringLiteral("kept"));

    const struct {
        std::optional<DictationTabFilter> chip;
        QStringList expected;
    } cases[] = {
        {DictationTabFilter::today, {QStringLiteral("today")}},
        {DictationTabFilter::thisWeek, {QStringLiteral("today"), QStringLiteral("yesterday"), QStringLiteral("monday")}},
        {DictationTabFilter::unfinished, {QStringLiteral("legacyerror"), QStringLiteral("interrupted"), QStringLiteral("failed")}},
        {DictationTabFilter::other, {}},
    };
    for (const auto& c : cases) {
        chip = c.chip;
        EXPECT_EQ(ids(), c.expected) << int(*c.chip);
    }
    chip.reset();
    EXPECT_EQ(tab->rowCount({}), 8);
}

TEST_F(DictationTabTest, QueriesMatchTheShownTranscript)
{
    record(QStringLiteral("a"), now.addSecs(-30), QStringLiteral("please go forward ten meters"));
    record(QStringLiteral("b"), now.addSecs(-20), {}, DictationRecordingState::failed, QStringLiteral("x"));
    record(QStringLiteral("c"), now.addSecs(-10), {}, DictationRecordingState::interrupted);
    const struct {
        const char* query;
        QStringList expected;
    } cases[] = {
        {"  FORWARD \n", {QStringLiteral("a")}},
        {" \n\t ", {QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a")}},
        {"transcription UNAVAILABLE", {QStringLiteral("b")}},
        {"recording interrupted", {QStringLiteral("c")}},
        {"backward", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ids(QString::fromUtf8(c.query)), c.expected) << c.query;
    EXPECT_FALSE(tab->entry(-1, {}));
    EXPECT_FALSE(tab->entry(3, {}));
}

TEST_F(DictationTabTest, CopyPasteAndFooterNeedATranscript)
{
    record(QStringLiteral("empty"), now.addSecs(-20), {}, DictationRecordingState::failed, QStringLiteral("x"));
    record(QStringLiteral("full"), now.addSecs(-10), QStringLiteral(" keep  spaces "));
    const vl::app::QuickSearchContentActions actions;
    tab->activate(1, {}, actions);
    tab->paste(1, {}, actions);
    EXPECT_TRUE(sent.empty());
    EXPECT_FALSE(tab->canPaste(1, {}));
    const auto emptyFooter = tab->footerActions(1, {});
    EXPECT_FALSE(emptyFooter.primary);
    ASSERT_EQ(emptyFooter.secondary.size(), 1u);
    EXPECT_EQ(emptyFooter.secondary[0].title, QStringLiteral("Delete"));

    tab->activate(0, {}, actions);
    tab->paste(0, {}, actions);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].text, QStringLiteral(" keep  spaces "));
    EXPECT_FALSE(sent[0].pastes);
    EXPECT_TRUE(sent[1].pastes);
    EXPECT_TRUE(tab->canPaste(0, {}));
    const auto footer = tab->footerActions(0, {});
    EXPECT_EQ(footer.primary, QStringLiteral("Copy"));
    EXPECT_EQ(footer.secondary.size(), 2u);
    // Past the end: the tab's declared actions, nothing to play or delete.
    EXPECT_EQ(tab->footerActions(5, {}), footer);
    EXPECT_FALSE(tab->playback(5, {}));
    EXPECT_FALSE(tab->deletionConfirmation(5, {}));
}

TEST_F(DictationTabTest, DeletingThePlayingEntryStopsItFirst)
{
    record(QStringLiteral("one"), now.addSecs(-10), QStringLiteral("hello"));
    auto playback = tab->playback(0, {});
    ASSERT_TRUE(playback);
    EXPECT_EQ(playback->title, QStringLiteral("Play"));
    playback->toggle();
    EXPECT_TRUE(tab->player().isPlaying());
    EXPECT_EQ(tab->playback(0, {})->title, QStringLiteral("Pause"));

    const auto confirmation = tab->deletionConfirmation(0, {});
    ASSERT_TRUE(confirmation);
    EXPECT_EQ(confirmation->title, QStringLiteral("Delete this recording?"));
    EXPECT_EQ(confirmation->message, QStringLiteral("Its audio and transcript will be removed from this computer."));
    const QStringList calls = lastPlayer->calls();
    confirmation->deleteAction();
    EXPECT_FALSE(tab->player().activeEntry());
    EXPECT_EQ(tab->rowCount({}), 0);
    EXPECT_FALSE(QDir(folder()).exists(QStringLiteral("one")));
}

TEST_F(DictationTabTest, DeleteKeysTakeCtrlOnceAQueryOrChipIsSet)
{
    EXPECT_EQ(tab->deleteKeys({}).shownKeys(), QStringList{QStringLiteral("Backspace")});
    EXPECT_EQ(tab->deleteKeys(QStringLiteral("h")).shownKeys(),
              (QStringList{QStringLiteral("Ctrl"), QStringLiteral("Backspace")}));
    chip = DictationTabFilter::today;
    EXPECT_EQ(tab->deleteKeys({}).keys, (QStringList{QStringLiteral("⌘"), QStringLiteral("⌫")}));
}

TEST_F(DictationTabTest, ResultsShowTheEmptyStateTheListAndTheDetail)
{
    vl::app::QuickSearchContentContext context;
    {
        std::unique_ptr<QWidget> empty(tab->resultsView(context));
        auto* results = static_cast<vl::dictation::DictationTabResults*>(empty.get());
        results->resize(900, 480);
        EXPECT_TRUE(results->emptyState()->isVisibleTo(results));
        EXPECT_TRUE(results->emptyState()->text().contains(QStringLiteral("Your dictated text will appear here")));
        results->grab().save(vl::test::screenshotPath(QStringLiteral("dictation-tab-empty")));
    }
    record(QStringLiteral("interrupted"), now.addSecs(-7200), {}, DictationRecordingState::interrupted);
    record(QStringLiteral("noaudio"), now.addSecs(-3600), QStringLiteral("no file kept"), DictationRecordingState::completed,
           std::nullopt, false);
    record(QStringLiteral("done"), now.addSecs(-120), QStringLiteral("go forward ten meters"));
    int selected = -1;
    context.actions.selectRow = [&](int row) { selected = row; };
    std::unique_ptr<QWidget> view(tab->resultsView(context));
    auto* results = static_cast<vl::dictation::DictationTabResults*>(view.get());
    results->resize(900, 480);
    EXPECT_EQ(results->list()->count(), 3);
    ASSERT_NE(results->detail(), nullptr);
    EXPECT_EQ(results->detail()->findChild<QLabel*>(QStringLiteral("dictationStatus"))->text(), QStringLiteral("Transcribed"));
    EXPECT_TRUE(results->detailButton(QStringLiteral("copy")));
    EXPECT_TRUE(results->detailButton(QStringLiteral("showInFinder")));
    EXPECT_TRUE(results->detailButton(QStringLiteral("delete"))->text().contains(QStringLiteral("Backspace")));
    results->grab().save(vl::test::screenshotPath(QStringLiteral("dictation-tab-detail")));

    results->setSelection(1);
    EXPECT_EQ(results->detail()->findChild<QLabel*>(QStringLiteral("dictationStatus"))->text(),
              QStringLiteral("Transcribed · audio unavailable"));
    results->setSelection(2);
    EXPECT_EQ(results->detail()->findChild<QLabel*>(QStringLiteral("dictationStatus"))->text(), QStringLiteral("Recording interrupted"));
    EXPECT_FALSE(results->detailButton(QStringLiteral("copy")));
    EXPECT_TRUE(results->detailButton(QStringLiteral("transcribe")));

    // The selected last entry goes: the selection moves to the new last row; the playing entry
    // leaving the list stops playback.
    tab->togglePlayback(history->entries().at(2));
    EXPECT_TRUE(tab->player().isPlaying());
    history->deleteEntry(history->entries().at(2));
    EXPECT_EQ(selected, 1);
    EXPECT_FALSE(tab->player().activeEntry());
}

TEST(DictationStatusTextTest, FirstMatchWins)
{
    vl::speech::DictationHistoryEntry entry;
    entry.audioURL = QStringLiteral("/tmp/output.wav");
    const struct {
        std::optional<DictationRecordingState> state;
        std::optional<QString> error;
        bool transcribing;
        bool audio;
        const char* text;
    } cases[] = {
        {DictationRecordingState::completed, std::nullopt, true, true, "Transcribing…"},
        {DictationRecordingState::recording, std::nullopt, false, true, "Recording"},
        {DictationRecordingState::transcribing, std::nullopt, false, true, "Transcribing…"},
        {DictationRecordingState::interrupted, std::nullopt, false, true, "Recording interrupted"},
        {DictationRecordingState::failed, std::nullopt, false, true, "Transcription failed"},
        {std::nullopt, QStringLiteral("e"), false, true, "Transcription failed"},
        {std::nullopt, std::nullopt, false, true, "Transcribed"},
        {DictationRecordingState::completed, QStringLiteral("e"), false, false, "Transcribed · audio unavailable"},
    };
    for (const auto& c : cases) {
        entry.metadata.state = c.state;
        entry.metadata.transcriptionError = c.error;
        entry.audioURL = c.audio ? std::optional<QString>(QStringLiteral("/tmp/output.wav")) : std::nullopt;
        EXPECT_EQ(vl::dictation::dictationStatusText(entry, c.transcribing), QString::fromUtf8(c.text));
    }
}

} // namespace
