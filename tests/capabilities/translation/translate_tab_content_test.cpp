// The Translate tab's model on the manual scheduler, over a translator and a speaker the tests
// answer: the pause, failures that are not retried, Ctrl+T, choosing a target, saving, reading.
#include "capabilities/translation/translate_tab_content.h"

#include "support/manual_scheduler.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace std::chrono_literals;
using vl::language::TranslateFailure;
using vl::language::TranslateResult;
using vl::language::TranslationLanguagePair;
using vl::translation::RecentTranslations;
using vl::translation::TranslateTabContent;

class ScriptedTranslator final : public vl::language::TextTranslating {
public:
    struct Call {
        quint64 id;
        QString text, source, target;
        Completion completion;
        bool open = true;
    };
    quint64 translate(const QString& text, const QString& source, const QString& target, Completion completion) override
    {
        for (Call& call : calls) {
            if (call.open) {
                call.open = false;
                call.completion(TranslateResult::wasCancelled());
            }
        }
        calls.push_back({++last, text, source, target, std::move(completion)});
        return last;
    }
    void cancel(quint64 id) override
    {
        for (Call& call : calls) {
            if (call.id == id && call.open) {
                call.open = false;
                ++cancellations;
                call.completion(TranslateResult::wasCancelled());
            }
        }
    }
    void refresh() override { ++refreshes; }
    void answer(size_t index, TranslateResult result)
    {
        Call& call = calls.at(index);
        ASSERT_TRUE(call.open);
        call.open = false;
        call.completion(result);
    }
    std::vector<Call> calls;
    quint64 last = 0;
    int cancellations = 0;
    int refreshes = 0;
};

class ScriptedSpeaker final : public vl::language::TranslationSpeaking {
public:
    void speak(const QString& text, const QString& language, Answer answer) override
    {
        spoken.push_back(text + QStringLiteral("|") + language);
        answers.push_back(std::move(answer));
        busy = true;
        Q_EMIT busyChanged();
    }
    bool isBusy() const override { return busy; }
    void stop() override
    {
        ++stops;
        busy = false;
        Q_EMIT busyChanged();
    }
    QStringList spoken;
    std::vector<Answer> answers;
    bool busy = false;
    int stops = 0;
};

class TranslateTabContentTest : public ::testing::Test {
protected:
    TranslateTabContentTest() { makeContent(); }

    // The tab over the test's translator and speaker; `installedPairs` none: not known.
    void makeContent(std::function<std::vector<std::pair<QString, QString>>()> installedPairs = {})
    {
        TranslateTabContent::Environment environment;
        environment.recents = &recents;
        environment.speaker = &speaker;
        environment.translator = &translator;
        environment.scheduler = &scheduler;
        environment.isEnabled = [this] { return enabled; };
        environment.languagePair = [this] { return pair; };
        environment.setOtherLanguage = [this](const QString& code) { storedOther.push_back(code); };
        environment.installedPairs = std::move(installedPairs);
        content = std::make_unique<TranslateTabContent>(std::move(environment));
        content->holdPaletteOpen = [this](bool held) { holds.push_back(held); };
    }

    vl::app::QuickSearchContentActions actions()
    {
        vl::app::QuickSearchContentActions a;
        a.copy = [this](const QString& text) { log.push_back(QStringLiteral("copy ") + text); };
        a.paste = [this](const QString& text, bool restores) {
            log.push_back(QStringLiteral("paste ") + text + (restores ? QStringLiteral(" restoring") : QString()));
        };
        a.clearQuery = [this] { log.push_back(QStringLiteral("clear")); };
        a.selectRow = [this](int row) { log.push_back(QStringLiteral("select %1").arg(row)); };
        return a;
    }

    // Types the query and lets the pause run out.
    void typeAndWait(const QString& query)
    {
        content->queryChanged(query);
        scheduler.advance(300ms);
    }

    RecentTranslations recents;
    ScriptedSpeaker speaker;
    ScriptedTranslator translator;
    vl::support::ManualScheduler scheduler;
    bool enabled = true;
    TranslationLanguagePair pair{QStringLiteral("en"), QStringLiteral("es")};
    QStringList storedOther;
    std::vector<bool> holds;
    QStringList log;
    std::unique_ptr<TranslateTabContent> content;
};

const QString english = QStringLiteral("The cat is sleeping on the red sofa while the children play in the garden.");
const QString french = QStringLiteral("Le chat dort sur le canapé rouge pendant que les enfants jouent dans le jardin.");

