#include "platform/pasteboard/simulated_pasteboard.h"
#include "quicksearch/paste/quick_search_paste.h"
#include "support/manual_scheduler.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace vl::quicksearch;
using namespace std::chrono_literals;
using vl::core::Capability;
using vl::platform::PasteboardItem;

namespace {

struct Notice {
    QString message;
    QString systemImage;
    friend bool operator==(const Notice&, const Notice&) = default;
};

class FakeNotices final : public vl::app::NotchNoticePresenting {
public:
    std::optional<qint64> notify(const QString& message, const QString& systemImage, const QColor&,
                                 const std::optional<QString>&, std::optional<double>) override
    {
        shown.push_back({message, systemImage});
        return qint64(shown.size());
    }
    std::vector<Notice> shown;
};

class FakePaster final : public QuickSearchTextPasting {
public:
    explicit FakePaster(vl::platform::Pasteboard& pasteboard) : m_pasteboard(pasteboard) {}
    void paste(const QString& text, bool concealed) override
    {
        if (fails)
            throw std::runtime_error("paste failed");
        m_pasteboard.write(concealed ? PasteboardItem::concealedText(text) : PasteboardItem::text(text));
        pasted.push_back(text);
    }
    void pressPaste() override
    {
        if (fails)
            throw std::runtime_error("paste failed");
        ++presses;
    }
    std::vector<QString> pasted;
    int presses = 0;
    bool fails = false;

private:
    vl::platform::Pasteboard& m_pasteboard;
};

class FakeHistory final : public QuickSearchClipboardHistory {
public:
    explicit FakeHistory(vl::platform::Pasteboard& pasteboard) : m_pasteboard(pasteboard) {}
    bool writeEntryToPasteboard(const vl::clipboard::ClipboardEntry&, bool) override { return true; }
    void ignoreCurrentChange() override { ignored.push_back(m_pasteboard.changeCount()); }
    std::vector<qint64> ignored;

private:
    vl::platform::Pasteboard& m_pasteboard;
};

class FakeOwner final : public QuickSearchPasteOwner {
public:
    bool isPanelVisible() const override { return visible; }
    void closePanel() override
    {
        visible = false;
        ++closes;
    }
    bool visible = true;
    int closes = 0;
};

class PasteTest : public ::testing::Test {
public:
    PasteTest()
    {
        paste.owner = &owner;
        paste.canPaste = [this] { return accessibility; };
        paste.offerSetup = [this](Capability c) { offers.push_back(c); };
        paste.frontmostApp = [this] { return front; };
    }

    // The controller opens the panel over the front application.
    void openPanel()
    {
        owner.visible = true;
        paste.target = front;
        paste.pending.reset();
    }

    QuickSearchText text(const QString& value, bool restores = false)
    {
        QuickSearchText t;
        t.text = value;
        t.restoresClipboard = restores;
        t.used = [this] { ++uses; };
        return t;
    }

    std::vector<QString> messages() const
    {
        std::vector<QString> out;
        for (const auto& n : notices.shown)
            out.push_back(n.message);
        return out;
    }

    vl::support::ManualScheduler scheduler;
    vl::platform::SimulatedPasteboard pasteboard;
    FakeNotices notices;
    FakePaster paster{pasteboard};
    FakeHistory history{pasteboard};
    FakeOwner owner;
    QuickSearchPaste paste{pasteboard, &history, paster, &notices, scheduler};
    std::optional<PasteTarget> front = PasteTarget{4242, false};
    bool accessibility = true;
    std::vector<Capability> offers;
    int uses = 0;
};

} // namespace

TEST_F(PasteTest, PastesAfterTheDelayIntoTheSameApplication)
{
    openPanel();
    paste.pasteText(text("hello"), Capability::snippets);
    EXPECT_EQ(owner.closes, 1);
    EXPECT_EQ(uses, 1);
    scheduler.advance(119ms);
    EXPECT_TRUE(paster.pasted.empty());
    scheduler.advance(1ms);
    EXPECT_EQ(paster.pasted, std::vector<QString>{"hello"});
    EXPECT_TRUE(notices.shown.empty());
    EXPECT_FALSE(paste.pending.has_value());
}

