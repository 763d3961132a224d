// The Translate tab's views rendered offscreen: which face shows, the translation pane and its
// language bar, the failure, the recent list with its detail; screenshots go to the build folder.
#include "capabilities/translation/recent_translations_view.h"
#include "capabilities/translation/translate_tab_results.h"

#include "common/test_support.h"
#include "support/manual_scheduler.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

#include "quicksearch/views/quick_search_footer.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using vl::language::TranslateResult;
using vl::translation::RecentTranslations;
using vl::translation::TranslateTabContent;
using vl::translation::TranslateTabResults;

class AnsweringTranslator final : public vl::language::TextTranslating {
public:
    quint64 translate(const QString& text, const QString& source, const QString& target, Completion completion) override
    {
        (void)source;
        (void)target;
        texts.push_back(text);
        pending = std::move(completion);
        return ++last;
    }
    void cancel(quint64 id) override { (void)id; }
    QStringList texts;
    Completion pending;
    quint64 last = 0;
};

class TranslateTabResultsTest : public ::testing::Test {
protected:
    TranslateTabResultsTest()
    {
        TranslateTabContent::Environment environment;
        environment.recents = &recents;
        environment.speaker = &speaker;
        environment.translator = &translator;
        environment.scheduler = &scheduler;
        environment.isEnabled = [] { return true; };
        environment.languagePair = [] { return vl::language::TranslationLanguagePair{QStringLiteral("en"), QStringLiteral("es")}; };
        content = std::make_unique<TranslateTabContent>(std::move(environment));
    }

    std::unique_ptr<QWidget> show(const QString& query, int selection = 0)
    {
        vl::app::QuickSearchContentContext context;
        context.query = query;
        context.selection = selection;
        context.actions.deleteRow = [this](int row) { deleted.push_back(row); };
        std::unique_ptr<QWidget> view(content->resultsView(context));
        view->resize(760, 420);
        view->show();
        QApplication::processEvents();
        return view;
    }

    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }

    static void shoot(QWidget& widget, const char* name)
    {
        settle();
        EXPECT_TRUE(widget.grab().save(vl::test::screenshotPath(QString::fromUtf8(name))));
    }

    template <class T>
    static T* named(QWidget& root, const char* name)
    {
        return root.findChild<T*>(QString::fromUtf8(name));
    }

    RecentTranslations recents;
    vl::language::InertTranslationSpeaker speaker;
    AnsweringTranslator translator;
    vl::support::ManualScheduler scheduler;
    std::unique_ptr<TranslateTabContent> content;
    std::vector<int> deleted;
};

TEST_F(TranslateTabResultsTest, EmptyBlankAndUnavailableFaces)
{
    auto empty = show(QStringLiteral(" \n "));
    EXPECT_EQ(static_cast<TranslateTabResults*>(empty.get())->shows(), TranslateTabResults::Shows::empty);
    EXPECT_TRUE(named<QWidget>(*empty, "palette.translate.empty"));

    TranslateTabContent::Environment off;
    off.recents = &recents;
    off.scheduler = &scheduler;
    TranslateTabContent missing(std::move(off));
    vl::app::QuickSearchContentContext context;
    context.query = QStringLiteral("hello");
    std::unique_ptr<QWidget> view(missing.resultsView(context));
    EXPECT_EQ(static_cast<TranslateTabResults*>(view.get())->shows(), TranslateTabResults::Shows::unavailable);
}

TEST_F(TranslateTabResultsTest, TheTranslationPaneAndTheFailure)
{
    const QString query = QStringLiteral("The cat is sleeping on the red sofa.");
    auto view = show(query);
    scheduler.advance(300ms);
    ASSERT_EQ(translator.texts, QStringList{query}) << "shown: the query is reported";
    settle();
    auto* bar = named<QWidget>(*view, "palette.translate.languages");
    ASSERT_TRUE(bar);
    EXPECT_TRUE(named<QWidget>(*view, "palette.translate.progress"));
    translator.pending(TranslateResult::translated(QStringLiteral("El gato está durmiendo en el sofá rojo.")));
    settle();
    auto* text = named<QLabel>(*view, "palette.translate.translationText");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), QStringLiteral("El gato está durmiendo en el sofá rojo."));
    auto* menu = named<QToolButton>(*view, "palette.translate.targetMenu");
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->text(), QStringLiteral("Spanish"));
    EXPECT_TRUE(menu->isEnabled());
    EXPECT_EQ(menu->menu()->actions().size(), 19);
    EXPECT_FALSE(named<QWidget>(*view, "palette.translate.progress"));
    // The footer lies over the bottom of the results: the translation ends above it.
    auto* scroll = named<QWidget>(*view, "palette.translate.translation");
    ASSERT_TRUE(scroll);
    const int scrollBottom = scroll->mapTo(view.get(), QPoint(0, scroll->height())).y();
    EXPECT_LE(scrollBottom, view->height() - vl::quicksearch::QuickSearchFooter::footerHeight);
    shoot(*view, "translate_pane");

    // A failure replaces the translation; no button to the system's language settings here.
    auto failing = show(QStringLiteral("こんにちは世界、今日はいい天気ですね。"));
    scheduler.advance(300ms);
    translator.pending(vl::language::TranslateResult::failedWith(vl::language::TranslateFailure::unsupportedPair));
    settle();
    auto* failure = named<QLabel>(*failing, "palette.translate.failure");
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->text().startsWith(QStringLiteral("Can’t translate ")));
    EXPECT_FALSE(named<QLabel>(*failing, "palette.translate.translationText"));
    EXPECT_FALSE(named<QWidget>(*failing, "palette.translate.openLanguageSettings"));
    shoot(*failing, "translate_failure");
}

TEST_F(TranslateTabResultsTest, TheRecentListAndItsDetail)
{
    recents.save(QStringLiteral("The cat is sleeping on the red sofa."), QStringLiteral("El gato está durmiendo en el sofá rojo."),
                 QStringLiteral("en"), QStringLiteral("es"));
    recents.save(QStringLiteral("Good morning, how are you?"), QStringLiteral("Buenos días, ¿cómo estás?"),
                 QStringLiteral("en"), QStringLiteral("es"));
    auto view = show(QString(), 1);
    EXPECT_EQ(static_cast<TranslateTabResults*>(view.get())->shows(), TranslateTabResults::Shows::recents);
    auto* detail = named<QWidget>(*view, "palette.translate.detail");
    ASSERT_TRUE(detail);
    EXPECT_EQ(named<QLabel>(*view, "palette.translate.detail.translation")->text(),
              QStringLiteral("El gato está durmiendo en el sofá rojo."));
    EXPECT_EQ(named<QLabel>(*view, "palette.translate.detail.source")->text(),
              QStringLiteral("The cat is sleeping on the red sofa."));
    auto* read = named<QAbstractButton>(*view, "palette.translate.detail.readAloud");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->text(), QStringLiteral("Read Aloud"));
    shoot(*view, "translate_recents_detail");
    // Delete goes through the panel, which asks first.
    named<QAbstractButton>(*view, "palette.translate.detail.delete")->click();
    EXPECT_EQ(deleted, std::vector<int>{1});
    EXPECT_EQ(recents.records().size(), 2u);
    // A selection outside the list shows no detail.
    auto outside = show(QString(), 7);
    EXPECT_FALSE(named<QWidget>(*outside, "palette.translate.detail"));
}

} // namespace