TEST_F(TranslateTabContentTest, ThreeQuickPrefixesTranslateOnceAfterThePause)
{
    content->queryChanged(QStringLiteral("ca"));
    scheduler.advance(100ms);
    content->queryChanged(QStringLiteral("cat"));
    scheduler.advance(100ms);
    content->queryChanged(QStringLiteral(" cats\n"));
    scheduler.advance(299ms);
    EXPECT_TRUE(translator.calls.empty());
    scheduler.advance(1ms);
    ASSERT_EQ(translator.calls.size(), 1u);
    EXPECT_EQ(translator.calls[0].text, QStringLiteral("cats"));
    // A short text is the user's own language: into the other one.
    EXPECT_EQ(translator.calls[0].source, QStringLiteral("en"));
    EXPECT_EQ(translator.calls[0].target, QStringLiteral("es"));
    EXPECT_TRUE(content->isTranslating());
    EXPECT_EQ(holds, std::vector<bool>{true});
    EXPECT_EQ(content->rowCount(QStringLiteral("cats")), 0);

    translator.answer(0, TranslateResult::translated(QStringLiteral("gatos")));
    EXPECT_FALSE(content->isTranslating());
    EXPECT_EQ(holds, (std::vector<bool>{true, false}));
    EXPECT_EQ(content->currentTranslationText(QStringLiteral("cats ")), QStringLiteral("gatos"));
    EXPECT_EQ(content->rowCount(QStringLiteral("cats")), 1);
    // The same text again (a trailing space): nothing new starts.
    content->queryChanged(QStringLiteral("cats "));
    scheduler.advance(1s);
    EXPECT_EQ(translator.calls.size(), 1u);
}

TEST_F(TranslateTabContentTest, DirectionFollowsTheDetectedLanguage)
{
    typeAndWait(french);
    ASSERT_EQ(translator.calls.size(), 1u);
    EXPECT_EQ(translator.calls[0].source, QStringLiteral("fr"));
    EXPECT_EQ(translator.calls[0].target, QStringLiteral("en"));
    typeAndWait(english);
    EXPECT_EQ(translator.calls.back().source, QStringLiteral("en"));
    EXPECT_EQ(translator.calls.back().target, QStringLiteral("es"));
}

// With the installed pairs known, text nobody chose a target for goes where this computer can
// take it, and the target menu offers only those languages.
TEST_F(TranslateTabContentTest, TheTargetFollowsTheInstalledPairs)
{
    std::vector<std::pair<QString, QString>> installed{
        {QStringLiteral("en"), QStringLiteral("es")}, {QStringLiteral("es"), QStringLiteral("en")},
        {QStringLiteral("fr"), QStringLiteral("es")}, {QStringLiteral("es"), QStringLiteral("fr")},
        {QStringLiteral("es"), QStringLiteral("pt")}};
    makeContent([&installed] { return installed; });

    const struct {
        QString text, source, target;
        std::vector<QString> choices;
    } cases[] = {
        // French into English is not installed; French into Spanish is.
        {french, "fr", "es", {"es"}},
        {english, "en", "es", {"es"}},
        // Spanish: into my language first.
        {QStringLiteral("El gato duerme en el sofá rojo mientras los niños juegan en el jardín."), "es", "en",
         {"en", "fr", "pt"}},
    };
    for (const auto& c : cases) {
        content->reset();
        typeAndWait(c.text);
        ASSERT_FALSE(translator.calls.empty());
        EXPECT_EQ(translator.calls.back().source, c.source);
        EXPECT_EQ(translator.calls.back().target, c.target) << c.text.toStdString();
        std::vector<QString> codes;
        for (const auto& language : content->targetChoices(c.text))
            codes.push_back(language.code);
        std::sort(codes.begin(), codes.end());
        EXPECT_EQ(codes, c.choices) << c.text.toStdString();
    }
    // Nothing installed from the language: the preferences' target, whose failure says so.
    installed.clear();
    content->reset();
    typeAndWait(french);
    EXPECT_EQ(translator.calls.back().target, QStringLiteral("en"));
    EXPECT_TRUE(content->targetChoices(french).empty());
}

TEST_F(TranslateTabContentTest, AFailureIsWordedAndNotRetried)
{
    const struct {
        TranslateFailure kind;
        const char* message;
        bool needsDownload;
    } cases[] = {
        {TranslateFailure::unsupportedPair, "Can’t translate English into Japanese on this computer.", false},
        {TranslateFailure::notDownloaded, "Install apertium-fr-es to translate French and Spanish, then try again.", true},
        {TranslateFailure::failed, "Translation couldn’t be completed.", false},
    };
    EXPECT_EQ(TranslateTabContent::failureMessage(cases[0].kind, QStringLiteral("en"), QStringLiteral("ja")),
              QString::fromUtf8(cases[0].message));
    EXPECT_EQ(TranslateTabContent::failureMessage(cases[1].kind, QStringLiteral("fr-FR"), QStringLiteral("es")),
              QString::fromUtf8(cases[1].message));
    EXPECT_EQ(TranslateTabContent::failureMessage(cases[2].kind, QStringLiteral("en"), QStringLiteral("es")),
              QString::fromUtf8(cases[2].message));

    for (const auto& c : cases) {
        content->reset();
        const QString text = QStringLiteral("word %1").arg(int(c.kind));
        typeAndWait(text);
        const size_t before = translator.calls.size();
        translator.answer(before - 1, TranslateResult::failedWith(c.kind));
        ASSERT_TRUE(content->failure());
        EXPECT_EQ(content->needsDownload(), c.needsDownload);
        EXPECT_FALSE(content->translation());
        typeAndWait(text + QStringLiteral(" "));
        EXPECT_EQ(translator.calls.size(), before) << "not retried";
        EXPECT_TRUE(content->failure());
    }
}

