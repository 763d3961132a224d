// Keyword expansion: the buffer's rules, and the controller driven through the keyboard monitor
// over the simulated desktop, with the real text paster writing a simulated clipboard.
#include "capabilities/snippets/expansion/keyword_expansion_controller.h"
#include "capabilities/snippets/store/snippet_store.h"
#include "paster_replacing.h"

#include "framework/notices/notch_notice_presenting.h"
#include "foundation/keyboard_monitor.h"
#include "platform/input/mac_key_code.h"
#include "platform/input/secure_input_state.h"
#include "platform/input/simulated_input.h"
#include "platform/pasteboard/simulated_pasteboard.h"
#include "shortcuts/text_paste_error.h"
#include "shortcuts/text_paster.h"
#include "support/manual_scheduler.h"

#include <gtest/gtest.h>

using namespace vl::snippets;
using vl::foundation::TypedKey;

namespace {

Snippet snippet(const QString& keyword, const QString& text = QStringLiteral("T"))
{
    return {QUuid::createUuid(), keyword, text, keyword, false, {}, {}, {}, {}, {}};
}

std::optional<QUuid> typeInto(KeywordBuffer& buffer, const std::vector<KeywordExpansion::Entry>& table, const QString& text)
{
    std::optional<QUuid> matched;
    for (QChar c : text)
        if (auto match = buffer.input(TypedKey::characters(QString(c)), table))
            matched = match->snippetID;
    return matched;
}

TEST(KeywordBufferTest, TableAndMatchingRules)
{
    const Snippet shorter = snippet(QStringLiteral("ty"));
    const Snippet longer = snippet(QStringLiteral("xty"));
    const Snippet twin = snippet(QStringLiteral("ty"));
    const Snippet spaced = snippet(QStringLiteral("a b"));
    Snippet empty = snippet(QString());
    empty.keyword = QString();
    const auto table = KeywordExpansion::entries({shorter, longer, twin, spaced, empty});
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table.front().snippetID, longer.id);
    EXPECT_EQ(table.at(1).snippetID, shorter.id) << "library order among equal lengths";

    KeywordBuffer buffer;
    EXPECT_EQ(typeInto(buffer, table, QStringLiteral("xty")), longer.id);
    EXPECT_EQ(typeInto(buffer, table, QStringLiteral("aty")), shorter.id) << "no word-boundary rule";
    EXPECT_EQ(typeInto(buffer, table, QStringLiteral("TY")), std::nullopt) << "case matters";
    EXPECT_LE(buffer.typed.size(), 3);

    buffer.typed.clear();
    typeInto(buffer, table, QStringLiteral("tq"));
    buffer.input(TypedKey::deleteBackward(), table);
    EXPECT_EQ(typeInto(buffer, table, QStringLiteral("y")), shorter.id);
    typeInto(buffer, table, QStringLiteral("t"));
    buffer.input(TypedKey::reset(), table);
    EXPECT_EQ(typeInto(buffer, table, QStringLiteral("y")), std::nullopt);
    EXPECT_EQ(typeInto(buffer, table, QStringLiteral(" ty")), shorter.id) << "a space is an ordinary character";

    // Characters as the user sees them: one Delete for an emoji with a modifier, one for e + accent.
    const Snippet emoji = snippet(QStringLiteral(";\U0001F44D\U0001F3FDe\u0301"));
    KeywordBuffer fresh;
    std::optional<KeywordBuffer::Match> match;
    for (const QString& piece : {QStringLiteral(";"), QStringLiteral("\U0001F44D\U0001F3FD"), QStringLiteral("e\u0301")})
        if (auto found = fresh.input(TypedKey::characters(piece), KeywordExpansion::entries({emoji})))
            match = found;
    ASSERT_TRUE(match);
    EXPECT_EQ(match->length, 3);
    EXPECT_TRUE(KeywordExpansion::entries({}).empty());
}

class RecordingNotices final : public vl::app::NotchNoticePresenting {
public:
    QStringList shown;
    std::optional<qint64> notify(const QString& message, const QString&, const QColor&, const std::optional<QString>&,
                                 std::optional<double>) override
    {
        shown.append(message);
        return 1;
    }
};

