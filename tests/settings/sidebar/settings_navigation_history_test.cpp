#include "settings/sidebar/settings_navigation_history.h"

#include "settings/fixtures/settings_window_test_printers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>

using vl::core::SettingsSection;
using vl::settings::SettingsEscapeCloser;
using vl::settings::SettingsNavigationHistory;

namespace {

SettingsSection page(const char* token)
{
    return SettingsSection(QString::fromLatin1(token));
}

std::vector<SettingsSection> pages(std::initializer_list<const char*> tokens)
{
    std::vector<SettingsSection> result;
    for (const char* token : tokens)
        result.push_back(page(token));
    return result;
}

QStringList tokens(const std::vector<SettingsSection>& sections)
{
    QStringList result;
    for (const auto& section : sections)
        result << section.launchToken;
    return result;
}

// ---- history ------------------------------------------------------------------------------------

TEST(SettingsNavigationHistoryTest, BackAndForwardWalkTheVisitedPages)
{
    SettingsNavigationHistory history(page("A"));
    history.select(page("B"));
    history.select(page("C"));
    EXPECT_EQ(tokens(history.backStack), (QStringList{"A", "B"}));
    EXPECT_TRUE(history.forwardStack.empty());

    history.goBack();
    history.goBack();
    EXPECT_EQ(history.selection.launchToken, "A");
    EXPECT_TRUE(history.backStack.empty());
    EXPECT_EQ(tokens(history.forwardStack), (QStringList{"C", "B"})) << "Forward returns to B first";
    EXPECT_EQ(history.chosenPage->launchToken, "A");

    history.goForward();
    EXPECT_EQ(history.selection.launchToken, "B");
    EXPECT_EQ(tokens(history.backStack), (QStringList{"A"}));
    EXPECT_EQ(tokens(history.forwardStack), (QStringList{"C"}));
    EXPECT_EQ(tokens(history.timeline()), (QStringList{"A", "B", "C"}));

    history.select(page("D"));
    EXPECT_EQ(tokens(history.backStack), (QStringList{"A", "B"}));
    EXPECT_TRUE(history.forwardStack.empty()) << "a new page drops the pages ahead";
    EXPECT_EQ(history.chosenPage->launchToken, "D");
}

TEST(SettingsNavigationHistoryTest, ChoosingTheShownPageOnlyRecordsTheChoice)
{
    SettingsNavigationHistory history(page("A"));
    history.select(page("B"));
    history.goBack();
    const auto before = history;

    history.select(page("A"));
    EXPECT_EQ(history.selection, before.selection);
    EXPECT_EQ(tokens(history.backStack), tokens(before.backStack));
    EXPECT_EQ(tokens(history.forwardStack), (QStringList{"B"})) << "the way forward stays";
    ASSERT_TRUE(history.chosenPage);
    EXPECT_EQ(history.chosenPage->launchToken, "A");
}

TEST(SettingsNavigationHistoryTest, BackAndForwardOnEmptyStacksChangeNothing)
{
    SettingsNavigationHistory fresh(page("A"));
    auto history = fresh;
    history.goBack();
    EXPECT_EQ(history, fresh);
    history.goForward();
    EXPECT_EQ(history, fresh);
    EXPECT_FALSE(history.chosenPage) << "no navigation happened";
    EXPECT_FALSE(history.canGoBack());
    EXPECT_FALSE(history.canGoForward());
}

TEST(SettingsNavigationHistoryTest, TheStacksHaveNoCapAndKeepRepeats)
{
    SettingsNavigationHistory history(page("A"));
    for (int i = 0; i < 1000; ++i)
        history.select(i % 2 == 0 ? page("B") : page("A"));
    ASSERT_EQ(history.backStack.size(), 1000u) << "no entry is dropped, however long the walk";
    EXPECT_EQ(tokens({history.backStack.begin(), history.backStack.begin() + 3}), (QStringList{"A", "B", "A"}));

    for (int i = 0; i < 1000; ++i)
        history.goBack();
    EXPECT_EQ(history.selection.launchToken, "A");
    EXPECT_EQ(history.forwardStack.size(), 1000u);
    history.goBack();
    EXPECT_EQ(history.forwardStack.size(), 1000u) << "the oldest page is the end";
}

TEST(SettingsNavigationHistoryTest, UpdateAvailableIsChosenAsTheChangelog)
{
    SettingsNavigationHistory history(SettingsSection::account());
    history.select(SettingsSection::updateAvailable());
    EXPECT_EQ(history.selection.launchToken, "updateAvailable");
    ASSERT_TRUE(history.chosenPage);
    EXPECT_EQ(history.chosenPage->launchToken, "changelog");
}

TEST(SettingsNavigationHistoryTest, HistoriesCompareByLaunchTokens)
{
    SettingsNavigationHistory plain(page("setup"));
    SettingsNavigationHistory titled(SettingsSection(QStringLiteral("setup"), QStringLiteral("Other"), QStringLiteral("x")));
    EXPECT_EQ(plain, titled);
    titled.chosenPage = page("setup");
    EXPECT_NE(plain, titled) << "an empty and a present chosen page differ";
    plain.chosenPage = SettingsSection(QStringLiteral("setup"), QStringLiteral("Setup!"), std::nullopt);
    EXPECT_EQ(plain, titled);
    plain.backStack = pages({"a"});
    EXPECT_NE(plain, titled);
}

struct ResolutionRow {
    const char* name;
    std::vector<SettingsSection> back;
    SettingsSection selection;
    std::vector<SettingsSection> forward; // last entry first reached by Forward
    std::vector<SettingsSection> expectedBack;
    SettingsSection expectedSelection;
    std::vector<SettingsSection> expectedForward;
};

class ResolveUpdateAvailableTest : public ::testing::TestWithParam<ResolutionRow> {};

TEST_P(ResolveUpdateAvailableTest, TurnsTheEntryIntoTheChangelogAndMergesNeighbours)
{
    const ResolutionRow& row = GetParam();
    SettingsNavigationHistory history(row.selection, page("kept"));
    history.backStack = row.back;
    history.forwardStack = row.forward;

    history.resolveUpdateAvailable();
    EXPECT_EQ(tokens(history.backStack), tokens(row.expectedBack));
    EXPECT_EQ(history.selection.launchToken, row.expectedSelection.launchToken);
    EXPECT_EQ(tokens(history.forwardStack), tokens(row.expectedForward));
    EXPECT_EQ(history.chosenPage->launchToken, "kept");
}

INSTANTIATE_TEST_SUITE_P(
    Timelines, ResolveUpdateAvailableTest,
    ::testing::Values(
        ResolutionRow{"selectedUpdateMergesWithChangelogBehind", pages({"changelog"}), page("updateAvailable"), {}, {},
                      page("changelog"), {}},
        ResolutionRow{"entryInTheBackStack", pages({"setup", "updateAvailable"}), page("permissions"),
                      pages({"changelog"}), pages({"setup", "changelog"}), page("permissions"), pages({"changelog"})},
        ResolutionRow{"selectionAbsorbedByEqualEntryBefore", pages({"updateAvailable"}), page("changelog"), {}, {},
                      page("changelog"), {}},
        ResolutionRow{"withoutTheEntryEqualNeighboursStay", pages({"setup", "setup"}), page("setup"), pages({"setup"}),
                      pages({"setup", "setup"}), page("setup"), pages({"setup"})},
        ResolutionRow{"mergesEqualNeighboursEverywhere", pages({"setup", "setup", "updateAvailable"}), page("account"),
                      pages({"plugins", "plugins"}), pages({"setup", "changelog"}), page("account"), pages({"plugins"})},
        ResolutionRow{"entryAheadMergesWithTheSelection", {}, page("changelog"), pages({"setup", "updateAvailable"}), {},
                      page("changelog"), pages({"setup"})}),
    [](const ::testing::TestParamInfo<ResolutionRow>& info) { return std::string(info.param.name); });

// ---- Escape -------------------------------------------------------------------------------------

// A window with the closer, a text field and a button, shown and active.
class EscapeCloserTest : public ::testing::Test {
protected:
    void makeWindow(SettingsEscapeCloser::Claims claims = {})
    {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        closer = new SettingsEscapeCloser(window.get(), std::move(claims));
        field = new QLineEdit(window.get());
        layout->addWidget(field);
        window->resize(300, 200);
        window->show();
        activate(window.get());
    }