TEST_F(PasteTest, OutcomesWhenPastingIsImpossible)
{
    struct Case {
        const char* name;
        std::optional<PasteTarget> target;
        bool accessibility;
        QString message;
        bool offersSetup;
    };
    const std::vector<Case> cases{
        {"no target", std::nullopt, true, "Copied · No app to paste into", false},
        {"own window in front", PasteTarget{1, true}, true, "Copied · No app to paste into", false},
        {"own window, no accessibility", PasteTarget{1, true}, false, "Copied · No app to paste into", false},
        {"no accessibility", PasteTarget{7, false}, false, "Copied · Paste needs Accessibility", true},
    };
    for (const auto& c : cases) {
        notices.shown.clear();
        offers.clear();
        uses = 0;
        front = c.target;
        accessibility = c.accessibility;
        openPanel();
        paste.pasteText(text("secret words"), Capability::clipboardHistory);
        scheduler.advance(1s);
        EXPECT_EQ(messages(), std::vector<QString>{c.message}) << c.name;
        EXPECT_FALSE(owner.visible) << c.name;
        EXPECT_EQ(uses, 1) << c.name;
        EXPECT_TRUE(paster.pasted.empty()) << c.name;
        // The text stays on the clipboard, hidden from history, for a paste by hand.
        EXPECT_EQ(pasteboard.string(), QStringLiteral("secret words")) << c.name;
        EXPECT_EQ(history.ignored.back(), pasteboard.changeCount()) << c.name;
        EXPECT_EQ(offers, c.offersSetup ? std::vector<Capability>{Capability::clipboardHistory}
                                        : std::vector<Capability>{})
            << c.name;
    }
}

TEST_F(PasteTest, ASecondPasteWithinTheDelayWins)
{
    openPanel();
    paste.pasteText(text("first"), Capability::snippets);
    scheduler.advance(60ms);
    openPanel();
    paste.pasteText(text("second"), Capability::snippets);
    // Reopening cleared the first paste's identity; the second replaced it.
    scheduler.advance(1s);
    EXPECT_EQ(paster.pasted, std::vector<QString>{"second"});
    EXPECT_EQ(messages(), std::vector<QString>{"Copied · Couldn’t paste"});
    EXPECT_EQ(pasteboard.string(), QStringLiteral("second"));
}

TEST_F(PasteTest, FailsWhenThePanelIsBackOrTheFrontApplicationChangedOrThePasterThrows)
{
    struct Case {
        const char* name;
        std::function<void(PasteTest&)> meanwhile;
    };
    const std::vector<Case> cases{
        {"panel visible again", [](PasteTest& t) { t.owner.visible = true; }},
        {"another application in front", [](PasteTest& t) { t.front = PasteTarget{99, false}; }},
        {"nothing in front", [](PasteTest& t) { t.front.reset(); }},
        {"this program in front", [](PasteTest& t) { t.front = PasteTarget{4242, true}; }},
        {"paster throws", [](PasteTest& t) { t.paster.fails = true; }},
    };
    for (const auto& c : cases) {
        notices.shown.clear();
        front = PasteTarget{4242, false};
        paster.fails = false;
        openPanel();
        paste.pasteText(text("x"), Capability::snippets);
        c.meanwhile(*this);
        scheduler.advance(200ms + paste.frontWait);
        EXPECT_EQ(messages(), std::vector<QString>{"Copied · Couldn’t paste"}) << c.name;
        EXPECT_TRUE(paster.pasted.empty() || c.name == std::string("paster throws")) << c.name;
        paster.pasted.clear();
    }
}

