// Keyword expansion and Quick Search's paste borrow the clipboard through one restorer: the real
// expansion controller typing through the real text paster, the program's clipboard sharing and
// the restorer, over a simulated keyboard and clipboard on virtual time.
#include "capabilities/snippets/expansion/expansion_clipboard_sharing.h"

#include "capabilities/snippets/expansion/keyword_expansion_controller.h"
#include "capabilities/snippets/store/snippet_store.h"
#include "framework/notices/notch_notice_presenting.h"
#include "foundation/keyboard_monitor.h"
#include "platform/input/secure_input_state.h"
#include "platform/input/simulated_input.h"
#include "platform/pasteboard/simulated_pasteboard.h"
#include "shortcuts/clipboard_restorer.h"
#include "shortcuts/pasteboard_snapshot.h"
#include "shortcuts/text_paster.h"
#include "support/manual_scheduler.h"
#include "capabilities/snippets/paster_replacing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace {

using namespace std::chrono_literals;

class SilentNotices final : public vl::app::NotchNoticePresenting {
public:
    std::optional<qint64> notify(const QString&, const QString&, const QColor&, const std::optional<QString>&,
                                 std::optional<double>) override
    {
        return 1;
    }
};

class ExpansionClipboardSharingTest : public ::testing::Test {
protected:
    vl::support::ManualScheduler scheduler;
    vl::platform::SecureInputState secureInput;
    vl::platform::SimulatedInput input{scheduler, &secureInput};
    vl::foundation::KeyTypingMonitor monitor{input, scheduler};
    vl::platform::SimulatedPasteboard pasteboard;
    std::unique_ptr<vl::shortcuts::ClipboardRestorer> restorer =
        std::make_unique<vl::shortcuts::ClipboardRestorer>(pasteboard, scheduler);
    std::unique_ptr<vl::shortcuts::SystemTextPaster> paster;
    std::unique_ptr<vl::test::PasterReplacing> replacing;
    std::unique_ptr<vl::snippets::SnippetStore> store;
    SilentNotices notices;
    std::unique_ptr<vl::snippets::KeywordExpansionController> controller;

    void SetUp() override
    {
        vl::shortcuts::SystemTextPaster::Operations operations;
        operations.pasteboard = [this] { return &pasteboard; };
        operations.postCommandV = [] {};
        operations.postBackspaces = [](int) {};
        paster = std::make_unique<vl::shortcuts::SystemTextPaster>(operations, scheduler);
        replacing = std::make_unique<vl::test::PasterReplacing>(*paster);
        vl::snippets::SnippetStore::Environment storeEnvironment;
        storeEnvironment.secrets = std::make_shared<vl::snippets::InMemorySnippetSecretStore>();
        store = std::make_unique<vl::snippets::SnippetStore>(std::move(storeEnvironment));
        store->create({QStringLiteral("Ship"), QStringLiteral(";ship"), QStringLiteral("Shipped today."), false});
        store->create({QStringLiteral("Sign"), QStringLiteral(";sig"), QStringLiteral("Best, Ana"), false});

        vl::snippets::KeywordExpansionController::Environment environment;
        environment.store = store.get();
        environment.monitor = &monitor;
        environment.replacer = replacing.get();
        environment.notices = &notices;
        environment.clipboard = vl::snippets::shareClipboardRestorer([this] { return restorer.get(); });
        environment.typingIsInVellumet = [] { return false; };
        environment.secureInputEnabled = [this] { return secureInput.isEnabled(); };
        controller = std::make_unique<vl::snippets::KeywordExpansionController>(std::move(environment));
        monitor.onKey() = [this](const vl::foundation::TypedKey& key) { controller->handle(key); };
        controller->setListening(true);
        pasteboard.write(vl::platform::PasteboardItem::text(QStringLiteral("user's own")));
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

TEST_F(ExpansionClipboardSharingTest, TheUsersClipboardComesBackAfterOneOrTwoQuickExpansions)
{
    type(QStringLiteral("hello ;ship"));
    EXPECT_EQ(pasteboard.string(), QStringLiteral("Shipped today."));
    scheduler.advance(499ms);
    EXPECT_EQ(pasteboard.string(), QStringLiteral("Shipped today.")) << "not before the restore delay";
    scheduler.advance(1ms);
    EXPECT_EQ(pasteboard.string(), QStringLiteral("user's own"));

    // A second expansion within the delay of the first: the user's clipboard comes back, not the
    // first snippet's text that the clipboard held when the second one borrowed it.
    type(QStringLiteral(";ship"));
    scheduler.advance(200ms);
    type(QStringLiteral(";sig"));
    EXPECT_EQ(pasteboard.string(), QStringLiteral("Best, Ana"));
    scheduler.advance(500ms);
    EXPECT_EQ(pasteboard.string(), QStringLiteral("user's own"));
}

TEST_F(ExpansionClipboardSharingTest, AnExpansionRightAfterAQuickSearchPasteGivesTheUsersClipboardBack)
{
    // Quick Search's paste, as it borrows the clipboard: keep what is there, write, restore later.
    const auto users = vl::shortcuts::PasteboardSnapshot::capture(pasteboard);
    pasteboard.write(vl::platform::PasteboardItem::text(QStringLiteral("pasted from Quick Search")));
    restorer->scheduleRestore(users);

    scheduler.advance(100ms);
    type(QStringLiteral(";sig"));
    scheduler.advance(500ms);
    EXPECT_EQ(pasteboard.string(), QStringLiteral("user's own"));
}

TEST_F(ExpansionClipboardSharingTest, ACopyOfTheUserMeanwhileIsLeftAlone)
{
    type(QStringLiteral(";ship"));
    pasteboard.write(vl::platform::PasteboardItem::text(QStringLiteral("copied meanwhile")));
    scheduler.advance(1s);
    EXPECT_EQ(pasteboard.string(), QStringLiteral("copied meanwhile"));
}

TEST_F(ExpansionClipboardSharingTest, WithoutQuickSearchNothingIsKeptOrRestored)
{
    restorer.reset();
    type(QStringLiteral(";ship"));
    scheduler.advance(1s);
    EXPECT_EQ(pasteboard.string(), QStringLiteral("Shipped today."));
}

} // namespace