    static void activate(QWidget* widget)
    {
        widget->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(widget));
    }

    void SetUp() override
    {
        makeWindow({[this](int, Qt::KeyboardModifiers) { return claimed; }, [this] { return recording; },
                    [this] { return question; }, [this] {
                        ++dismissals;
                        question = false;
                    }});
    }

    bool claimed = false;
    bool recording = false;
    bool question = false;
    int dismissals = 0;
    std::unique_ptr<QWidget> window;
    SettingsEscapeCloser* closer = nullptr;
    QLineEdit* field = nullptr;
};

TEST_F(EscapeCloserTest, EscapeWithNothingFocusedClosesTheWindow)
{
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(EscapeCloserTest, EscapeWithAModifierIsAnotherKey)
{
    for (auto modifier : {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier, Qt::MetaModifier, Qt::KeypadModifier}) {
        QTest::keyClick(window.get(), Qt::Key_Escape, modifier);
        EXPECT_TRUE(window->isVisible()) << modifier;
    }
    const QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_EQ(closer->decideEscape(escape, window.get(), /*capsLock=*/true), SettingsEscapeCloser::Decision::leave);
    EXPECT_EQ(closer->decideEscape(escape, window.get(), false), SettingsEscapeCloser::Decision::close);
    const QKeyEvent other(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    EXPECT_EQ(closer->decideEscape(other, window.get(), false), SettingsEscapeCloser::Decision::leave);
}

TEST_F(EscapeCloserTest, ATextFieldHoldingTextKeepsEscapeUntilItIsEmpty)
{
    field->setFocus();
    field->setText(QStringLiteral("dock"));
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_TRUE(window->isVisible());

    field->clear();
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(EscapeCloserTest, ARecorderCapturingKeysKeepsEscape)
{
    recording = true;
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(dismissals, 0);
}

TEST_F(EscapeCloserTest, AReplaceQuestionIsDismissedFirstThenTheWindowCloses)
{
    question = true;
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_EQ(dismissals, 1);
    EXPECT_TRUE(window->isVisible());

    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_EQ(dismissals, 1);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(EscapeCloserTest, AKeyClaimOfAnOwnWindowKeepsEscape)
{
    claimed = true;
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(EscapeCloserTest, SheetsAndModalWindowsKeepEscape)
{
    const QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    {
        QDialog sheet(window.get(), Qt::Sheet);
        sheet.setWindowModality(Qt::WindowModal);
        sheet.show();
        // Whatever window the system makes key, an attached sheet keeps Escape.
        activate(window.get());
        EXPECT_EQ(closer->decideEscape(escape, window.get(), false), SettingsEscapeCloser::Decision::leave);
    }
    {
        QDialog modal;
        modal.setWindowModality(Qt::ApplicationModal);
        modal.show();
        EXPECT_EQ(closer->decideEscape(escape, window.get(), false), SettingsEscapeCloser::Decision::leave);
    }
    activate(window.get());
    EXPECT_EQ(closer->decideEscape(escape, window.get(), false), SettingsEscapeCloser::Decision::close);
}

TEST_F(EscapeCloserTest, EscapeInAnotherWindowLeavesTheSettingsWindowAlone)
{
    QWidget panel;
    panel.resize(100, 100);
    panel.show();
    activate(&panel);
    QTest::keyClick(&panel, Qt::Key_Escape);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(panel.isVisible());

    // Delivered to the settings window while another window is key: still left alone.
    const QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_EQ(closer->decideEscape(escape, window.get(), false), SettingsEscapeCloser::Decision::leave);
}

TEST(EscapeCloserWithoutWindowTest, ACloserOutsideAWindowLeavesEveryKey)
{
    SettingsEscapeCloser closer;
    EXPECT_EQ(closer.closingWindow(), nullptr);
    const QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_EQ(closer.decideEscape(escape, &closer, false), SettingsEscapeCloser::Decision::leave);
}

TEST(EscapeCloserLifetimeTest, AGoneCloserNoLongerClosesItsWindow)
{
    QWidget window;
    auto* closer = new SettingsEscapeCloser(&window);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    delete closer;
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_TRUE(window.isVisible());
}

} // namespace
