#include "core/quick_search_key_action.h"

#include <gtest/gtest.h>

using namespace vl::core;

TEST(QuickSearchKeyActionTest, NamedActions)
{
    EXPECT_EQ(QuickSearchKeyAction::edit(), (QuickSearchKeyAction{"Edit", {"⌘", "E"}, false}));
    EXPECT_EQ(QuickSearchKeyAction::remove(), (QuickSearchKeyAction{"Remove", {"⌫"}, true}));
    EXPECT_EQ(QuickSearchKeyAction::paste("Paste Text"), (QuickSearchKeyAction{"Paste Text", {"⌘", "V"}, true}));
    EXPECT_EQ(QuickSearchKeyAction::deleteAction("Delete"), (QuickSearchKeyAction{"Delete", {"⌫"}, true}));
    EXPECT_EQ(QuickSearchKeyAction::space("Play"), (QuickSearchKeyAction{"Play", {"Space"}, true}));
    EXPECT_EQ(QuickSearchKeyAction::commandKey("Open", {"⇧", "O"}, false),
              (QuickSearchKeyAction{"Open", {"⌘", "⇧", "O"}, false}));
    EXPECT_NE(QuickSearchKeyAction::paste("Paste"), (QuickSearchKeyAction{"Paste", {"⌘", "V"}, false}));
}

TEST(QuickSearchKeyActionTest, PasteAndDeleteKeyRecognition)
{
    EXPECT_TRUE(QuickSearchKeyAction::paste("Copy Back").isPaste());
    EXPECT_FALSE((QuickSearchKeyAction{"x", {"⌘", "⇧", "V"}, true}).isPaste());
    EXPECT_FALSE((QuickSearchKeyAction{"x", {"V"}, true}).isPaste());
    EXPECT_TRUE(QuickSearchKeyAction::remove().usesDeleteKey());
    EXPECT_TRUE(QuickSearchKeyAction::commandKey("Delete All", {"⌫"}, false).usesDeleteKey());
    EXPECT_FALSE((QuickSearchKeyAction{"x", {"⌫", "E"}, true}).usesDeleteKey());
    EXPECT_FALSE((QuickSearchKeyAction{"Nothing", {}, false}).usesDeleteKey());
}

TEST(QuickSearchKeyActionTest, SpokenKeysAndLabels)
{
    struct Case {
        QStringList keys;
        const char* spoken;
    };
    const Case cases[] = {
        {{"⌘", "V"}, "Ctrl V"},
        {{"⇧", "⌘", "↵"}, "Ctrl Shift Return"},
        {{"↑", "↓"}, "Up Arrow or Down Arrow"},
        {{"←", "→", "⌘"}, "Left Arrow or Right Arrow or Ctrl"},
        {{"Space"}, "Space"},
        {{"⌫"}, "Backspace"},
        {{}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spoken);
        EXPECT_EQ((QuickSearchKeyAction{"t", c.keys, false}).spokenKeys(), QString::fromUtf8(c.spoken));
    }
    EXPECT_EQ(QuickSearchKeyAction::paste("Paste").accessibilityLabel("Paste"), QStringLiteral("Paste, Ctrl V"));
    EXPECT_EQ(QuickSearchKeyAction::edit().description(), QStringLiteral("Edit ⌘E"));
    EXPECT_EQ(QuickSearchKeyAction::space("Play").description(), QStringLiteral("Play Space"));
}

namespace {

// Runs a click and returns what it did, in order: "s" select, "a" activate, "c" Command-click.
QString routed(const QuickSearchClick& click, QuickSearchClickAction action, bool handlesCommandClick)
{
    QString trace;
    std::function<void()> commandClick;
    if (handlesCommandClick)
        commandClick = [&] { trace += QLatin1Char('c'); };
    QuickSearchClick::route(click, action, [&] { trace += QLatin1Char('s'); }, [&] { trace += QLatin1Char('a'); },
                            commandClick);
    return trace;
}

} // namespace

TEST(QuickSearchClickTest, RoutingTable)
{
    using A = QuickSearchClickAction;
    using C = QuickSearchClick;
    struct Case {
        const char* name;
        QuickSearchClick click;
        A action;
        bool handlesCommandClick;
        const char* expected;
    };
    const Case cases[] = {
        {"acts single", C::click(1, false), A::acts, false, "sa"},
        {"acts double click count 2", C::click(2, false), A::acts, false, ""},
        {"acts double", C::doubleClick(false), A::acts, false, ""},
        {"selects single", C::click(1, false), A::selects, false, "s"},
        {"selects click count 2 still selects", C::click(2, false), A::selects, false, "s"},
        {"selects double", C::doubleClick(false), A::selects, false, "a"},
        {"command single", C::click(1, true), A::acts, true, "sc"},
        {"command single on selects tab", C::click(1, true), A::selects, true, "sc"},
        {"command count 2", C::click(2, true), A::acts, true, ""},
        {"command double on selects tab", C::doubleClick(true), A::selects, true, ""},
        {"command double on acts tab", C::doubleClick(true), A::acts, true, ""},
        // Command held on a tab without a Command-click action is an ordinary click.
        {"command without handler acts", C::click(1, true), A::acts, false, "sa"},
        {"command without handler double on selects tab", C::doubleClick(true), A::selects, false, "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(routed(c.click, c.action, c.handlesCommandClick), QString::fromLatin1(c.expected));
    }
}

TEST(QuickSearchClickTest, Equality)
{
    EXPECT_EQ(QuickSearchClick::click(1, true), QuickSearchClick::click(1, true));
    EXPECT_NE(QuickSearchClick::click(1, true), QuickSearchClick::click(2, true));
    EXPECT_NE(QuickSearchClick::click(1, false), QuickSearchClick::doubleClick(false));
    EXPECT_NE(QuickSearchClick::doubleClick(true), QuickSearchClick::doubleClick(false));
}

TEST(QuickSearchKeyActionTest, ShownKeysAreTheLinuxKeycapsInsideTheWindow)
{
    struct Case {
        QStringList keys;
        QStringList shown;
    };
    const Case cases[] = {
        {{"⌘", "V"}, {"Ctrl", "V"}},
        {{"⇧", "⌘", "↵"}, {"Ctrl", "Shift", "Return"}},
        {{"⌘", "⌫"}, {"Ctrl", "Backspace"}},
        {{"↑", "↓"}, {"↑", "↓"}},
        {{"Space"}, {"Space"}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys.join(QString()).toStdString());
        EXPECT_EQ((QuickSearchKeyAction{"t", c.keys, false}).shownKeys(), c.shown);
    }
    // The stored form keeps the glyphs.
    EXPECT_EQ(QuickSearchKeyAction::paste("Paste").keys, (QStringList{"⌘", "V"}));
}
