#include "shortcuts/paste_keystrokes.h"
#include "shortcuts/text_paster.h"
#include "shortcuts/text_pasting.h"

#include "foundation/keyboard_monitor.h"
#include "platform/input/mac_key_code.h"
#include "platform/input/simulated_input.h"
#include "platform/pasteboard/simulated_pasteboard.h"
#include "platform/workspace/simulated_workspace.h"
#include "support/manual_scheduler.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

namespace vl::shortcuts {
namespace {

using namespace std::chrono_literals;
using platform::InputModifier;
using platform::InputModifiers;
using platform::PasteboardItem;
namespace K = platform::MacKeyCode;
namespace pasteboardType = platform::pasteboardType;

// A key poster that records the chords and can refuse them.
class FakeKeyPoster final : public platform::KeyPoster {
public:
    struct Chord {
        quint16 keyCode;
        InputModifiers modifiers;
        friend bool operator==(const Chord&, const Chord&) = default;
    };
    bool postKeyChord(quint16 keyCode, InputModifiers modifiers) override
    {
        if (refuseAfter >= 0 && int(posted.size() + held.size()) >= refuseAfter)
            return false;
        (holding ? held : posted).push_back({keyCode, modifiers});
        return true;
    }
    void whenPosted(std::function<void()> done) override
    {
        if (holding)
            waiters.push_back(std::move(done));
        else
            done();
    }
    // The user lets go of the modifier they held: what waited goes out, then its waiters run.
    void letGo()
    {
        holding = false;
        posted.insert(posted.end(), held.begin(), held.end());
        held.clear();
        for (auto& waiter : std::exchange(waiters, {}))
            waiter();
    }
    std::vector<Chord> posted;
    int refuseAfter = -1; // -1: never refuses
    // The user holds a modifier: chords wait in `held`.
    bool holding = false;
    std::vector<Chord> held;
    std::vector<std::function<void()>> waiters;
};

const FakeKeyPoster::Chord commandV{K::v, InputModifier::command};

class TextPasterTest : public ::testing::Test {
protected:
    TextPasterTest()
    {
        // Every outside effect lands in one journal, so the order of write, notice and keys shows.
        m_pasteboard.copyFromOtherApplication(PasteboardItem::text(QStringLiteral("user's copy")));
        QObject::connect(&m_pasteboard, &platform::Pasteboard::changed, [this] {
            journal.push_back(QStringLiteral("change %1").arg(m_pasteboard.changeCount()));
        });
    }

    SystemTextPaster::Operations operations()
    {
        return {
            [this] { return &m_pasteboard; },
            [this] { journal.push_back(QStringLiteral("didWrite %1").arg(m_pasteboard.changeCount())); },
            [this] {
                journal.push_back(QStringLiteral("keys"));
                m_keystrokes.postPasteChord();
            },
            [this](int count) { m_keystrokes.postBackspaces(count); },
            [this](std::function<void()> done) { m_keystrokes.whenPosted(std::move(done)); },
        };
    }

    std::optional<PasteboardItem> userCopy() const { return PasteboardItem::text(QStringLiteral("user's copy")); }

    // Runs the paste and gives the error it threw, none when it succeeded.
    std::optional<TextPasteError> pasteError(TextPasting& paster, const QString& text, bool concealed)
    {
        try {
            paster.paste(text, concealed);
        } catch (const TextPasteFailure& failure) {
            return failure.error();
        }
        return std::nullopt;
    }

