#include "core/capability_fixture.h"
#include "quicksearch/panel/quick_search_key_command.h"

#include <QKeyEvent>

#include <gtest/gtest.h>

using namespace vl::quicksearch;
using vl::app::QuickSearchMove;
using vl::core::QuickSearchTab;
using K = QuickSearchKeyCommand;
using Kind = QuickSearchKeyCommand::Kind;

namespace {

constexpr quint32 cmd = PanelKeyEvent::commandFlag;
constexpr quint32 shift = PanelKeyEvent::shiftFlag;
constexpr quint32 opt = PanelKeyEvent::optionFlag;
constexpr quint16 letterKey = 0xFFFF;

const std::vector<QuickSearchTab> kThreeTabs{QuickSearchTab{"search"}, QuickSearchTab{"clipboard"},
                                             QuickSearchTab{"snippets"}};

struct Case {
    const char* name;
    PanelKeyEvent event;
    std::function<void(QuickSearchKeyInputs&)> setUp;
    QuickSearchKeyCommand expected;
};

PanelKeyEvent key(quint16 code, quint32 flags = 0, bool repeat = false)
{
    return {code, std::nullopt, flags, repeat};
}

PanelKeyEvent chars(const QString& characters, quint32 flags, bool repeat = false)
{
    return {letterKey, characters, flags, repeat};
}

auto none = [](QuickSearchKeyInputs&) {};

class KeyTableTest : public ::testing::Test {
protected:
    void SetUp() override { vl::test::registerFixtureCatalog(); }
};

} // namespace