TEST_F(TranslateTabContentTest, SwapAndChosenTargetsTranslateAtOnce)
{
    typeAndWait(QStringLiteral("cat"));
    translator.answer(0, TranslateResult::failedWith(TranslateFailure::failed));
    content->performCommandKey(QStringLiteral("t"), 0, QStringLiteral("cat"), actions());
    scheduler.advance(0ms);
    ASSERT_EQ(translator.calls.size(), 2u);
    EXPECT_EQ(translator.calls[1].source, QStringLiteral("es"));
    EXPECT_EQ(translator.calls[1].target, QStringLiteral("en"));
    EXPECT_FALSE(content->failure()) << "a new direction clears the failure";
    // Ctrl+T for a query that no longer matches the request does nothing.
    content->swapLanguages(QStringLiteral("dog"));
    scheduler.advance(0ms);
    EXPECT_EQ(translator.calls.size(), 2u);

    translator.answer(1, TranslateResult::translated(QStringLiteral("cat")));
    content->reset();
    typeAndWait(english);
    EXPECT_EQ(content->targetChoices(english).size(), 19u);
    content->chooseTarget(QStringLiteral("es"), english); // the current target: nothing
    content->chooseTarget(QStringLiteral("en-GB"), english); // the source: nothing
    scheduler.advance(0ms);
    EXPECT_EQ(translator.calls.size(), 3u);
    content->chooseTarget(QStringLiteral("fr"), english);
    scheduler.advance(0ms);
    ASSERT_EQ(translator.calls.size(), 4u);
    EXPECT_EQ(translator.calls[3].target, QStringLiteral("fr"));
    EXPECT_EQ(storedOther, QStringList{QStringLiteral("fr")}) << "text in the user's language: the new default";
    content->reset();
    typeAndWait(french);
    content->chooseTarget(QStringLiteral("it"), french);
    scheduler.advance(0ms);
    EXPECT_EQ(translator.calls.back().target, QStringLiteral("it"));
    EXPECT_EQ(storedOther.size(), 1) << "another language's text: this text only";
}

TEST_F(TranslateTabContentTest, ALateAnswerAfterTheTextChangedIsDropped)
{
    typeAndWait(QStringLiteral("cat"));
    content->queryChanged(QStringLiteral("dog"));
    EXPECT_EQ(translator.cancellations, 1) << "typing cancels the running request";
    EXPECT_TRUE(content->isTranslating()) << "still translating while the new text waits";
    scheduler.advance(300ms);
    ASSERT_EQ(translator.calls.size(), 2u);
    translator.answer(1, TranslateResult::translated(QStringLiteral("perro")));
    EXPECT_EQ(content->currentTranslationText(QStringLiteral("dog")), QStringLiteral("perro"));
    // A blank query resets, and translation that is off shows its message and starts nothing.
    content->queryChanged(QStringLiteral("  \n "));
    EXPECT_FALSE(content->request());
    enabled = false;
    content->queryChanged(QStringLiteral("cat"));
    scheduler.advance(1s);
    EXPECT_EQ(translator.calls.size(), 2u);
    EXPECT_EQ(content->unavailableMessage(), TranslateTabContent::turnedOffMessage());
}