    support::ManualScheduler scheduler;
    platform::SimulatedPasteboard m_pasteboard;
    FakeKeyPoster poster;
    bool trusted = true;
    std::optional<platform::RunningApplication> front;
    PasteKeystrokes m_keystrokes{poster, [this] { return trusted; }, [this] { return front; },
                                 [this] { return m_pasteboard.offerAsSelection(); }};
    QStringList journal;
};

TEST_F(TextPasterTest, PlainPasteWritesOnlyTheTextThenPostsCommandV)
{
    SystemTextPaster paster(operations(), scheduler);
    journal.clear();

    paster.paste(QStringLiteral("hello"), false);

    EXPECT_EQ(journal, (QStringList{"change 2", "didWrite 2", "keys"}));
    EXPECT_EQ(m_pasteboard.contents(), PasteboardItem::text(QStringLiteral("hello")));
    EXPECT_EQ(poster.posted, std::vector{commandV});
    scheduler.advance(10s);
    EXPECT_EQ(m_pasteboard.string(), QStringLiteral("hello")) << "a plain text stays for the user to paste again";
    EXPECT_FALSE(paster.hasPendingRestore());
}

TEST_F(TextPasterTest, ConcealedPasteIsOneItemWithTheMarkersAndLeavesAfterTheDelay)
{
    SystemTextPaster paster(operations(), scheduler, 800ms);
    journal.clear();

    paster.paste(QStringLiteral("hunter2"), true);

    const auto written = m_pasteboard.contents();
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(written->types(), (QStringList{pasteboardType::plainText, pasteboardType::concealed,
                                             pasteboardType::passwordManagerHint}));
    EXPECT_EQ(written->string(), QStringLiteral("hunter2"));
    EXPECT_EQ(written->data(pasteboardType::concealed), QByteArray());
    EXPECT_EQ(poster.posted, std::vector{commandV});
    EXPECT_TRUE(paster.hasPendingRestore());

    scheduler.advance(799ms);
    EXPECT_EQ(m_pasteboard.string(), QStringLiteral("hunter2")) << "the target still has time to read it";
    scheduler.advance(1ms);
    EXPECT_EQ(m_pasteboard.contents(), userCopy());
    EXPECT_EQ(journal, (QStringList{"change 2", "didWrite 2", "keys", "change 3", "didWrite 3"}))
        << "putting the user's copy back is ignored by the history too";
    EXPECT_FALSE(paster.hasPendingRestore());
}

TEST_F(TextPasterTest, ConcealedPasteOnAnEmptyClipboardLeavesItEmpty)
{
    ASSERT_TRUE(m_pasteboard.clear());
    SystemTextPaster paster(operations(), scheduler);
    paster.paste(QStringLiteral("hunter2"), true);
    scheduler.advance(SystemTextPaster::defaultConcealedRestoreDelay);
    EXPECT_FALSE(m_pasteboard.contents().has_value());
}

TEST_F(TextPasterTest, CopyDuringTheDelayIsKept)
{
    SystemTextPaster paster(operations(), scheduler);
    paster.paste(QStringLiteral("hunter2"), true);
    m_pasteboard.copyFromOtherApplication(PasteboardItem::text(QStringLiteral("copied meanwhile")));
    scheduler.advance(5s);
    EXPECT_EQ(m_pasteboard.string(), QStringLiteral("copied meanwhile"));
}

TEST_F(TextPasterTest, FailedWritePutsTheUserCopyBackAndPostsNothing)
{
    for (const bool concealed : {false, true}) {
        SCOPED_TRACE(concealed ? "concealed" : "plain");
        m_pasteboard.copyFromOtherApplication(userCopy());
        SystemTextPaster paster(operations(), scheduler);
        m_pasteboard.failNextWrites(1);
        journal.clear();

        EXPECT_EQ(pasteError(paster, QStringLiteral("hunter2"), concealed), TextPasteError::pasteboardWriteFailed);

        EXPECT_EQ(m_pasteboard.contents(), userCopy());
        EXPECT_FALSE(journal.contains(QStringLiteral("keys")));
        EXPECT_TRUE(poster.posted.empty());
        EXPECT_FALSE(paster.hasPendingRestore());
    }
}

TEST_F(TextPasterTest, FailedConcealedWriteOnAnEmptyClipboardLeavesNoSecret)
{
    ASSERT_TRUE(m_pasteboard.clear());
    SystemTextPaster paster(operations(), scheduler);
    m_pasteboard.failNextWrites(1);
    EXPECT_EQ(pasteError(paster, QStringLiteral("hunter2"), true), TextPasteError::pasteboardWriteFailed);
    EXPECT_FALSE(m_pasteboard.contents().has_value());
}

TEST_F(TextPasterTest, ConcealedTextIsClearedWhenTheUserCopyCannotBePutBack)
{
    // The paste itself is written; the keys fail; putting the copy back fails too.
    auto ops = operations();
    ops.postCommandV = [this] {
        m_pasteboard.failNextWrites(1);
        throw TextPasteFailure(TextPasteError::keystrokeUnavailable);
    };
    SystemTextPaster failing(ops, scheduler);

    EXPECT_EQ(pasteError(failing, QStringLiteral("hunter2"), true), TextPasteError::keystrokeUnavailable);

    EXPECT_FALSE(m_pasteboard.contents().has_value()) << "no secret is left behind";
}

TEST_F(TextPasterTest, FailedKeystrokePutsTheUserCopyBack)
{
    struct Case {
        const char* name;
        bool trusted;
        int refuseAfter;
        TextPasteError error;
    };
    const Case cases[] = {
        {"not trusted", false, -1, TextPasteError::accessibilityRequired},
        {"poster refuses", true, 0, TextPasteError::keystrokeUnavailable},
    };
    for (const Case& c : cases) {
        for (const bool concealed : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (concealed ? " concealed" : " plain"));
            m_pasteboard.copyFromOtherApplication(userCopy());
            trusted = c.trusted;
            poster.refuseAfter = c.refuseAfter;
            SystemTextPaster paster(operations(), scheduler);
            journal.clear();

            EXPECT_EQ(pasteError(paster, QStringLiteral("hunter2"), concealed), c.error);

            EXPECT_EQ(m_pasteboard.contents(), userCopy());
            EXPECT_TRUE(poster.posted.empty());
            EXPECT_EQ(journal.last(), QStringLiteral("didWrite %1").arg(m_pasteboard.changeCount()))
                << "the history ignores the put-back copy";
            EXPECT_FALSE(paster.hasPendingRestore());
        }
    }
}

TEST_F(TextPasterTest, PasteDuringAPendingRestoreProtectsTheUserCopyNotTheSecret)
{
    SystemTextPaster paster(operations(), scheduler);
    paster.paste(QStringLiteral("hunter2"), true);
    trusted = false;

    EXPECT_EQ(pasteError(paster, QStringLiteral("next"), false), TextPasteError::accessibilityRequired);

    EXPECT_EQ(m_pasteboard.contents(), userCopy()) << "the secret is not what the failed paste puts back";
    scheduler.advance(5s);
    EXPECT_EQ(m_pasteboard.contents(), userCopy());
}

TEST_F(TextPasterTest, SecondPasteReplacesThePendingRestore)
{
    SystemTextPaster paster(operations(), scheduler);
    paster.paste(QStringLiteral("hunter2"), true);
    paster.paste(QStringLiteral("plain"), false);
    EXPECT_FALSE(paster.hasPendingRestore());
    scheduler.advance(5s);
    EXPECT_EQ(m_pasteboard.string(), QStringLiteral("plain"));
}

TEST_F(TextPasterTest, SecondConcealedPasteRestoresWhatTheUserHadLast)
{
    // Back to back, the first secret is never what the second restore puts back.
    {
        SystemTextPaster paster(operations(), scheduler);
        paster.paste(QStringLiteral("first secret"), true);
        paster.paste(QStringLiteral("second secret"), true);
        EXPECT_TRUE(paster.hasPendingRestore());
        scheduler.advance(5s);
        EXPECT_EQ(m_pasteboard.contents(), userCopy());
    }
    // A copy the user made between the two is newer than the copy the first paste replaced.
    {
        SystemTextPaster paster(operations(), scheduler);
        paster.paste(QStringLiteral("first secret"), true);
        const PasteboardItem between = PasteboardItem::text(QStringLiteral("copied between"));
        m_pasteboard.copyFromOtherApplication(between);
        paster.paste(QStringLiteral("second secret"), true);
        EXPECT_EQ(m_pasteboard.string(), QStringLiteral("second secret"));
        scheduler.advance(5s);
        EXPECT_EQ(m_pasteboard.contents(), between) << "an older copy replaced the user's latest";
    }
}

TEST_F(TextPasterTest, DestroyingThePasterRemovesAPendingSecret)
{
    {
        SystemTextPaster paster(operations(), scheduler);
        paster.paste(QStringLiteral("hunter2"), true);
    }
    EXPECT_EQ(m_pasteboard.contents(), userCopy());
    scheduler.advance(5s); // the cancelled removal does not run on a destroyed paster
}

TEST_F(TextPasterTest, PressPasteAndDeleteBackwardPostOnlyKeys)
{
    SystemTextPaster paster(operations(), scheduler);
    const qint64 before = m_pasteboard.changeCount();
    paster.pressPaste();
    paster.deleteBackward(3);
    const FakeKeyPoster::Chord backspace{K::deleteKey, {}};
    EXPECT_EQ(poster.posted, (std::vector{commandV, backspace, backspace, backspace}));
    EXPECT_EQ(m_pasteboard.changeCount(), before);
}

TEST_F(TextPasterTest, DeleteBackwardWithoutPressesStillNeedsTrust)
{
    SystemTextPaster paster(operations(), scheduler);
    for (const int count : {0, -2}) {
        trusted = false;
        EXPECT_THROW(
            try { paster.deleteBackward(count); } catch (const TextPasteFailure& failure) {
                EXPECT_EQ(failure.error(), TextPasteError::accessibilityRequired);
                throw;
            },
            TextPasteFailure);
        trusted = true;
        paster.deleteBackward(count);
        EXPECT_TRUE(poster.posted.empty());
    }
}

TEST_F(TextPasterTest, DeleteBackwardStopsAtTheFirstRefusedPress)
{
    SystemTextPaster paster(operations(), scheduler);
    poster.refuseAfter = 2;
    EXPECT_THROW(paster.deleteBackward(5), TextPasteFailure);
    EXPECT_EQ(poster.posted.size(), 2u);
}

// The user still holds a modifier: the chord waits, and the concealed text's time on the clipboard
// starts when the chord reached the application, not when it was asked for.
TEST_F(TextPasterTest, AConcealedTextStaysUntilItsDelayAfterTheHeldChordWentOut)
{
    SystemTextPaster paster(operations(), scheduler);
    poster.holding = true;
    paster.paste(QStringLiteral("hunter2"), true);
    EXPECT_TRUE(poster.posted.empty());
    scheduler.advance(SystemTextPaster::defaultConcealedRestoreDelay + 500ms);
    EXPECT_EQ(m_pasteboard.string(), QStringLiteral("hunter2")) << "removed before the chord went out";
    poster.letGo();
    EXPECT_EQ(poster.posted, std::vector{commandV});
    scheduler.advance(SystemTextPaster::defaultConcealedRestoreDelay - 1ms);
    EXPECT_EQ(m_pasteboard.string(), QStringLiteral("hunter2"));
    scheduler.advance(1ms);
    EXPECT_EQ(m_pasteboard.contents(), userCopy());
}

// A second paste while the first one's chord still waits: the first one's late chord starts no
// removal of its own, and the second one's puts back what the user had.
TEST_F(TextPasterTest, ASecondPasteWhileTheFirstChordWaitsRestoresTheUsersCopy)
{
    SystemTextPaster paster(operations(), scheduler);
    poster.holding = true;
    paster.paste(QStringLiteral("first"), true);
    paster.paste(QStringLiteral("second"), true);
    poster.letGo();
    EXPECT_EQ(poster.posted, (std::vector{commandV, commandV}));
    EXPECT_EQ(m_pasteboard.string(), QStringLiteral("second"));
    scheduler.advance(SystemTextPaster::defaultConcealedRestoreDelay);
    EXPECT_EQ(m_pasteboard.contents(), userCopy());
    EXPECT_FALSE(paster.hasPendingRestore());
}

// A default xterm pastes the primary selection with Shift+Insert and has no key for the clipboard:
// the text is offered there too. Without a primary selection to offer, the paste fails and the
// Delete presses that would erase a keyword are refused, so nothing typed is lost.
TEST_F(TextPasterTest, ATerminalThatPastesTheSelectionGetsTheTextThereWithShiftInsert)
{
    platform::RunningApplication xterm;
    xterm.windowClass = QStringLiteral("XTerm");
    xterm.windowInstance = QStringLiteral("xterm");
    front = xterm;
    SystemTextPaster paster(operations(), scheduler);
    paster.paste(QStringLiteral("Shipped today"), false);
    const FakeKeyPoster::Chord shiftInsert{K::help, InputModifier::shift};
    EXPECT_EQ(poster.posted, std::vector{shiftInsert});
    ASSERT_TRUE(m_pasteboard.selection().has_value());
    EXPECT_EQ(m_pasteboard.selection()->string(), QStringLiteral("Shipped today"));

    poster.posted.clear();
    PasteKeystrokes withoutSelection{poster, [] { return true; }, [this] { return front; }};
    SystemTextPaster::Operations ops = operations();
    ops.postCommandV = [&] { withoutSelection.postPasteChord(); };
    ops.postBackspaces = [&](int count) { withoutSelection.postBackspaces(count); };
    SystemTextPaster blind(ops, scheduler);
    EXPECT_EQ(pasteError(blind, QStringLiteral("again"), false), TextPasteError::keystrokeUnavailable);
    EXPECT_THROW(blind.deleteBackward(3), TextPasteFailure);
    EXPECT_TRUE(poster.posted.empty());
    EXPECT_EQ(m_pasteboard.string(), QStringLiteral("Shipped today")) << "the failed paste puts back what was there";
}

// Keys meant to follow a paste wait until the application has the text: it read the clipboard
// after the chord went out (a chord held back counts from when it goes), and as long again passed
// (it puts the text in place a few steps later). Never read: at the deadline. The clipboard
// changed, or the backend counts no reads: at once.
TEST_F(TextPasterTest, ThePasteArrivesOnceTheApplicationReadItAndAsLongAgainPassed)
{
    struct Case {
        const char* name;
        bool countsReads;
        std::optional<std::chrono::milliseconds> readAfter; // after the chord went out
        bool copyMeanwhile;
        std::chrono::milliseconds arrival; // after the chord went out
    };
    const Case cases[] = {
        {"read after 10 ms", true, 10ms, false, 24ms},
        {"read at once", true, 0ms, false, 8ms},
        {"never read", true, std::nullopt, false, SystemTextPaster::pasteArrivalDeadline},
        {"another copy meanwhile", true, std::nullopt, true, 4ms},
        {"reads not counted", false, std::nullopt, false, 0ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::SimulatedPasteboard pasteboard;
        pasteboard.countReadsByOthers(c.countsReads);
        auto ops = operations();
        ops.pasteboard = [&pasteboard] { return &pasteboard; };
        SystemTextPaster paster(ops, scheduler);
        poster.holding = true;
        paster.paste(QStringLiteral("Shipped today"), false);
        bool arrived = false;
        paster.whenPasteArrives([&arrived] { arrived = true; });
        scheduler.advance(5s);
        EXPECT_FALSE(arrived) << "before the chord went out";
        poster.letGo();
        std::chrono::milliseconds at{0};
        auto advanceTo = [&](std::chrono::milliseconds moment) {
            scheduler.advance(moment - at);
            at = moment;
        };
        if (c.readAfter) {
            advanceTo(*c.readAfter);
            pasteboard.readByOtherApplication();
        }
        if (c.copyMeanwhile) {
            advanceTo(1ms);
            pasteboard.copyFromOtherApplication(PasteboardItem::text(QStringLiteral("new copy")));
        }
        if (c.arrival > 0ms) {
            advanceTo(c.arrival - 1ms);
            EXPECT_FALSE(arrived) << at.count() << " ms after the chord";
            advanceTo(c.arrival);
        } else {
            scheduler.advance(0ms);
        }
        EXPECT_TRUE(arrived) << at.count() << " ms after the chord";
        poster.holding = false;
    }
}

TEST_F(TextPasterTest, InertPasterThrowsUnavailableAndTouchesNothing)
{
    InertTextPaster paster;
    EXPECT_EQ(pasteError(paster, QStringLiteral("x"), true), TextPasteError::unavailable);
    EXPECT_THROW(paster.pressPaste(), TextPasteFailure);
    EXPECT_THROW(paster.deleteBackward(1), TextPasteFailure);
    EXPECT_EQ(m_pasteboard.changeCount(), 1);
}

TEST_F(TextPasterTest, MissingOperationsStopTheProgram)
{
    auto ops = operations();
    ops.postCommandV = nullptr;
    EXPECT_DEATH(SystemTextPaster(ops, scheduler), "key operations");
}

TEST(TextPasteError, RawValuesRoundTrip)
{
    for (const TextPasteError error : allCasesOf(TextPasteError{}))
        EXPECT_EQ(textPasteErrorFromString(toString(error)), error);
    EXPECT_EQ(toString(TextPasteError::pasteboardWriteFailed), QStringLiteral("pasteboardWriteFailed"));
    EXPECT_FALSE(textPasteErrorFromString(u"PasteboardWriteFailed").has_value());
}

TEST(PasteKeystrokes, TerminalsGetTheirOwnChord)
{
    struct Case {
        QString windowClass;
        QString windowInstance;
        PasteChord chord;
    };
    const PasteChord ctrlV{K::v, InputModifier::command};
    const PasteChord ctrlShiftV{K::v, InputModifier::command | InputModifier::shift};
    const PasteChord shiftInsert{K::help, InputModifier::shift, true};
    const Case cases[] = {
        {"XTerm", "xterm", shiftInsert},
        {"Gnome-terminal", "gnome-terminal-server", ctrlShiftV},
        {"konsole", "konsole", ctrlShiftV},
        {"kitty", "kitty", ctrlShiftV},
        {"Alacritty", "Alacritty", ctrlShiftV},
        {"foot", "foot", ctrlShiftV},
        {"Tilix", "tilix", ctrlShiftV},
        {"Terminator", "terminator", ctrlShiftV},
        {"Xfce4-terminal", "xfce4-terminal", ctrlShiftV},
        {"st-256color", "st-256color", ctrlShiftV},
        {"org.wezfurlong.wezterm", "org.wezfurlong.wezterm", ctrlShiftV},
        {"Lxterminal", "lxterminal", ctrlShiftV},
        {"Mate-terminal", "mate-terminal", ctrlShiftV},
        {"qterminal", "qterminal", ctrlShiftV},
        {"URxvt", "urxvt", shiftInsert},
        {"UXTerm", "uxterm", shiftInsert},
        // Not in the table, named as terminals are: their clipboard key is not known.
        {"Deepin-terminal", "deepin-terminal", shiftInsert},
        {"mlterm", "mlterm", shiftInsert},
        {"org.kde.konsole", "konsole", ctrlShiftV},
        {"firefox", "Navigator", ctrlV},
        {"Gedit", "gedit", ctrlV},
        {"", "", ctrlV},
    };
    for (const Case& c : cases) {
        platform::RunningApplication application;
        application.windowClass = c.windowClass;
        application.windowInstance = c.windowInstance;
        EXPECT_EQ(PasteKeystrokes::pasteChord(application), c.chord) << c.windowClass.toStdString();
    }
    EXPECT_EQ(PasteKeystrokes::pasteChord(std::nullopt), ctrlV);
}

TEST(PasteKeystrokes, FrontTerminalIsAskedAtPasteTime)
{
    support::ManualScheduler clock;
    platform::SimulatedInput input(clock);
    platform::SimulatedWorkspace workspace;
    auto poster = input.createKeyPoster();
    PasteKeystrokes keystrokes(*poster, [] { return true; }, [&] { return workspace.frontmostApplication(); });
    platform::RunningApplication terminal;
    terminal.pid = 40;
    terminal.name = QStringLiteral("Terminal");
    terminal.windowClass = QStringLiteral("Gnome-terminal");
    terminal.windowInstance = QStringLiteral("gnome-terminal-server");
    platform::RunningApplication editor;
    editor.pid = 41;
    editor.windowClass = QStringLiteral("Gedit");
    workspace.launch(terminal);
    workspace.launch(editor);
    workspace.openWindow({1, 40, terminal.windowClass, terminal.windowInstance, QStringLiteral("bash")});
    keystrokes.postPasteChord();
    workspace.openWindow({2, 41, editor.windowClass, QStringLiteral("gedit"), QStringLiteral("notes")});
    keystrokes.postPasteChord();

    using Posted = platform::SimulatedInput::PostedChord;
    EXPECT_EQ(input.postedChords(), (std::vector<Posted>{{K::v, InputModifier::command | InputModifier::shift},
                                                        {K::v, InputModifier::command}}));
}

TEST(PasteKeystrokes, ThePasteReachesTheKeyboardMonitorAsTheProgramsOwn)
{
    support::ManualScheduler clock;
    platform::SimulatedInput input(clock);
    foundation::KeyTypingMonitor monitor(input, clock);
    std::vector<foundation::KeyPress> presses;
    std::vector<foundation::TypedKey> typed;
    monitor.onPress() = [&](const foundation::KeyPress& press) { presses.push_back(press); };
    monitor.onKey() = [&](const foundation::TypedKey& key) { typed.push_back(key); };
    ASSERT_TRUE(monitor.start());
    auto poster = input.createKeyPoster();
    platform::SimulatedPasteboard pasteboard;
    PasteKeystrokes keystrokes(*poster, [] { return true; }, {});
    SystemTextPaster paster(SystemTextPaster::liveOperations(pasteboard, keystrokes, {}), clock);

    paster.paste(QStringLiteral("hello"), false);

    const auto v = std::find_if(presses.begin(), presses.end(), [](const auto& p) { return p.keyCode == K::v; });
    ASSERT_NE(v, presses.end());
    EXPECT_TRUE(v->isSynthetic);
    EXPECT_TRUE(std::all_of(presses.begin(), presses.end(), [](const auto& p) { return p.isSynthetic; }));
    ASSERT_FALSE(typed.empty());
    EXPECT_TRUE(std::all_of(typed.begin(), typed.end(), [](const foundation::TypedKey& key) {
        return key == foundation::TypedKey::reset();
    })) << "the paste chord never counts as typing";
}

} // namespace
} // namespace vl::shortcuts
