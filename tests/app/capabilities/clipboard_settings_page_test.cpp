// The Clipboard History page of the settings window on the running application model: the
// standard capability page with the "History" note below its controls, rendered in the light and
// the dark appearance (PNGs in the build folder's screenshots/).
#include "app/fixtures/app_model_fixture.h"

#include "app/windows/main_window.h"
#include "app/windows/main_window_router.h"
#include "capabilities/clipboard/clipboard_history_descriptor.h"
#include "settings/plugins/plugin_settings_page.h"
#include "settings/widgets/settings_group.h"
#include "settings/widgets/settings_note.h"
#include "settings/widgets/settings_palette.h"
#include "settings/window/settings_root_view.h"
#include "common/test_support.h"

#include <QApplication>
#include <QDir>
#include <QImage>

namespace vl::test {
namespace {

class ClipboardSettingsPageTest : public AppModelTest {
protected:
    vl::app::MainWindowRouter router{[] {}};
};

TEST_F(ClipboardSettingsPageTest, TheStandardPageShowsTheHistoryNoteLast)
{
    compose();
    app::AppModel& app = build();
    app::MainWindow window(app, [] {}, router);
    window.open();
    settings::SettingsRootView& root = window.settingsRoot();
    const auto page = clipboard::clipboardHistoryDescriptor().settingsPage;
    ASSERT_TRUE(page.has_value());
    root.select(page->section);

    auto* plugin = qobject_cast<settings::PluginSettingsPage*>(root.detailPage());
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->capability(), core::Capability::clipboardHistory);
    const auto notes = plugin->findChildren<settings::SettingsNote*>(QStringLiteral("settings.pluginNote"));
    ASSERT_EQ(notes.size(), 1);
    EXPECT_TRUE(notes.front()->text().startsWith(
        QStringLiteral("Keeps the 50 most recent copied text and image items on this computer, plus every screenshot")))
        << notes.front()->text().toStdString();
    auto* group = qobject_cast<settings::SettingsGroup*>(notes.front()->parentWidget());
    for (QWidget* up = notes.front()->parentWidget(); up && !group; up = up->parentWidget())
        group = qobject_cast<settings::SettingsGroup*>(up);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->title(), QStringLiteral("History"));

    // A capability without notes shows none.
    root.select(core::SettingsSection::changelog());
    EXPECT_TRUE(root.detailPage()->findChildren<settings::SettingsNote*>(QStringLiteral("settings.pluginNote")).isEmpty());

    // The window's own palette, so that nothing outside it (pages the root let go of) is touched.
    for (const bool dark : {false, true}) {
        window.setPalette(settings::SettingsPalette::standardPalette(dark));
        root.select(page->section);
        QCoreApplication::processEvents();
        const QImage image = window.grab().toImage();
        EXPECT_FALSE(image.isNull());
        image.save(vl::test::screenshotPath(QStringLiteral("clipboard_settings_%1").arg(dark ? "dark" : "light")));
    }
    // The pages the root replaced go while the model they show is still there.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
} // namespace vl::test