// The desktop's keyboard hold as the controller sees it: holds when asked (unless it refuses),
// says it caught up when the test says so, and notes what it was asked to type again and when it
// gave the keys back.
class FakeKeyHold final : public KeyHolding {
public:
    bool hold(std::function<void(bool)> caughtUp) override
    {
        if (refuses)
            return false;
        holding = true;
        waiting = std::move(caughtUp);
        return true;
    }
    bool typeAgainFirst(int count) override
    {
        typedAgain.push_back(count);
        return canTypeAgain;
    }
    void release() override
    {
        holding = false;
        ++releases;
    }
    void catchUp(bool complete = true)
    {
        if (auto caughtUp = std::exchange(waiting, {}))
            caughtUp(complete);
    }

    bool refuses = false;
    bool canTypeAgain = true;
    bool holding = false;
    int releases = 0;
    std::vector<int> typedAgain;
    std::function<void(bool)> waiting;
};

class KeywordExpansionTest : public ::testing::Test {
protected:
    vl::support::ManualScheduler scheduler;
    vl::platform::SecureInputState secureInput;
    vl::platform::SimulatedInput input{scheduler, &secureInput};
    vl::foundation::KeyTypingMonitor monitor{input, scheduler};
    vl::platform::SimulatedPasteboard pasteboard;
    std::vector<int> deletes;
    int chords = 0;
    bool pasteFails = false;
    std::unique_ptr<vl::shortcuts::SystemTextPaster> paster;
    std::unique_ptr<vl::test::PasterReplacing> replacing;
    std::shared_ptr<InMemorySnippetSecretStore> secrets = std::make_shared<InMemorySnippetSecretStore>();
    std::unique_ptr<SnippetStore> store;
    RecordingNotices notices;
    bool ownWindowHasKeys = false;
    // Given to the controller when set before SetUp.
    KeyHolding* hold = nullptr;
    std::unique_ptr<KeywordExpansionController> controller;

    void SetUp() override
    {
        vl::shortcuts::SystemTextPaster::Operations operations;
        operations.pasteboard = [this] { return &pasteboard; };
        operations.postCommandV = [this] {
            if (pasteFails)
                throw vl::shortcuts::TextPasteFailure(vl::shortcuts::TextPasteError::unavailable);
            ++chords;
        };
        operations.postBackspaces = [this](int count) { deletes.push_back(count); };
        paster = std::make_unique<vl::shortcuts::SystemTextPaster>(operations, scheduler);
        SnippetStore::Environment storeEnvironment;
        storeEnvironment.secrets = secrets;
        store = std::make_unique<SnippetStore>(std::move(storeEnvironment));

        KeywordExpansionController::Environment environment;
        environment.store = store.get();
        environment.monitor = &monitor;
        replacing = std::make_unique<vl::test::PasterReplacing>(*paster);
        environment.replacer = replacing.get();
        environment.hold = hold;
        environment.notices = &notices;
        environment.typingIsInVellumet = [this] { return ownWindowHasKeys; };
        environment.secureInputEnabled = [this] { return secureInput.isEnabled(); };
        controller = std::make_unique<KeywordExpansionController>(std::move(environment));
        monitor.onKey() = [this](const TypedKey& key) { controller->handle(key); };
        ASSERT_TRUE(controller->isListening() == false);
        controller->setListening(true);
        ASSERT_TRUE(controller->isListening());
    }

    void type(const QString& text)
    {
        for (QChar c : text) {
            vl::platform::SimulatedKey key;
            key.keyCode = 0;
            key.characters = QString(c);
            key.charactersIgnoringModifiers = QString(c);
            input.typeKey(key);
        }
    }
};

class KeywordExpansionWithHoldTest : public KeywordExpansionTest {
protected:
    void SetUp() override
    {
        hold = &fakeHold;
        KeywordExpansionTest::SetUp();
    }
    FakeKeyHold fakeHold;
};

// How the clipboard comes back after expansions is the program's shared restore, tested with it
// (expansion_clipboard_sharing_test.cpp).
TEST_F(KeywordExpansionTest, TypedKeywordBecomesTheSnippet)
{
    store->create({QStringLiteral("Ship"), QStringLiteral(";ship"), QStringLiteral("Shipped today."), false});
    pasteboard.write(vl::platform::PasteboardItem::text(QStringLiteral("user's own")));
    type(QStringLiteral("hello ;ship"));
    EXPECT_EQ(deletes, std::vector<int>{5});
    EXPECT_EQ(chords, 1);
    EXPECT_EQ(pasteboard.string(), QStringLiteral("Shipped today."));
    EXPECT_TRUE(store->snippets().front().lastUsedAt.has_value());

    type(QStringLiteral(";ship"));
    EXPECT_EQ(chords, 2);
}

