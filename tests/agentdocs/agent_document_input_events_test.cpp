#include "agentdocs/agent_document_input_events.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <limits>

namespace vl::agentdocs {
namespace {

using Track = AgentDocumentContent::InputTrack;
using Event = AgentDocumentInputEvent;
using Button = Track::Button;
using Phase = Track::Phase;

Track track(int display, QList<Track::Click> clicks, QList<Track::Shortcut> shortcuts = {}, bool clicksSaved = true,
            bool shortcutsSaved = true)
{
    Track t;
    t.display = display;
    t.file = QStringLiteral("input-%1.json").arg(display);
    t.clicksSaved = clicksSaved;
    t.shortcutsSaved = shortcutsSaved;
    t.clicks = clicks;
    t.shortcuts = shortcuts;
    return t;
}

QStringList texts(const QList<Event>& events)
{
    QStringList list;
    for (const Event& event : events)
        list.append(event.text());
    return list;
}

TEST(AgentDocumentInputEventsTest, PressesPairWithTheirReleases)
{
    struct Case {
        const char* what;
        QList<Track::Click> clicks;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {"a short move stays a click",
         {{1, 100.4, 200.5, Button::left, Phase::down}, {1.1, 105, 206, Button::left, Phase::up}},
         {QStringLiteral("left click at 100, 201")}},
        {"ten pixels make a drag",
         {{1, 100.4, 200.5, Button::left, Phase::down}, {1.1, 110.4, 200.5, Button::left, Phase::up}},
         {QStringLiteral("left drag from 100, 201 to 110, 201")}},
        {"the later press takes the release",
         {{1, 0, 0, Button::left, Phase::down}, {2, 50, 50, Button::left, Phase::down}, {3, 90, 50, Button::left, Phase::up}},
         {QStringLiteral("left click at 0, 0"), QStringLiteral("left drag from 50, 50 to 90, 50")}},
        {"a stray or other button's release adds nothing",
         {{1, 0, 0, Button::right, Phase::up}, {2, 5, 5, Button::other, Phase::down}, {3, 90, 90, Button::left, Phase::up}},
         {QStringLiteral("other-button click at 5, 5")}},
        {"huge and broken positions are held",
         {{1, 1e9, std::numeric_limits<double>::quiet_NaN(), Button::right, Phase::down}},
         {QStringLiteral("right click at 1000000, 0")}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(texts(Event::events(track(1, c.clicks))), c.expected) << c.what;
}

TEST(AgentDocumentInputEventsTest, ShortcutsAreCleanedAndSortedAfterClicksOfTheirTime)
{
    const Track t = track(2, {{4, 10, 10, Button::left, Phase::down}},
                          {{4, {QStringLiteral("⌘"), QStringLiteral("```S")}, QStringLiteral("Save")},
                           {1, {QStringLiteral("~~~"), QStringLiteral("``K")}, QString(80, QLatin1Char('n'))},
                           {2, {QStringLiteral("⌥")}, QStringLiteral("<!-- -->")}});
    const QList<Event> events = Event::events(t);
    EXPECT_EQ(texts(events), (QStringList{QStringLiteral("pressed ``K (") + QString(39, QLatin1Char('n')) + QChar(0x2026) + QStringLiteral(")"),
                                          QStringLiteral("pressed Alt"), QStringLiteral("left click at 10, 10"),
                                          QStringLiteral("pressed Super+S (Save)")}));
    EXPECT_FALSE(events.at(1).name) << "a name that cleans to nothing is left out";
    EXPECT_EQ(QJsonDocument(events.at(1).toJson()).toJson(QJsonDocument::Compact),
              QByteArray(R"({"display":2,"keys":"⌥","kind":"shortcut","seconds":2})"));
    EXPECT_EQ(QJsonDocument(events.at(2).toJson()).toJson(QJsonDocument::Compact),
              QByteArray(R"({"button":"left","display":2,"kind":"click","seconds":4,"x":10,"y":10})"));

    const Track unsaved = track(1, {{1, 0, 0, Button::left, Phase::down}}, {{2, {QStringLiteral("A")}, {}}}, false, false);
    EXPECT_TRUE(Event::events(unsaved).isEmpty());
}

// The input track keeps the keycaps it stored (⌃ ⌥ ⇧ ⌘ and the key's cap); the lines people and
// agents read on Linux name the keys as the key display and the settings do, while the JSON form
// keeps the stored caps.
TEST(AgentDocumentInputEventsTest, ShortcutsReadAsLinuxWritesThem)
{
    const struct {
        QStringList caps;
        const char* line;
    } cases[] = {
        {{QStringLiteral("⌃"), QStringLiteral("S")}, "pressed Ctrl+S"},
        {{QStringLiteral("⌥")}, "pressed Alt"},
        {{QStringLiteral("⇧"), QStringLiteral("⌘"), QStringLiteral("4")}, "pressed Super+Shift+4"},
        {{QStringLiteral("⌃"), QStringLiteral("⌥"), QStringLiteral("←")}, "pressed Ctrl+Alt+←"},
        {{QStringLiteral("⌘"), QStringLiteral("⇟")}, "pressed Super+Page Down"},
        {{QStringLiteral("⌥"), QStringLiteral("↩")}, "pressed Alt+Return"},
        {{QStringLiteral("⌃"), QStringLiteral("⌫")}, "pressed Ctrl+Backspace"},
        {{QStringLiteral("⌃"), QStringLiteral("⌘"), QStringLiteral("F5")}, "pressed Super+Ctrl+F5"},
        {{QStringLiteral("⌃"), QStringLiteral("英数")}, "pressed Ctrl+英数"},
    };
    for (const auto& c : cases) {
        const QList<Event> events = Event::events(track(1, {}, {{1, c.caps, {}}}));
        ASSERT_EQ(events.size(), 1);
        EXPECT_EQ(events.at(0).text(), QString::fromUtf8(c.line));
        EXPECT_EQ(events.at(0).toJson().value(QStringLiteral("keys")).toString(), c.caps.join(QString()))
            << "the JSON keeps the stored caps";
    }
}

TEST(AgentDocumentInputEventsTest, TheFirstFortyAcrossDisplaysAreListed)
{
    QList<Track::Click> one;
    QList<Track::Click> two;
    for (int i = 0; i < 30; ++i) {
        one.append({double(2 * i), double(i), 0, Button::left, Phase::down});
        two.append({double(2 * i + 1), double(i), 1, Button::left, Phase::down});
    }
    const QList<ShownInputTrack> shown = shownInputEvents({track(1, one), track(2, two)});
    EXPECT_EQ(shown.at(0).events.size(), 20);
    EXPECT_EQ(shown.at(0).moreInFile, 10);
    EXPECT_EQ(shown.at(1).events.size(), 20);
    const QString section = inputSection({track(1, one), track(2, two)});
    EXPECT_TRUE(section.startsWith(QStringLiteral(
        "Each display's clicks, shortcuts, and pointer path are in a JSON file beside its video. The first 40 are listed here")));
    EXPECT_TRUE(section.contains(QStringLiteral("- And 10 more in `../input-1.json`.\n\nDisplay 2, `../input-2.json`: clicks and shortcuts were saved.\n- 0:01.0 left click at 0, 1")));

    QList<Track::Click> forty = one.mid(0, 20) + two.mid(0, 20);
    EXPECT_TRUE(inputSection({track(1, forty)}).contains(QStringLiteral("All of them are listed here")));
}

TEST(AgentDocumentInputEventsTest, SectionLinesSayWhatWasSavedAndWhen)
{
    const QString pointerOnly = inputSection({track(3, {{1, 0, 0, Button::left, Phase::down}}, {}, false, false)});
    EXPECT_TRUE(pointerOnly.contains(QStringLiteral(
        "\n\nDisplay 3, `../input-3.json`: clicks and shortcuts weren't saved, only the pointer's path.\n\nTimes are")));
    EXPECT_TRUE(inputSection({track(1, {})}).contains(QStringLiteral("were saved.\n- No clicks or shortcuts.\n\n")));
    EXPECT_TRUE(inputSection({track(1, {}, {}, true, false)}).contains(QStringLiteral("clicks were saved; shortcuts weren't.")));
    const QString late = inputSection({track(1, {{59.96, 1, 2, Button::left, Phase::down}, {3599.96, 1, 2, Button::right, Phase::down}})});
    EXPECT_TRUE(late.contains(QStringLiteral("- 1:00.0 left click at 1, 2\n- 1:00:00.0 right click at 1, 2")));
    EXPECT_TRUE(late.endsWith(QStringLiteral("`clicksSaved` or `shortcutsSaved` is false when clicks or shortcuts weren't saved.")));
}

} // namespace
} // namespace vl::agentdocs