TEST_F(KeyTableTest, EveryRowOfTheMapping)
{
    const std::vector<Case> cases{
        // Command alone.
        {"cmd-1 with three tabs", chars("1", cmd), none, K::selectTab(kThreeTabs[0])},
        {"cmd-3 with three tabs", chars("3", cmd), none, K::selectTab(kThreeTabs[2])},
        {"cmd-4 with three tabs falls to the plain table", chars("4", cmd), none, K::of(Kind::passThrough)},
        {"cmd-comma runs Settings", chars(",", cmd), none, K::run(QuickSearchCommand::vellumetSettings())},
        {"cmd without characters", key(letterKey, cmd), none, K::of(Kind::passThrough)},
        {"content key", chars("E", cmd), [](auto& i) { i.commandKeys = {"e"}; }, K::contentCommandKey("e")},
        {"content key repeating", chars("e", cmd, true), [](auto& i) { i.commandKeys = {"e"}; }, K::of(Kind::swallow)},
        {"content c with filter menu copies", chars("c", cmd),
         [](auto& i) {
             i.commandKeys = {"c"};
             i.filterMenuOffered = true;
         },
         K::of(Kind::copy)},
        {"cmd-c with selected text", chars("c", cmd), [](auto& i) { i.hasSelectedText = true; }, K::of(Kind::passThrough)},
        {"cmd-c with marked text", chars("c", cmd), [](auto& i) { i.hasMarkedText = true; }, K::of(Kind::passThrough)},
        {"cmd-c without selection", chars("c", cmd), none, K::of(Kind::copy)},
        {"cmd-c held down", chars("c", cmd, true), none, K::of(Kind::swallow)},
        {"cmd-v pasteable", chars("v", cmd), [](auto& i) { i.canPasteSelection = true; }, K::of(Kind::paste)},
        {"cmd-v repeating", chars("v", cmd, true), [](auto& i) { i.canPasteSelection = true; }, K::of(Kind::swallow)},
        {"cmd-v not pasteable", chars("v", cmd), none, K::of(Kind::passThrough)},
        {"cmd-v with selected text", chars("v", cmd),
         [](auto& i) {
             i.canPasteSelection = true;
             i.hasSelectedText = true;
         },
         K::of(Kind::passThrough)},
        {"cmd-p", chars("p", cmd), none, K::of(Kind::swallow)},
        {"cmd-x", chars("x", cmd), none, K::of(Kind::passThrough)},
        // Command with Shift.
        {"cmd-shift-d declared", chars("d", cmd | shift), [](auto& i) { i.commandKeys = {"⇧d"}; },
         K::contentCommandKey("⇧d")},
        {"cmd-shift-d repeating", chars("D", cmd | shift, true), [](auto& i) { i.commandKeys = {"⇧d"}; },
         K::of(Kind::swallow)},
        {"cmd-shift-d undeclared", chars("d", cmd | shift), [](auto& i) { i.commandKeys = {"d"}; },
         K::of(Kind::passThrough)},
        {"cmd-shift-d with menu", chars("d", cmd | shift),
         [](auto& i) {
             i.commandKeys = {"⇧d"};
             i.filterMenuOffered = true;
         },
         K::of(Kind::passThrough)},
        // Return.
        {"return", key(36), none, K::activate(false)},
        {"cmd-return", key(36, cmd), none, K::activate(true)},
        {"return during preedit", key(36), [](auto& i) { i.hasMarkedText = true; }, K::of(Kind::passThrough)},
        // Space.
        {"space with playback", key(49), [](auto& i) { i.selectionHasPlayback = true; }, K::of(Kind::togglePlayback)},
        {"space with playback repeating", key(49, 0, true), [](auto& i) { i.selectionHasPlayback = true; },
         K::of(Kind::swallow)},
        {"space with text typed", key(49),
         [](auto& i) {
             i.selectionHasPlayback = true;
             i.query = "a";
         },
         K::of(Kind::passThrough)},
        {"option-space", key(49, opt), [](auto& i) { i.selectionHasPlayback = true; }, K::of(Kind::passThrough)},
        {"space without playback", key(49), none, K::of(Kind::passThrough)},
        // Backspace and Forward Delete.
        {"backspace, empty, filter", key(51), [](auto& i) { i.hasFilter = true; }, K::of(Kind::removeFilter)},
        {"backspace, empty, no filter", key(51), none, K::of(Kind::deleteRow)},
        {"backspace with text", key(51), [](auto& i) { i.query = "ab"; }, K::of(Kind::passThrough)},
        {"cmd-backspace with text", key(51, cmd), [](auto& i) { i.query = "ab"; }, K::of(Kind::deleteRow)},
        {"cmd-backspace with filter", key(51, cmd), [](auto& i) { i.hasFilter = true; }, K::of(Kind::deleteRow)},
        {"backspace in a grid not browsed", key(51), [](auto& i) { i.showsGrid = true; }, K::of(Kind::passThrough)},
        {"backspace in a grid browsed", key(51),
         [](auto& i) {
             i.showsGrid = true;
             i.isBrowsingGrid = true;
         },
         K::of(Kind::deleteRow)},
        {"forward delete with menu", key(117), [](auto& i) { i.filterMenuOffered = true; }, K::of(Kind::passThrough)},
        {"forward delete", key(117), none, K::of(Kind::deleteRow)},
        // Escape.
        {"escape with menu clears the query", key(53), [](auto& i) {
             i.query = "/";
             i.filterMenuOffered = true;
         },
         K::of(Kind::clearQuery)},
        {"escape again closes", key(53), none, K::of(Kind::dismiss)},
        // Arrows outside a grid.
        {"left", key(123), none, K::switchTab(-1)},
        {"right", key(124), none, K::switchTab(1)},
        {"right with text", key(124), [](auto& i) { i.query = "a"; }, K::of(Kind::passThrough)},
        {"shift-left", key(123, shift), none, K::of(Kind::passThrough)},
        {"down", key(125), none, K::moveSelection(1)},
        {"up", key(126), none, K::moveSelection(-1)},
        {"cmd-up", key(126, cmd), none, K::moveSelection(-1)},
        {"other key", key(letterKey), none, K::of(Kind::passThrough)},
        // Grids.
        {"down enters a grid", key(125), [](auto& i) { i.showsGrid = true; }, K::of(Kind::enterGrid)},
        {"up in an unbrowsed grid", key(126), [](auto& i) { i.showsGrid = true; }, K::of(Kind::swallow)},
        {"left in an unbrowsed grid", key(123), [](auto& i) { i.showsGrid = true; }, K::switchTab(-1)},
        {"right in a browsed grid", key(124),
         [](auto& i) {
             i.showsGrid = true;
             i.isBrowsingGrid = true;
         },
         K::moveInGrid(QuickSearchMove::right)},
        {"right after a pointer entry", key(124),
         [](auto& i) {
             i.showsGrid = true;
             i.isBrowsingGrid = true;
             i.gridEnteredByPointer = true;
         },
         K::switchTab(1)},
        {"down after a pointer entry", key(125),
         [](auto& i) {
             i.showsGrid = true;
             i.isBrowsingGrid = true;
             i.gridEnteredByPointer = true;
         },
         K::moveInGrid(QuickSearchMove::down)},
        {"shift-down in a grid goes to the list", key(125, shift), [](auto& i) { i.showsGrid = true; },
         K::moveSelection(1)},
        {"grid with its own arrows takes up/down with text", key(126, shift),
         [](auto& i) {
             i.showsGrid = true;
             i.arrowKeysMoveInGrid = true;
             i.query = "x";
             i.isBrowsingGrid = true;
         },
         K::moveInGrid(QuickSearchMove::up)},
        {"grid with its own arrows leaves left to the field while typing", key(123),
         [](auto& i) {
             i.showsGrid = true;
             i.arrowKeysMoveInGrid = true;
             i.query = "x";
         },
         K::of(Kind::passThrough)},
        {"marked text keeps arrows in the field", key(123),
         [](auto& i) {
             i.showsGrid = true;
             i.hasMarkedText = true;
         },
         K::of(Kind::passThrough)},
    };
    for (const auto& c : cases) {
        QuickSearchKeyInputs inputs;
        inputs.shownTabs = kThreeTabs;
        c.setUp(inputs);
        EXPECT_EQ(mapPanelKey(c.event, inputs), c.expected) << c.name;
    }
}

