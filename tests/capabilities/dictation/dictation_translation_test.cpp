// The Translate panel of a dictation: which source and targets loading finds from the installed
// pairs, the states of a translation over a translator the test answers by hand (Translating…, the
// text, the failure, closing while it runs), and a real translation through Apertium, rendered
// offscreen.
#include "capabilities/dictation/tab/local_dictation_translation_view.h"

#include "common/test_support.h"
#include "language/apertium_translator.h"
#include "support/manual_scheduler.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using vl::dictation::LocalDictationTranslationView;
using vl::language::TranslateResult;
using vl::language::TranslationLanguagePair;

const std::vector<std::pair<QString, QString>> dictationPairsHere{
    {QStringLiteral("en"), QStringLiteral("es")}, {QStringLiteral("es"), QStringLiteral("en")},
    {QStringLiteral("fr"), QStringLiteral("es")}, {QStringLiteral("es"), QStringLiteral("fr")},
    {QStringLiteral("es"), QStringLiteral("pt")}, {QStringLiteral("pt"), QStringLiteral("es")},
    {QStringLiteral("es"), QStringLiteral("it")}, {QStringLiteral("it"), QStringLiteral("es")},
};

TEST(DictationTranslationTargetsTest, SourceAndTargetsComeFromTheInstalledPairs)
{
    const QString russian = QStringLiteral("Это длинное предложение на русском языке, которое мы хотим перевести сегодня вечером.");
    const QString spanish = QStringLiteral("El gato está durmiendo en el sofá rojo de la casa de mi abuela.");
    const struct {
        const char* name;
        QString text;
        QString recorded;
        TranslationLanguagePair pair;
        LocalDictationTranslationView::Targets expected;
    } cases[] = {
        {"English offers Spanish alone; Japanese is not offered, so the first target",
         QStringLiteral("go forward ten meters and then turn to the left please"), QStringLiteral("en-US"),
         TranslationLanguagePair::make(QStringLiteral("en"), QStringLiteral("ja")),
         {QStringLiteral("en"), {QStringLiteral("es")}, QStringLiteral("es")}},
        {"Spanish text recorded as English: the text's language, targets by name, the user's own first", spanish,
         QStringLiteral("en-US"), TranslationLanguagePair::make(QStringLiteral("en"), QStringLiteral("ja")),
         {QStringLiteral("es"),
          {QStringLiteral("en"), QStringLiteral("fr"), QStringLiteral("it"), QStringLiteral("pt")},
          QStringLiteral("en")}},
        {"Spanish as the user's own language prefers the other one", spanish, QStringLiteral("es-ES"),
         TranslationLanguagePair::make(QStringLiteral("es"), QStringLiteral("pt")),
         {QStringLiteral("es"),
          {QStringLiteral("en"), QStringLiteral("fr"), QStringLiteral("it"), QStringLiteral("pt")},
          QStringLiteral("pt")}},
        {"a text too short to tell takes the recorded language", QStringLiteral(" a "), QStringLiteral("fr-FR"),
         TranslationLanguagePair::fallback(), {QStringLiteral("fr"), {QStringLiteral("es")}, QStringLiteral("es")}},
        {"the detected language has no targets: the recorded one does", russian, QStringLiteral("en-US"),
         TranslationLanguagePair::fallback(), {QStringLiteral("en"), {QStringLiteral("es")}, QStringLiteral("es")}},
        {"no candidate has targets", QStringLiteral("a"), QStringLiteral("ja-JP"), TranslationLanguagePair::fallback(), {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LocalDictationTranslationView::loadTargets(c.text, c.recorded, dictationPairsHere, c.pair), c.expected) << c.name;
    EXPECT_EQ(LocalDictationTranslationView::loadTargets(QStringLiteral("hello there my friend"), QStringLiteral("en"), {},
                                                         TranslationLanguagePair::fallback()),
              LocalDictationTranslationView::Targets{});
}

// Answers when the test says so, as a real translator answers later.
class HandTranslator final : public vl::language::TextTranslating {
public:
    quint64 translate(const QString& text, const QString& source, const QString& target, Completion completion) override
    {
        requests.push_back({text, source, target});
        pending = std::move(completion);
        return ++last;
    }
    void cancel(quint64 id) override
    {
        cancelled.push_back(id);
        if (pending)
            std::exchange(pending, {})(TranslateResult::wasCancelled());
    }
    void answer(const TranslateResult& result)
    {
        if (pending)
            std::exchange(pending, {})(result);
    }

    struct Request {
        QString text;
        QString source;
        QString target;
    };
    std::vector<Request> requests;
    std::vector<quint64> cancelled;
    Completion pending;
    quint64 last = 0;
};

class DictationTranslationViewTest : public ::testing::Test {
protected:
    std::unique_ptr<LocalDictationTranslationView> make(const QString& text)
    {
        vl::dictation::DictationTranslation environment;
        environment.translator = &translator;
        environment.installedPairs = [] { return dictationPairsHere; };
        environment.pair = [] { return TranslationLanguagePair::make(QStringLiteral("en"), QStringLiteral("ja")); };
        environment.copy = [this](const QString& copiedText) { copied << copiedText; };
        environment.scheduler = &scheduler;
        auto view = std::make_unique<LocalDictationTranslationView>(text, QStringLiteral("en-US"), environment,
                                                                    [this] { ++closes; });
        view->resize(560, 240);
        view->show();
        return view;
    }

    HandTranslator translator;
    vl::support::ManualScheduler scheduler;
    QStringList copied;
    int closes = 0;
};

TEST_F(DictationTranslationViewTest, LoadsTranslatesFailsAndClosesWhileTranslating)
{
    const QString transcript = QStringLiteral("  go forward ten meters and then turn left  ");
    auto view = make(transcript);
    // Loading first: nothing to pick, nothing to press.
    EXPECT_FALSE(view->hasLoadedTargets());
    EXPECT_EQ(view->loadingLine()->text(), QStringLiteral("Loading supported languages…"));
    EXPECT_FALSE(view->translateButton()->isEnabled());
    scheduler.advance(std::chrono::milliseconds(0));
    ASSERT_TRUE(view->hasLoadedTargets());
    EXPECT_TRUE(view->loadingLine()->isHidden());
    EXPECT_EQ(view->picker()->currentText(), QStringLiteral("Spanish"));
    EXPECT_TRUE(view->translateButton()->isEnabled());

    // Translate: the untrimmed transcript goes out; controls wait.
    view->translate();
    ASSERT_EQ(translator.requests.size(), 1u);
    EXPECT_EQ(translator.requests[0].text, transcript);
    EXPECT_EQ(translator.requests[0].source, QStringLiteral("en"));
    EXPECT_EQ(translator.requests[0].target, QStringLiteral("es"));
    EXPECT_TRUE(view->isTranslating());
    EXPECT_EQ(view->translateButton()->text(), QStringLiteral("Translating…"));
    EXPECT_FALSE(view->translateButton()->isEnabled());
    EXPECT_FALSE(view->picker()->isEnabled());
    translator.answer(TranslateResult::translated(QStringLiteral("Va de frente diez metros")));
    EXPECT_FALSE(view->isTranslating());
    EXPECT_EQ(view->resultLabel()->text(), QStringLiteral("Va de frente diez metros"));
    EXPECT_FALSE(view->resultLabel()->isHidden());
    view->copyButton()->click();
    EXPECT_EQ(copied, QStringList{QStringLiteral("Va de frente diez metros")});
    view->grab().save(vl::test::screenshotPath(QStringLiteral("dictation-translation-unit")));

    // A failure: the text goes, the message shows, Translate is offered again.
    view->translate();
    EXPECT_FALSE(view->translatedText());
    translator.answer(TranslateResult::failedWith(vl::language::TranslateFailure::failed));
    EXPECT_EQ(view->errorLabel()->text(), LocalDictationTranslationView::failureMessage());
    EXPECT_FALSE(view->errorLabel()->isHidden());
    EXPECT_TRUE(view->translateButton()->isEnabled());

    // Closing the panel while translating: no message, no translation under way, and a new one can
    // start.
    view->translate();
    EXPECT_FALSE(view->errorMessage());
    view->hide();
    EXPECT_EQ(translator.cancelled, std::vector<quint64>{3});
    EXPECT_FALSE(view->isTranslating());
    EXPECT_FALSE(view->errorMessage());
    view->show();
    view->translate();
    EXPECT_EQ(translator.requests.size(), 4u);

    view->closeButton()->click();
    EXPECT_EQ(closes, 1);
}

TEST_F(DictationTranslationViewTest, AnUntranslatableRecordingSaysSo)
{
    vl::dictation::DictationTranslation environment;
    environment.translator = &translator;
    environment.installedPairs = [] { return dictationPairsHere; };
    environment.scheduler = &scheduler;
    LocalDictationTranslationView view(QStringLiteral("a"), QStringLiteral("ja-JP"), environment, [] {});
    view.show();
    scheduler.advance(std::chrono::milliseconds(0));
    EXPECT_TRUE(view.hasLoadedTargets());
    EXPECT_FALSE(view.sourceLanguage());
    EXPECT_EQ(view.loadingLine()->text(), LocalDictationTranslationView::untranslatableNote());
    EXPECT_FALSE(view.picker()->isEnabled());
    EXPECT_FALSE(view.translateButton()->isEnabled());
    view.translate();
    EXPECT_TRUE(translator.requests.empty());
}

TEST(DictationTranslationApertiumTest, ARecordingTranslatesIntoSpanishOnThisComputer)
{
    vl::language::ApertiumTranslator apertium;
    VL_REQUIRE_PACKAGE(apertium.isInstalled(), "apertium apertium-eng-spa", "apertium, the translator,");
    vl::dictation::DictationTranslation environment;
    environment.translator = &apertium;
    environment.installedPairs = [&] { return apertium.installedPairs(); };
    environment.pair = [] { return TranslationLanguagePair::make(QStringLiteral("en"), QStringLiteral("es")); };
    LocalDictationTranslationView view(QStringLiteral("go forward ten meters"), QStringLiteral("en-US"), environment, [] {});
    view.resize(560, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.hasLoadedTargets(); }, 10000));
    ASSERT_EQ(view.targetIdentifier(), QStringLiteral("es")) << view.supportedTargets().join(QLatin1Char(' ')).toStdString();
    view.translate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.isTranslating(); }, 30000));
    EXPECT_EQ(view.translatedText(), QStringLiteral("Va de frente diez metros"));
    EXPECT_EQ(view.resultLabel()->text(), QStringLiteral("Va de frente diez metros"));
    view.grab().save(vl::test::screenshotPath(QStringLiteral("dictation-translation")));
}

} // namespace
