// Quick Search as the composition wires it, over the simulated backends: the controller opens the
// panel on the Search tab, the typed text reaches the model, and activating a row starts the
// application through the catalog (by its desktop id) or opens / reveals the file through the
// file opener. A failed start warns and leaves the panel open.
#include "quicksearch/quick_search_wiring.h"

#include "app/composition/capability_table.h"
#include "app/fixtures/built_in_capabilities_profile.h"
#include "core/capability_catalog.h"
#include "foundation/shell_preferences.h"
#include "platform/applications/simulated_application_catalog.h"
#include "platform/opening/file_opening.h"
#include "platform/pasteboard/simulated_pasteboard.h"
#include "platform/search/simulated_file_search.h"
#include "platform/user_defaults.h"
#include "quicksearch/panel/quick_search_controller.h"
#include "quicksearch/quick_search_model.h"
#include "platform/input/simulated_input.h"
#include "platform/input/mac_key_code.h"
#include "platform/panel/simulated_panel_window_system.h"
#include "platform/workspace/simulated_workspace.h"
#include "quicksearch/items/quick_search_command.h"
#include "quicksearch/panel/quick_search_panel_host.h"
#include "quicksearch/paste/quick_search_paste.h"
#include "support/manual_scheduler.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

namespace vl::app {
namespace {

using quicksearch::QuickSearchResult;

class QuickSearchWiringTest : public ::testing::Test, protected BuiltInCapabilitiesProfile {
protected:
    QuickSearchWiringTest()
    {
        QuickSearchBackends backends;
        auto applications = std::make_unique<platform::SimulatedApplicationCatalog>();
        auto files = std::make_unique<platform::SimulatedFileSearch>(QStringLiteral("/home/user"));
        auto opener = std::make_unique<platform::RecordingFileOpener>();
        catalog = applications.get();
        search = files.get();
        recorder = opener.get();
        backends.applications = std::move(applications);
        backends.files = std::move(files);
        backends.opener = std::move(opener);
        backends.pasteboard = std::make_unique<platform::SimulatedPasteboard>();
        search->setAnswersImmediately(true);
        search->addEntry(QStringLiteral("Documents/quokka-notes.txt"));
        catalog->setApplications({
            {QStringLiteral("org.example.Editor.desktop"), QStringLiteral("Editor"), {}, {},
             QStringLiteral("/apps/org.example.Editor.desktop")},
            {QStringLiteral("org.example.Quokka.desktop"), QStringLiteral("Quokka Viewer"), {}, {},
             QStringLiteral("/apps/org.example.Quokka.desktop")},
        });
        wiring = std::make_unique<QuickSearchWiring>(std::move(backends), shell, scheduler, nullptr, false);
        wiring->start();
        wiring->controller().open(core::QuickSearchTab::search());
    }

    // The row of the first item whose display name is `name`.
    int rowOf(const QString& name) const
    {
        const auto& items = wiring->model().items();
        for (size_t row = 0; row < items.size(); ++row) {
            if (items[row].result() && items[row].result()->displayName() == name)
                return int(row);
        }
        return -1;
    }

