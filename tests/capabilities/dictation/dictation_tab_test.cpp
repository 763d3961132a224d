// The Dictation tab over a real history in a temporary folder: the chips judged at a fixed time,
// the query, copy and paste, the footer, deletion while playing, the Delete keys, the rows'
// relative times moving on, and the results view rendered offscreen with its translation open.
#include "capabilities/dictation/tab/dictation_tab_content.h"
#include "capabilities/dictation/tab/dictation_tab_results.h"
#include "capabilities/dictation/tab/audio_transport_view.h"
#include "capabilities/dictation/tab/local_dictation_translation_view.h"

#include "capabilities/dictation/dictation_descriptor.h"
#include "common/test_support.h"
#include "core/capability_catalog.h"
#include "core/capability_fixture.h"
#include "foundation/file_manager.h"
#include "framework/widgets/clear_all_button.h"
#include "platform/audio/simulated_audio_player.h"
#include "quicksearch/views/quick_search_action_button.h"
#include "quicksearch/views/quick_search_empty_state.h"
#include "quicksearch/views/quick_search_information.h"
#include "quicksearch/views/quick_search_row_list.h"
#include "speech/speech_test_support.h"
#include "support/manual_scheduler.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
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

// Answers every translation on the scheduler's next turn with the Spanish of the test's dictation.
class ScheduledTranslator final : public vl::language::TextTranslating {
public:
    explicit ScheduledTranslator(vl::support::ManualScheduler& scheduler) : m_scheduler(scheduler) {}
    quint64 translate(const QString&, const QString&, const QString&, Completion completion) override
    {
        m_scheduler.schedule(std::chrono::milliseconds(0), [completion] {
            completion(vl::language::TranslateResult::translated(QStringLiteral("Va de frente diez metros")));
        });
        return ++m_last;
    }
    void cancel(quint64) override {}

private:
    vl::support::ManualScheduler& m_scheduler;
    quint64 m_last = 0;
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
        // Time moves on with the scheduler.
        environment.now = [this] { return now.addMSecs(scheduler.elapsed().count()); };
        environment.scheduler = &scheduler;
        environment.translation.translator = &translator;
        environment.translation.installedPairs = [] {
            return std::vector<std::pair<QString, QString>>{{QStringLiteral("en"), QStringLiteral("es")},
                                                            {QStringLiteral("en"), QStringLiteral("fr")}};
        };
        environment.translation.pair = [] {
            return vl::language::TranslationLanguagePair::make(QStringLiteral("en"), QStringLiteral("es"));
        };
        environment.translation.scheduler = &scheduler;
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
    ScheduledTranslator translator{scheduler};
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

// The value of the detail's "Status" row.
QString dictationStatusOf(const vl::dictation::DictationTabResults& results)
{
    auto* row = results.detail()->findChild<vl::quicksearch::QuickSearchInformationRow*>(
        QStringLiteral("palette.dictation.detail.status"));
    return row ? row->valueLabel()->text() : QString();
}

TEST_F(DictationTabTest, ResultsShowTheEmptyStateTheListAndTheDetail)
{
    vl::app::QuickSearchContentContext context;
    {
        std::unique_ptr<QWidget> empty(tab->resultsView(context));
        auto* results = static_cast<vl::dictation::DictationTabResults*>(empty.get());
        results->resize(900, 480);
        EXPECT_TRUE(results->showsEmptyState());
        EXPECT_EQ(results->emptyState()->title(), QStringLiteral("Your dictated text will appear here"));
        EXPECT_EQ(results->emptyState()->systemImage(), QStringLiteral("waveform"));
        EXPECT_FALSE(results->clearButton()->isEnabled());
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
    EXPECT_FALSE(results->showsEmptyState());
    EXPECT_TRUE(results->clearButton()->isEnabled());
    EXPECT_EQ(results->list()->rowCount(), 3);
    EXPECT_EQ(results->rowSubtitle(0), QStringLiteral("1:05  ·  2 min. ago"));
    EXPECT_TRUE(results->rowIsPrimary(0));
    EXPECT_FALSE(results->rowIsPrimary(2));
    ASSERT_NE(results->detail(), nullptr);
    EXPECT_EQ(dictationStatusOf(*results), QStringLiteral("Transcribed"));
    for (const char* name : {"copy", "paste", "translate", "showInFinder", "delete"})
        EXPECT_TRUE(results->detailButton(QString::fromUtf8(name))) << name;
    EXPECT_FALSE(results->detailButton(QStringLiteral("transcribe")));
    auto* remove = static_cast<vl::quicksearch::QuickSearchActionButton*>(results->detailButton(QStringLiteral("delete")));
    EXPECT_EQ(remove->caps(), QStringList{QStringLiteral("Backspace")});
    results->show();
    QSignalSpy levels(results->transport()->waveform(), &vl::dictation::RecordingWaveform::samplesLoaded);
    EXPECT_TRUE(levels.wait(5000));
    results->grab().save(vl::test::screenshotPath(QStringLiteral("dictation-tab-detail")));

    // The translation opens under the transcript and translates.
    results->detailButton(QStringLiteral("translate"))->click();
    ASSERT_TRUE(results->detail()->showsTranslation());
    auto* translation = results->detail()->translation();
    scheduler.advance(std::chrono::milliseconds(0));
    ASSERT_TRUE(translation->hasLoadedTargets());
    translation->translateButton()->click();
    scheduler.advance(std::chrono::milliseconds(0));
    EXPECT_EQ(translation->translatedText(), QStringLiteral("Va de frente diez metros"));
    EXPECT_EQ(translation->targetIdentifier(), QStringLiteral("es"));
    // The layouts settle before the picture.
    QCoreApplication::processEvents();
    results->grab().save(vl::test::screenshotPath(QStringLiteral("dictation-tab-translation")));

    // Another entry gets a fresh detail, its translation closed.
    results->setSelection(1);
    EXPECT_FALSE(results->detail()->showsTranslation());
    EXPECT_EQ(dictationStatusOf(*results), QStringLiteral("Transcribed · audio unavailable"));
    EXPECT_FALSE(results->transport()->playButton()->isEnabled());
    results->setSelection(2);
    EXPECT_EQ(dictationStatusOf(*results), QStringLiteral("Recording interrupted"));
    EXPECT_FALSE(results->detailButton(QStringLiteral("copy")));
    EXPECT_FALSE(results->detailButton(QStringLiteral("translate")));
    EXPECT_TRUE(results->detailButton(QStringLiteral("transcribe")));

    // Playing through the transport shows Pause; the selected last entry goes: the selection moves
    // to the new last row, and the playing entry leaving the list stops playback.
    results->transport()->playButton()->click();
    EXPECT_TRUE(tab->player().isPlaying());
    EXPECT_EQ(results->transport()->playButton()->accessibleName(), QStringLiteral("Pause recording"));
    history->deleteEntry(history->entries().at(2));
    EXPECT_EQ(selected, 1);
    EXPECT_FALSE(tab->player().activeEntry());
}

TEST_F(DictationTabTest, TheDeleteButtonShowsCtrlWithAQuery)
{
    record(QStringLiteral("done"), now.addSecs(-120), QStringLiteral("go forward ten meters"));
    vl::app::QuickSearchContentContext context;
    context.query = QStringLiteral("forward");
    std::unique_ptr<QWidget> view(tab->resultsView(context));
    auto* results = static_cast<vl::dictation::DictationTabResults*>(view.get());
    auto* remove = static_cast<vl::quicksearch::QuickSearchActionButton*>(results->detailButton(QStringLiteral("delete")));
    ASSERT_TRUE(remove);
    EXPECT_EQ(remove->caps(), QStringList{QStringLiteral("Ctrl+Backspace")});
}

TEST_F(DictationTabTest, RowTimesMoveOnAsTimePasses)
{
    // Recorded at 23:59 on Tuesday; it is five past midnight on Wednesday.
    record(QStringLiteral("late"), QDateTime(QDate(2026, 12, 15), QTime(23, 59)), QStringLiteral("just before midnight"));
    std::unique_ptr<QWidget> view(tab->resultsView({}));
    auto* results = static_cast<vl::dictation::DictationTabResults*>(view.get());
    using namespace std::chrono_literals;
    const struct {
        std::chrono::milliseconds advance;
        const char* shown;
    } steps[] = {
        {0ms, "6 min. ago"},          // 00:05
        {53min, "59 min. ago"},       // 00:58
        {1min, "1 hr. ago"},          // 00:59
        {22h + 59min, "23 hr. ago"},  // 23:58
        {1min, "yesterday"},          // 23:59, a day on
        {24h, "2 days ago"},          // Thursday 23:59
    };
    for (const auto& step : steps) {
        scheduler.advance(step.advance);
        EXPECT_EQ(results->rowSubtitle(0), QStringLiteral("1:05  ·  ") + QString::fromUtf8(step.shown))
            << step.advance.count();
    }
}

TEST(DictationDurationTest, AnUnrecordedLengthIsReadFromTheAudioFile)
{
    QTemporaryDir folder;
    const QString wav = folder.filePath(QStringLiteral("output.wav"));
    vl::speech::test::writeToneWav(wav, 0.5);
    vl::speech::DictationHistoryEntry entry;
    entry.metadata.duration = 65;
    entry.audioURL = wav;
    EXPECT_DOUBLE_EQ(vl::dictation::dictationDuration(entry), 65);
    entry.metadata.duration = 0;
    EXPECT_NEAR(vl::dictation::dictationDuration(entry), 0.5, 1e-3);
    entry.audioURL = folder.filePath(QStringLiteral("missing.wav"));
    EXPECT_DOUBLE_EQ(vl::dictation::dictationDuration(entry), 0);
    entry.audioURL.reset();
    EXPECT_DOUBLE_EQ(vl::dictation::dictationDuration(entry), 0);
}

TEST(DictationRelativeTimeTest, TextsAndWhenTheyChange)
{
    const QDateTime now(QDate(2026, 12, 16), QTime(12, 0));
    using namespace std::chrono_literals;
    const struct {
        qint64 secondsAgo;
        const char* text;
        std::chrono::milliseconds change;
    } cases[] = {
        {0, "now", 60s},
        {59, "now", 1s},
        {60, "1 min. ago", 60s},
        {3599, "59 min. ago", 1s},
        {3600, "1 hr. ago", 3600s},
        {86399, "23 hr. ago", 1s},
        {86400, "yesterday", 12h},
        {3 * 86400, "3 days ago", 12h},
        {-30, "now", 90s}, // a start in the future
    };
    for (const auto& c : cases) {
        const QDateTime when = now.addSecs(-c.secondsAgo);
        EXPECT_EQ(vl::dictation::dictationRelativeTime(when, now), QString::fromUtf8(c.text)) << c.secondsAgo;
        EXPECT_EQ(vl::dictation::dictationRelativeTimeChange(when, now), c.change) << c.secondsAgo;
    }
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