// While the user still holds a modifier the keys wait; a key typed meanwhile reached the
// application first, and Delete presses now would erase it: the keyword stays as typed. Let go
// before typing on, and the keyword expands.
TEST_F(KeywordExpansionTest, AKeyTypedWhileTheKeysWaitCallsTheExpansionOff)
{
    store->create({QStringLiteral("Ship"), QStringLiteral(";ship"), QStringLiteral("Shipped today."), false});
    replacing->holdsKeys = true;
    type(QStringLiteral(";ship"));
    EXPECT_TRUE(deletes.empty());
    type(QStringLiteral("x"));
    replacing->letGo();
    EXPECT_TRUE(deletes.empty());
    EXPECT_EQ(chords, 0);
    EXPECT_FALSE(store->snippets().front().lastUsedAt.has_value());

    replacing->holdsKeys = true;
    type(QStringLiteral(";ship"));
    replacing->letGo();
    EXPECT_EQ(deletes, std::vector<int>{5});
    EXPECT_EQ(chords, 1);
}

TEST_F(KeywordExpansionTest, NothingExpandsInOwnWindowsOrPasswordFields)
{
    store->create({QStringLiteral("Ship"), QStringLiteral(";ship"), QStringLiteral("x"), false});
    ownWindowHasKeys = true;
    type(QStringLiteral(";ship"));
    ownWindowHasKeys = false;
    type(QStringLiteral("p"));
    secureInput.setEnabled(true);
    type(QStringLiteral(";ship"));
    secureInput.setEnabled(false);
    EXPECT_TRUE(deletes.empty());
    EXPECT_EQ(chords, 0);
    // A click in between: what came before no longer counts.
    type(QStringLiteral(";sh"));
    input.click(vl::platform::PointerButton::left);
    type(QStringLiteral("ip"));
    EXPECT_EQ(chords, 0);
    controller->setListening(false);
    type(QStringLiteral(";ship"));
    EXPECT_EQ(chords, 0);
}

TEST_F(KeywordExpansionTest, SensitiveAndFailingExpansionsSaySo)
{
    const Snippet pin = store->create({QStringLiteral("Pin"), QStringLiteral(";pin"), QStringLiteral("4321"), true});
    type(QStringLiteral(";pin"));
    EXPECT_EQ(chords, 1);
    EXPECT_TRUE(pasteboard.contents()->isConcealed());
    EXPECT_EQ(pasteboard.string(), QStringLiteral("4321"));

    secrets->texts.clear();
    type(QStringLiteral(";pin"));
    EXPECT_EQ(notices.shown, QStringList{QStringLiteral("Couldn\u2019t read this snippet from the keyring")});
    EXPECT_EQ(deletes.size(), 1u) << "the keyword stays";

    secrets->texts[pin.id] = QStringLiteral("4321");
    const auto usedBefore = store->snippet(pin.id)->lastUsedAt;
    scheduler.advance(std::chrono::seconds(5));
    pasteFails = true;
    type(QStringLiteral(";pin"));
    EXPECT_EQ(notices.shown.last(), QStringLiteral("Couldn\u2019t paste the snippet"));
    EXPECT_EQ(store->snippet(pin.id)->lastUsedAt, usedBefore) << "no use recorded";
}

TEST_F(KeywordExpansionTest, EveryChangeOfTheLibraryCountsFromTheNextKey)
{
    const Snippet ship = store->create({QStringLiteral("Ship"), QStringLiteral(";ship"), QStringLiteral("x"), false});
    type(QStringLiteral(";sh"));
    // Changed halfway through typing: the new keyword expands, the old one no longer does.
    store->update(ship.id, {QStringLiteral("Ship"), QStringLiteral(";shop"), QStringLiteral("x"), false}, false);
    type(QStringLiteral("ip"));
    EXPECT_EQ(chords, 0);
    type(QStringLiteral(";shop"));
    EXPECT_EQ(chords, 1);
    store->create({QStringLiteral("Longer"), QStringLiteral("x;shop"), QStringLiteral("y"), false});
    type(QStringLiteral("x;shop"));
    EXPECT_EQ(deletes.back(), 6) << "the longer keyword added meanwhile wins";
    store->remove({ship.id});
    type(QStringLiteral(" ;shop"));
    EXPECT_EQ(chords, 2);
}