    foundation::ShellPreferences shell{defaults, {core::Capability::quickSearch}, core::PluginCompatibility{15}};
    support::ManualScheduler scheduler;
    platform::SimulatedApplicationCatalog* catalog = nullptr;
    platform::SimulatedFileSearch* search = nullptr;
    platform::RecordingFileOpener* recorder = nullptr;
    std::unique_ptr<QuickSearchWiring> wiring;
};

TEST_F(QuickSearchWiringTest, ReturnOnAnApplicationStartsItByItsDesktopIdAndClosesThePanel)
{
    auto& controller = wiring->controller();
    ASSERT_TRUE(controller.isPanelVisible());
    controller.setQuery(QStringLiteral("quokka v"));
    EXPECT_EQ(controller.query(), QStringLiteral("quokka v"));
    const int row = rowOf(QStringLiteral("Quokka Viewer"));
    ASSERT_EQ(row, 0);
    EXPECT_EQ(controller.rowCount(), int(wiring->model().items().size()));

    controller.activateSelection(false);
    EXPECT_EQ(catalog->launched(), QStringList{QStringLiteral("org.example.Quokka.desktop")});
    EXPECT_TRUE(recorder->requests().isEmpty());
    EXPECT_FALSE(controller.isPanelVisible());
    EXPECT_EQ(wiring->model().recentItems().items().front().result.displayName(), QStringLiteral("Quokka Viewer"));
}

TEST_F(QuickSearchWiringTest, FilesOpenOrAreRevealedThroughTheOpener)
{
    struct Case {
        bool withCommand;
        platform::RecordingFileOpener::Request::Kind kind;
    };
    for (const Case& c : {Case{false, platform::RecordingFileOpener::Request::Kind::open},
                          Case{true, platform::RecordingFileOpener::Request::Kind::reveal}}) {
        auto& controller = wiring->controller();
        controller.open(core::QuickSearchTab::search());
        controller.setQuery(QStringLiteral("quokka-n"));
        ASSERT_EQ(rowOf(QStringLiteral("quokka-notes")), 0) << "the file search's answer is not listed first";
        controller.activateSelection(c.withCommand);
        ASSERT_FALSE(recorder->requests().isEmpty());
        EXPECT_EQ(recorder->requests().back(),
                  (platform::RecordingFileOpener::Request{c.kind, QStringLiteral("/home/user/Documents/quokka-notes.txt")}));
        EXPECT_TRUE(catalog->launched().isEmpty());
        EXPECT_FALSE(controller.isPanelVisible());
    }
}

TEST_F(QuickSearchWiringTest, AFailedStartLeavesThePanelOpenAndRecordsNothing)
{
    catalog->setLaunchSucceeds(false);
    auto& controller = wiring->controller();
    controller.setQuery(QStringLiteral("editor"));
    ASSERT_EQ(rowOf(QStringLiteral("Editor")), 0);
    controller.activateSelection(false);
    EXPECT_TRUE(controller.isPanelVisible());
    EXPECT_TRUE(wiring->model().recentItems().items().empty());
}

TEST_F(QuickSearchWiringTest, CapabilityActionsAreOfferedAndRunThroughTheComposition)
{
    core::PluginAction action{QStringLiteral("startQuokkaTimer"), QStringLiteral("Start Quokka Timer"),
                              {QStringLiteral("quokkacount")}, QStringLiteral("timer"), std::nullopt};
    std::vector<std::pair<core::Capability, core::PluginAction>> performed;
    wiring->setPaletteActions(
        [action] { return std::vector<QuickSearchAction>{{core::Capability::timer, action, action.title, std::nullopt}}; },
        [&performed](core::Capability capability, const core::PluginAction& run) {
            performed.emplace_back(capability, run);
        });
    auto& controller = wiring->controller();
    controller.setQuery(QStringLiteral("quokkacount"));
    const auto& items = wiring->model().items();
    ASSERT_FALSE(items.empty());
    ASSERT_NE(items.front().command(), nullptr);
    EXPECT_EQ(items.front().command()->title(), QStringLiteral("Start Quokka Timer"));

    controller.activateSelection(false);
    ASSERT_EQ(performed.size(), 1u);
    EXPECT_EQ(performed.front().first, core::Capability::timer);
    EXPECT_EQ(performed.front().second, action);
    // Running an action closes the panel first.
    EXPECT_FALSE(controller.isPanelVisible());
}

class RecordingNotices final : public NotchNoticePresenting {
public:
    std::optional<qint64> notify(const QString& message, const QString&, const QColor&,
                                 const std::optional<QString>& = std::nullopt,
                                 std::optional<double> = std::nullopt) override
    {
        messages.append(message);
        return messages.size();
    }
    QStringList messages;
};

// Pasting and the desktop's outside events as the wiring connects them: the shortcuts layer's
// text paster posting through the input backend's key poster, and the input backend's pointer
// monitor and the workspace closing the panel.
class QuickSearchPasteWiringTest : public ::testing::Test, protected BuiltInCapabilitiesProfile {
protected:
    QuickSearchPasteWiringTest()
    {
        platform::RunningApplication editor;
        editor.pid = 4242;
        editor.name = QStringLiteral("Editor");
        workspace.launch(editor);
        workspace.openWindow({platform::WindowId(7), 4242, QStringLiteral("Editor"), QStringLiteral("editor"), QStringLiteral("Notes")});
        platform::RunningApplication terminal;
        terminal.pid = 5151;
        terminal.name = QStringLiteral("XTerm");
        workspace.launch(terminal);
        workspace.openWindow({platform::WindowId(8), 5151, QStringLiteral("XTerm"), QStringLiteral("xterm"), QStringLiteral("sh")},
                             false);

        QuickSearchBackends backends = QuickSearchBackends::simulated();
        auto board = std::make_unique<platform::SimulatedPasteboard>();
        pasteboard = board.get();
        backends.pasteboard = std::move(board);
        backends.takeInput(&input);
        wiring = std::make_unique<QuickSearchWiring>(std::move(backends), shell, scheduler, &workspace, false, &notices);
        wiring->setCanPaste([this] { return accessibility; });
        wiring->setOfferPasteSetup([this](core::Capability capability) { offers.append(capability); });
    }

