// Quick Search as the composition wires it, over the simulated backends: the controller opens the
// panel on the Search tab, the typed text reaches the model, and activating a row starts the
// application through the catalog (by its desktop id) or opens / reveals the file through the
// file opener. A failed start warns and leaves the panel open.
#include "app/quicksearch/quick_search_wiring.h"

#include "app/capabilities/capability_descriptors.h"
#include "core/capability_catalog.h"
#include "foundation/shell_preferences.h"
#include "platform/applications/simulated_application_catalog.h"
#include "platform/opening/file_opening.h"
#include "platform/pasteboard/simulated_pasteboard.h"
#include "platform/search/simulated_file_search.h"
#include "platform/user_defaults.h"
#include "quicksearch/panel/quick_search_controller.h"
#include "quicksearch/quick_search_model.h"
#include "support/manual_scheduler.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vl::app {
namespace {

using quicksearch::QuickSearchResult;

class QuickSearchWiringTest : public ::testing::Test {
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

    // Before the shell preferences, which read it.
    bool catalogRegistered = [] {
        core::CapabilityCatalog::resetForTesting();
        core::CapabilityCatalog::registerDescriptors(builtInCapabilityDescriptors());
        return true;
    }();
    QTemporaryDir folder;
    platform::UserDefaults defaults{folder.filePath(QStringLiteral("defaults.json"))};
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

} // namespace
} // namespace vl::app