// The user's keys are held from the keyword's last key on. What reached the application before
// the hold took effect comes in first: characters typed after the keyword are erased with it and
// typed again after the snippet (pasted with it where they cannot be typed again), a Delete that
// took one of them back with them; any other key, and a Delete that reached into the keyword,
// leaves the keyword as typed. The kept keys go back once the application has the pasted text.
TEST_F(KeywordExpansionWithHoldTest, WhatReachedTheApplicationBeforeTheHoldComesAfterTheSnippet)
{
    namespace K = vl::platform::MacKeyCode;
    struct Case {
        const char* name;
        std::function<void()> beforeCatchingUp;
        bool canTypeAgain;
        std::vector<int> deletes;
        std::vector<int> typedAgain;
        QString pasted; // empty: nothing pasted
    };
    const auto typeSpaceB = [this] { type(QStringLiteral(" b")); };
    const auto erase = [this] {
        vl::platform::SimulatedKey key;
        key.keyCode = K::deleteKey;
        input.typeKey(key);
    };
    // " b", Delete, "c": the application shows " c" after the keyword, from four keys.
    const auto correctB = [this, typeSpaceB, erase] {
        typeSpaceB();
        erase();
        type(QStringLiteral("c"));
    };
    const Case cases[] = {
        {"nothing", [] {}, true, {5}, {0}, QStringLiteral("Shipped today.")},
        {"two characters", typeSpaceB, true, {7}, {2}, QStringLiteral("Shipped today.")},
        {"two characters not to be typed again", typeSpaceB, false, {7}, {2}, QStringLiteral("Shipped today. b")},
        {"a character taken back with Delete", correctB, true, {7}, {4}, QStringLiteral("Shipped today.")},
        {"a character taken back, not to be typed again", correctB, false, {7}, {4}, QStringLiteral("Shipped today. c")},
        {"a Delete into the keyword", erase, true, {}, {}, QString()},
        {"a click", [this] { input.click(vl::platform::PointerButton::left); }, true, {}, {}, QString()},
    };
    store->create({QStringLiteral("Ship"), QStringLiteral(";ship"), QStringLiteral("Shipped today."), false});
    pasteboard.countReadsByOthers(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        deletes.clear();
        fakeHold.typedAgain.clear();
        fakeHold.releases = 0;
        fakeHold.canTypeAgain = c.canTypeAgain;
        const int chordsBefore = chords;
        pasteboard.write(vl::platform::PasteboardItem::text(QStringLiteral("user's own")));

        type(QStringLiteral("x;ship"));
        ASSERT_TRUE(fakeHold.holding);
        EXPECT_TRUE(deletes.empty()) << "nothing erased before the keys that came first are in";
        c.beforeCatchingUp();
        fakeHold.catchUp();
        EXPECT_EQ(deletes, c.deletes);
        EXPECT_EQ(fakeHold.typedAgain, c.typedAgain);
        if (c.pasted.isEmpty()) {
            EXPECT_EQ(chords, chordsBefore);
            EXPECT_EQ(fakeHold.releases, 1) << "the kept keys go back at once";
            continue;
        }
        EXPECT_EQ(chords, chordsBefore + 1);
        EXPECT_EQ(pasteboard.string(), c.pasted);
        EXPECT_EQ(fakeHold.releases, 0) << "before the application read the text";
        scheduler.advance(std::chrono::milliseconds(8));
        pasteboard.readByOtherApplication();
        scheduler.advance(std::chrono::milliseconds(40));
        EXPECT_EQ(fakeHold.releases, 1);
        scheduler.advance(std::chrono::seconds(5));
    }
}

// Held keys the controller no longer needs are given back: listening switched off, or the
// monitor stopped before it caught up. Nothing to hold with: the expansion types at once.
TEST_F(KeywordExpansionWithHoldTest, ExpansionsWithoutTheHoldTypeAtOnceAndAStopGivesTheKeysBack)
{
    store->create({QStringLiteral("Ship"), QStringLiteral(";ship"), QStringLiteral("Shipped today."), false});
    type(QStringLiteral(";ship"));
    ASSERT_TRUE(fakeHold.holding);
    controller->setListening(false);
    EXPECT_EQ(fakeHold.releases, 1);
    fakeHold.catchUp();
    EXPECT_TRUE(deletes.empty());
    EXPECT_EQ(chords, 0);

    controller->setListening(true);
    type(QStringLiteral(";ship"));
    fakeHold.catchUp(false);
    EXPECT_EQ(fakeHold.releases, 2) << "the monitor stopped before the keys that came first were in";
    EXPECT_TRUE(deletes.empty());

    fakeHold.refuses = true;
    type(QStringLiteral(";ship"));
    EXPECT_EQ(deletes, std::vector<int>{5});
    EXPECT_EQ(chords, 1);
    EXPECT_EQ(fakeHold.releases, 2);
}

} // namespace
