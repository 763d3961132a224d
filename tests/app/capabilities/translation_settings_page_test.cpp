// The Translation page of the settings window on the running application model: the standard page
// with the two language choices, and the swap the store makes when My language takes the other's
// value (a PNG in the build folder's screenshots/).
#include "app/fixtures/app_model_fixture.h"
#include "common/test_support.h"

#include "app/composition/app_preferences.h"
#include "app/windows/main_window.h"
#include "app/windows/main_window_router.h"
#include "capabilities/translation/translation_descriptor.h"
#include "settings/plugins/plugin_preference_store.h"
#include "settings/plugins/plugin_settings_page.h"
#include "settings/window/settings_root_view.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QImage>

namespace vl::test {
namespace {

class TranslationSettingsPageTest : public AppModelTest {
protected:
    vl::app::MainWindowRouter router{[] {}};
};

TEST_F(TranslationSettingsPageTest, ThePageOffersBothLanguagesAndChoosingTheOtherSwapsThem)
{
    compose();
    app::AppModel& app = build();
    app::MainWindow window(app, [] {}, router);
    window.open();
    settings::SettingsRootView& root = window.settingsRoot();
    const core::CapabilityDescriptor descriptor = translation::translationDescriptor();
    ASSERT_TRUE(descriptor.settingsPage.has_value());
    root.select(descriptor.settingsPage->section);
    auto* plugin = qobject_cast<settings::PluginSettingsPage*>(root.detailPage());
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->capability(), core::Capability::translation);
    const QStringList texts = userTexts(*plugin);
    for (const char* text : {"My language", "Other language", "Text in any other language is translated into it."})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(text))) << text;

    // Choosing for My language the other's value swaps the two.
    auto& plugins = app.preferences().plugins();
    const auto& mine = descriptor.preferences.at(0);
    const auto& other = descriptor.preferences.at(1);
    plugins.set(core::PluginPreference::Value::choice(QStringLiteral("en")), mine, core::Capability::translation);
    plugins.set(core::PluginPreference::Value::choice(QStringLiteral("ja")), other, core::Capability::translation);
    plugins.set(core::PluginPreference::Value::choice(QStringLiteral("ja")), mine, core::Capability::translation);
    EXPECT_EQ(plugins.value(mine, core::Capability::translation), core::PluginPreference::Value::choice(QStringLiteral("ja")));
    EXPECT_EQ(plugins.value(other, core::Capability::translation), core::PluginPreference::Value::choice(QStringLiteral("en")));

    root.select(descriptor.settingsPage->section);
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.grab().toImage().save(screenshotPath(QStringLiteral("translation_settings"))));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
} // namespace vl::test