TEST_F(PasteTest, AKeyboardThatComesBackLateStillGetsThePasteAndAnotherApplicationNever)
{
    // The window manager names no front window for a while after the panel closed, then the
    // application under it again: the paste goes there.
    openPanel();
    paste.pasteText(text("late"), Capability::snippets);
    front.reset();
    scheduler.advance(120ms + paste.frontWait / 2);
    EXPECT_TRUE(paster.pasted.empty());
    front = PasteTarget{4242, false};
    scheduler.advance(paste.frontPoll);
    EXPECT_EQ(paster.pasted, std::vector<QString>{"late"});
    EXPECT_TRUE(notices.shown.empty());
    EXPECT_FALSE(paste.pending.has_value());

    // Another application in front is an answer at once: no waiting, no paste.
    openPanel();
    paste.pasteText(text("elsewhere"), Capability::snippets);
    front = PasteTarget{99, false};
    scheduler.advance(120ms);
    EXPECT_EQ(messages(), std::vector<QString>{"Copied · Couldn’t paste"});
    EXPECT_EQ(paster.pasted, std::vector<QString>{"late"});

    // Opening the panel while the paste waits ends it: the paste never lands afterwards.
    notices.shown.clear();
    front = PasteTarget{4242, false};
    openPanel();
    paste.pasteText(text("abandoned"), Capability::snippets);
    front.reset();
    scheduler.advance(200ms);
    openPanel();
    owner.visible = false;
    front = PasteTarget{4242, false};
    scheduler.advance(paste.frontWait);
    EXPECT_EQ(paster.pasted, std::vector<QString>{"late"});
    EXPECT_EQ(messages(), std::vector<QString>{"Copied · Couldn’t paste"});
}

TEST_F(PasteTest, TwoRestoringPastesRestoreWhatWasThereBeforeTheFirst)
{
    pasteboard.copyFromOtherApplication(PasteboardItem::text("the user's own"));
    openPanel();
    paste.pasteText(text("one", true), Capability::snippets);
    scheduler.advance(120ms);
    ASSERT_EQ(pasteboard.string(), QStringLiteral("one"));
    openPanel();
    paste.pasteText(text("two", true), Capability::snippets);
    scheduler.advance(120ms);
    ASSERT_EQ(pasteboard.string(), QStringLiteral("two"));
    scheduler.advance(499ms);
    EXPECT_EQ(pasteboard.string(), QStringLiteral("two"));
    scheduler.advance(1ms);
    EXPECT_EQ(pasteboard.string(), QStringLiteral("the user's own"));
    // The restore itself is not recorded as a new copy.
    EXPECT_EQ(history.ignored.back(), pasteboard.changeCount());
}

TEST_F(PasteTest, NoRestoreWhenTheClipboardMovedMeanwhile)
{
    pasteboard.copyFromOtherApplication(PasteboardItem::text("before"));
    openPanel();
    paste.pasteText(text("one", true), Capability::snippets);
    scheduler.advance(120ms);
    pasteboard.copyFromOtherApplication(PasteboardItem::text("copied later"));
    scheduler.advance(1s);
    EXPECT_EQ(pasteboard.string(), QStringLiteral("copied later"));
}

TEST_F(PasteTest, CopiesAreConfirmedAndHiddenFromHistory)
{
    EXPECT_TRUE(paste.copyText("pw", true, true));
    const auto item = pasteboard.contents();
    ASSERT_TRUE(item.has_value());
    EXPECT_TRUE(item->hasType("org.nspasteboard.ConcealedType"));
    EXPECT_EQ(history.ignored, std::vector<qint64>{pasteboard.changeCount()});
    EXPECT_EQ(notices.shown, (std::vector<Notice>{{"Copied to Clipboard", "checkmark.circle.fill"}}));
    EXPECT_FALSE(owner.visible);

    pasteboard.failNextWrites(1);
    notices.shown.clear();
    EXPECT_FALSE(paste.copyText("pw", true, true));
    EXPECT_TRUE(notices.shown.empty());
    // A half-done concealed write leaves no bare secret behind.
    EXPECT_FALSE(pasteboard.contents().has_value());
}

TEST_F(PasteTest, FileLists)
{
    owner.visible = true;
    paste.copyFiles({});
    EXPECT_EQ(messages(), std::vector<QString>{"Couldn’t copy"});
    EXPECT_TRUE(owner.visible);
    notices.shown.clear();
    openPanel();
    paste.pasteFiles({QUrl::fromLocalFile("/home/u/a b.txt")}, Capability::quickSearch);
    EXPECT_EQ(pasteboard.contents()->data("text/uri-list"), QByteArray("file:///home/u/a%20b.txt\r\n"));
    scheduler.advance(120ms);
    EXPECT_EQ(paster.presses, 1);
    EXPECT_TRUE(notices.shown.empty());
}
