// Quick Search as the model builder composes it: pasting asks the permission coordinator for
// Accessibility at the moment of the paste, and the module's settings page is the Quick Search
// page below the capability's own control.
#include "app/fixtures/app_model_fixture.h"

#include "app/capabilities/capability_registry.h"
#include "quicksearch/quick_search_wiring.h"
#include "platform/input/simulated_input.h"
#include "platform/pasteboard/simulated_pasteboard.h"
#include "quicksearch/panel/quick_search_controller.h"
#include "quicksearch/paste/quick_search_paste.h"
#include "settings/plugins/plugin_settings_page.h"

#include <QScopedPointer>
#include <QWidget>

namespace vl::test {
namespace {

class QuickSearchCompositionTest : public AppModelTest {
protected:
    void composeWithQuickSearch()
    {
        app::AppComposition& record = compose();
        platform::RunningApplication editor;
        editor.pid = 4242;
        editor.name = QStringLiteral("Editor");
        workspace->launch(editor);
        workspace->openWindow({platform::WindowId(9), 4242, QStringLiteral("Editor"), QStringLiteral("editor"),
                               QStringLiteral("Notes")});
        app::QuickSearchBackends backends = app::QuickSearchBackends::simulated();
        backends.takeInput(&input);
        wiring = std::make_shared<app::QuickSearchWiring>(std::move(backends), record.preferences->shell(), *scheduler,
                                                          workspace.get(), false);
        record.quickSearch = wiring;
    }

    platform::SimulatedInput input{*scheduler};
    std::shared_ptr<app::QuickSearchWiring> wiring;
};

TEST_F(QuickSearchCompositionTest, APasteIsPostedOnlyWhileAccessibilityIsGranted)
{
    composeWithQuickSearch();
    build();
    for (const bool granted : {false, true, false}) {
        setPermission(core::MacPermission::accessibility,
                      granted ? platform::PrivacyAccess::granted : platform::PrivacyAccess::denied);
        const size_t before = input.postedChords().size();
        wiring->controller().open(core::QuickSearchTab::search());
        quicksearch::QuickSearchText text;
        text.text = QStringLiteral("quokka");
        wiring->paste().pasteText(text, core::Capability::quickSearch);
        scheduler->advance(std::chrono::milliseconds(120));
        EXPECT_EQ(input.postedChords().size() - before, granted ? 1u : 0u) << "granted " << granted;
    }
}

TEST_F(QuickSearchCompositionTest, TheSettingsPageIsTheQuickSearchPageUnderTheCapabilityControl)
{
    composeWithQuickSearch();
    app::AppModel& model = build();
    app::CapabilityModule* module = model.capabilities().module(core::Capability::quickSearch);
    ASSERT_NE(module, nullptr);
    const app::CapabilityPresentation presentation = module->presentation();
    ASSERT_TRUE(presentation.hasSettingsPage());
    QScopedPointer<QWidget> page(presentation.settingsPage());
    ASSERT_NE(qobject_cast<settings::PluginSettingsPage*>(page.data()), nullptr);
    EXPECT_NE(page->findChild<QWidget*>(QStringLiteral("settings.quickSearch")), nullptr);
    EXPECT_NE(page->findChild<QWidget*>(QStringLiteral("settings.quickSearch.open")), nullptr);
}

} // namespace
} // namespace vl::test