    static quicksearch::QuickSearchText text(const QString& value)
    {
        quicksearch::QuickSearchText text;
        text.text = value;
        return text;
    }

    foundation::ShellPreferences shell{defaults, {core::Capability::quickSearch}, core::PluginCompatibility{15}};
    support::ManualScheduler scheduler;
    platform::SimulatedInput input{scheduler};
    platform::SimulatedWorkspace workspace;
    RecordingNotices notices;
    platform::SimulatedPasteboard* pasteboard = nullptr;
    bool accessibility = true;
    QList<core::Capability> offers;
    std::unique_ptr<QuickSearchWiring> wiring;
};

TEST_F(QuickSearchPasteWiringTest, AChosenTextIsPastedIntoTheFrontApplicationAfterTheDelay)
{
    auto& controller = wiring->controller();
    controller.open(core::QuickSearchTab::search());
    wiring->paste().pasteText(text(QStringLiteral("quokka")), core::Capability::quickSearch);
    EXPECT_FALSE(controller.isPanelVisible());
    EXPECT_TRUE(input.postedChords().empty()) << "pasted before the delay";
    scheduler.advance(std::chrono::milliseconds(119));
    EXPECT_TRUE(input.postedChords().empty()) << "pasted before the delay";
    scheduler.advance(std::chrono::milliseconds(1));
    ASSERT_EQ(input.postedChords().size(), 1u);
    EXPECT_EQ(input.postedChords().front(),
              (platform::SimulatedInput::PostedChord{platform::MacKeyCode::v, platform::InputModifier::command}));
    ASSERT_TRUE(pasteboard->contents().has_value());
    EXPECT_EQ(pasteboard->contents()->string(), std::optional<QString>(QStringLiteral("quokka")));
    EXPECT_TRUE(notices.messages.isEmpty()) << notices.messages.join(u'|').toStdString();
}

TEST_F(QuickSearchPasteWiringTest, PasteOutcomesAndTheirNotices)
{
    struct Case {
        const char* name;
        bool accessibility;
        std::optional<platform::ProcessId> frontAtOpening; // none: nothing in front
        std::optional<platform::ProcessId> frontAtPaste;
        QString notice;
        size_t chords;
        bool offered;
    };
    const Case cases[] = {
        {"pasted", true, 4242, 4242, QString(), 1, false},
        {"no app in front", true, std::nullopt, std::nullopt, quicksearch::paste_notice::noApp, 0, false},
        {"no accessibility", false, 4242, 4242, quicksearch::paste_notice::needsAccessibility, 0, true},
        {"another app came to the front", true, 4242, 5151, quicksearch::paste_notice::couldNotPaste, 0, false},
    };
    for (const Case& item : cases) {
        accessibility = item.accessibility;
        notices.messages.clear();
        offers.clear();
        const size_t before = input.postedChords().size();
        if (item.frontAtOpening)
            workspace.activate(*item.frontAtOpening);
        else
            workspace.clearFocus();
        wiring->controller().open(core::QuickSearchTab::search());
        wiring->paste().pasteText(text(QStringLiteral("quokka")), core::Capability::quickSearch);
        if (item.frontAtPaste)
            workspace.activate(*item.frontAtPaste);
        scheduler.advance(std::chrono::milliseconds(120));
        EXPECT_EQ(input.postedChords().size() - before, item.chords) << item.name;
        EXPECT_EQ(notices.messages, item.notice.isEmpty() ? QStringList() : QStringList{item.notice}) << item.name;
        EXPECT_EQ(offers.size(), item.offered ? 1 : 0) << item.name;
        // The text stays on the clipboard either way.
        ASSERT_TRUE(pasteboard->contents().has_value()) << item.name;
        EXPECT_EQ(pasteboard->contents()->string(), std::optional<QString>(QStringLiteral("quokka"))) << item.name;
    }
}

TEST_F(QuickSearchPasteWiringTest, ATerminalGetsItsOwnPasteChord)
{
    workspace.activate(5151);
    wiring->controller().open(core::QuickSearchTab::search());
    wiring->paste().pasteText(text(QStringLiteral("ls")), core::Capability::quickSearch);
    scheduler.advance(std::chrono::milliseconds(120));
    // A default xterm pastes the primary selection with Shift+Insert: the text is offered there too.
    ASSERT_EQ(input.postedChords().size(), 1u);
    EXPECT_EQ(input.postedChords().front(),
              (platform::SimulatedInput::PostedChord{platform::MacKeyCode::help, platform::InputModifier::shift}));
    ASSERT_TRUE(pasteboard->selection().has_value());
    EXPECT_EQ(pasteboard->selection()->string(), std::optional<QString>(QStringLiteral("ls")));
}

TEST_F(QuickSearchPasteWiringTest, AClickInAnotherApplicationOrItsActivationClosesThePanel)
{
    auto& controller = wiring->controller();
    controller.open(core::QuickSearchTab::search());
    ASSERT_TRUE(controller.isPanelVisible());
    EXPECT_EQ(input.runningMonitorCount(), 1);
    input.click(platform::PointerButton::left, QPoint(-5000, -5000));
    EXPECT_FALSE(controller.isPanelVisible());
    EXPECT_EQ(input.runningMonitorCount(), 0) << "the pointer is still watched after closing";

    controller.open(core::QuickSearchTab::search());
    workspace.activate(5151);
    EXPECT_FALSE(controller.isPanelVisible());

    // While a confirmation is up an activation keeps the panel, a click elsewhere does not.
    controller.open(core::QuickSearchTab::search());
    controller.confirmationPresentationChanged(true);
    workspace.activate(4242);
    EXPECT_TRUE(controller.isPanelVisible());
    input.click(platform::PointerButton::left, QPoint(-5000, -5000));
    EXPECT_FALSE(controller.isPanelVisible());
}

// The panel hides giving the keyboard back to the window in front before it, except when it closes
// for the program's own settings: those take the keyboard, and a window manager that was first
// asked for the window before kept it there (the settings showed behind the keyboard).
TEST(QuickSearchPanelKeyboardWiringTest, ClosedForTheSettingsThePanelLeavesTheKeyboardToThem)
{
    struct Case {
        const char* name;
        std::function<void(quicksearch::QuickSearchController&)> close;
        QList<platform::WindowId> activations;
        int settingsOpened;
    };
    constexpr platform::WindowId kEditorWindow(7);
    const Case cases[] = {
        {"Escape", [](quicksearch::QuickSearchController& c) { c.close(); }, {kEditorWindow}, 0},
        {"the Settings command",
         [](quicksearch::QuickSearchController& c) { c.runCommand(quicksearch::QuickSearchCommand::vellumetSettings()); },
         {},
         1},
    };
    for (const Case& c : cases) {
        BuiltInCapabilitiesProfile profile;
        foundation::ShellPreferences shell{profile.defaults, {core::Capability::quickSearch}, core::PluginCompatibility{15}};
        support::ManualScheduler scheduler;
        platform::SimulatedWorkspace workspace;
        workspace.launch(platform::RunningApplication{4242, QStringLiteral("Editor")});
        workspace.openWindow({kEditorWindow, 4242, QStringLiteral("Editor"), QStringLiteral("editor"), QStringLiteral("Notes")});
        QuickSearchBackends backends = QuickSearchBackends::simulated();
        backends.pasteboard = std::make_unique<platform::SimulatedPasteboard>();
        backends.panelSystem = std::make_unique<platform::SimulatedPanelWindowSystem>();
        auto wiring = std::make_shared<QuickSearchWiring>(std::move(backends), shell, scheduler, &workspace, false);
        int settingsOpened = 0;
        QuickSearchShellHooks hooks;
        hooks.openSettings = [&](const core::SettingsSection&) { ++settingsOpened; };
        hooks.openMainWindow = [&] { ++settingsOpened; };
        QuickSearchWiring::connectShell(wiring, std::move(hooks));
        auto& controller = wiring->controller();
        controller.open(core::QuickSearchTab::search());
        ASSERT_TRUE(controller.isPanelVisible()) << c.name;
        // The window manager gives the panel the keyboard.
        QWidget* panel = wiring->host().panel();
        ASSERT_TRUE(panel) << c.name;
        const platform::ProcessId own(QCoreApplication::applicationPid());
        workspace.launch(platform::RunningApplication{own, QStringLiteral("Vellumet")});
        workspace.openWindow({platform::WindowId(panel->winId()), own});
        const auto before = workspace.activatedWindows().size();

        c.close(controller);

        EXPECT_FALSE(controller.isPanelVisible()) << c.name;
        EXPECT_EQ(workspace.activatedWindows().mid(before), c.activations) << c.name;
        EXPECT_EQ(settingsOpened, c.settingsOpened) << c.name;
    }
}

} // namespace
} // namespace vl::app