TEST(PanelKeyEvents, QtKeysBecomeTheSameKeys)
{
    struct Case {
        Qt::Key qtKey;
        Qt::KeyboardModifiers modifiers;
        QString text;
        quint16 code;
        std::optional<QString> characters;
        quint32 flags;
    };
    const std::vector<Case> cases{
        {Qt::Key_Return, Qt::NoModifier, {}, 36, std::nullopt, 0},
        {Qt::Key_Return, Qt::ControlModifier, {}, 36, std::nullopt, cmd},
        {Qt::Key_Backspace, Qt::NoModifier, {}, 51, std::nullopt, 0},
        {Qt::Key_C, Qt::ControlModifier, "\x03", letterKey, "c", cmd},
        {Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier, "D", letterKey, "d", cmd | shift},
        {Qt::Key_1, Qt::ControlModifier, "1", letterKey, "1", cmd},
        {Qt::Key_Comma, Qt::ControlModifier, ",", letterKey, ",", cmd},
        {Qt::Key_Escape, Qt::NoModifier, {}, 53, std::nullopt, 0},
        {Qt::Key_Left, Qt::AltModifier, {}, 123, std::nullopt, opt},
    };
    for (const auto& c : cases) {
        const QKeyEvent event(QEvent::KeyPress, c.qtKey, c.modifiers, c.text);
        const PanelKeyEvent key = panelKeyEvent(event);
        EXPECT_EQ(key.keyCode, c.code) << c.qtKey;
        EXPECT_EQ(key.characters, c.characters) << c.qtKey;
        EXPECT_EQ(key.modifierFlags, c.flags) << c.qtKey;
    }
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, "c", true);
    EXPECT_TRUE(panelKeyEvent(repeat).isRepeat);
}