TEST_F(TranslateTabContentTest, ReturnSavesAndSelectsCtrlReturnSavesAndPastes)
{
    typeAndWait(QStringLiteral("cat"));
    content->activate(0, QStringLiteral("cat"), actions()); // nothing to save yet
    EXPECT_TRUE(log.isEmpty());
    EXPECT_FALSE(content->footerActions(0, QStringLiteral("cat")).primary);
    translator.answer(0, TranslateResult::translated(QStringLiteral("gato")));
    EXPECT_EQ(content->footerActions(0, QStringLiteral("cat")).primary, QStringLiteral("Save"));
    content->copy(0, QStringLiteral("cat"), actions()); // Ctrl+C on the translation row: nothing
    EXPECT_TRUE(log.isEmpty());
    content->activate(0, QStringLiteral("cat"), actions());
    EXPECT_EQ(log, (QStringList{QStringLiteral("clear"), QStringLiteral("select 0")}));
    ASSERT_EQ(recents.records().size(), 1u);
    EXPECT_EQ(recents.records()[0].translatedText, QStringLiteral("gato"));
    // On the blank field, Return copies the selected record.
    log.clear();
    content->activate(0, QString(), actions());
    EXPECT_EQ(log, QStringList{QStringLiteral("copy gato")});
    EXPECT_EQ(content->footerActions(0, QString()).primary, QStringLiteral("Copy"));

    typeAndWait(QStringLiteral("dog"));
    translator.answer(1, TranslateResult::translated(QStringLiteral("perro")));
    log.clear();
    content->activateWithCommand(0, QStringLiteral("dog"), actions());
    EXPECT_EQ(log, QStringList{QStringLiteral("paste perro restoring")});
    EXPECT_EQ(recents.records().size(), 2u);
    EXPECT_FALSE(content->canPaste(0, QString()));
}

TEST_F(TranslateTabContentTest, ReadingAloudTogglesAndFailuresStayWithTheirRecord)
{
    const auto first = recents.save(QStringLiteral("cat"), QStringLiteral("gato"), QStringLiteral("en"), QStringLiteral("es"));
    const auto second = recents.save(QStringLiteral("dog"), QStringLiteral("perro"), QStringLiteral("en"), QStringLiteral("es"));
    auto playback = content->playback(0, QString());
    ASSERT_TRUE(playback);
    EXPECT_EQ(playback->title, QStringLiteral("Read Aloud"));
    playback->toggle();
    EXPECT_EQ(speaker.spoken, QStringList{QStringLiteral("perro|es")});
    EXPECT_TRUE(content->isReading(second.id));
    EXPECT_EQ(content->playback(0, QString())->title, QStringLiteral("Stop Reading"));
    content->playback(0, QString())->toggle(); // again: stops
    EXPECT_FALSE(content->isReading(second.id));
    EXPECT_EQ(speaker.stops, 1);

    // A problem belongs to its record only.
    content->toggleReading(first.id);
    speaker.answers.back()(QStringLiteral("No installed voice is available for this language."));
    ASSERT_TRUE(content->speechProblem());
    EXPECT_EQ(content->recordDetail(1, QString())->speechProblem,
              QStringLiteral("No installed voice is available for this language."));
    EXPECT_FALSE(content->recordDetail(0, QString())->speechProblem);
    const auto detail = content->recordDetail(1, QString());
    EXPECT_EQ(detail->languages, QStringLiteral("English → Spanish"));
    EXPECT_FALSE(detail->saved.isEmpty());
    EXPECT_EQ(detail->saved.count(QLatin1Char(':')), 1) << "hours and minutes only: " << detail->saved.toStdString();
    content->deleteRecord(second.id);
    EXPECT_TRUE(content->speechProblem()) << "deleting another record keeps the problem";
    content->deleteRecord(first.id);
    EXPECT_FALSE(content->speechProblem());

    // A reading that fails after the user typed leaves nothing behind.
    const auto third = recents.save(QStringLiteral("bird"), QStringLiteral("pájaro"), QStringLiteral("en"), QStringLiteral("es"));
    content->toggleReading(third.id);
    content->queryChanged(QStringLiteral("b"));
    speaker.answers.back()(QStringLiteral("Audio could not be generated for this translation."));
    EXPECT_FALSE(content->speechProblem());
}

TEST_F(TranslateTabContentTest, DeletionAsksFirstAndLeavingTheTabStopsTheWork)
{
    recents.save(QStringLiteral("cat"), QStringLiteral("gato"), QStringLiteral("en"), QStringLiteral("es"));
    EXPECT_FALSE(content->deleteRow(0, QString()));
    const auto confirmation = content->deletionConfirmation(0, QString());
    ASSERT_TRUE(confirmation);
    EXPECT_EQ(confirmation->title, QStringLiteral("Delete this translation?"));
    EXPECT_EQ(recents.records().size(), 1u);
    confirmation->deleteAction();
    EXPECT_TRUE(recents.records().empty());
    EXPECT_FALSE(content->deletionConfirmation(0, QStringLiteral("typed")));

    typeAndWait(QStringLiteral("cat"));
    content->didStopBeingCurrent();
    EXPECT_FALSE(content->isTranslating());
    EXPECT_TRUE(content->request()) << "the request stays until the tab is shown again";
    content->didBecomeCurrent(actions());
    EXPECT_FALSE(content->request());
    EXPECT_EQ(translator.refreshes, 1) << "the installed pairs are read again";
}

} // namespace
