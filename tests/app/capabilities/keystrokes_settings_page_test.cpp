// The Keystrokes settings page: the display choices in their groups, Linux words and keys, and
// beside the "All keys" choice the one sentence that says typing still shows where a password
// prompt has no password field.
#include "app/capabilities/capability_settings_controls.h"

#include "app/fixtures/shell_pages_fixture.h"
#include "common/test_support.h"

#include <QComboBox>
#include <QImage>

namespace {

class KeystrokesSettingsPageTest : public vl::test::ShellPagesTest {};

TEST_F(KeystrokesSettingsPageTest, SaysBesideAllKeysThatAPromptWithoutPasswordFieldStillShows)
{
    std::unique_ptr<vl::settings::PluginSettingsPage> page(
        vl::app::makePluginSettingsPage(*pageModel, services, vl::core::Capability::keystrokes, {}));
    page->resize(760, 1400);
    page->show();
    const QStringList texts = vl::test::userTexts(*page);
    for (const QString& expected :
         {QStringLiteral("Show keystrokes"), QStringLiteral("Keys and clicks"), QStringLiteral("Stays on screen")})
        EXPECT_TRUE(texts.contains(expected)) << expected.toStdString();
    // The choice the sentence stands beside.
    const auto menus = page->findChildren<QComboBox*>();
    const auto keysMenu = std::find_if(menus.begin(), menus.end(), [](const QComboBox* menu) {
        return menu->findText(QStringLiteral("All keys")) >= 0;
    });
    ASSERT_NE(keysMenu, menus.end());
    EXPECT_EQ((*keysMenu)->itemText(0), QStringLiteral("Shortcuts only (Super Ctrl Alt)"));
    const auto secureNote = std::find_if(texts.begin(), texts.end(), [](const QString& text) {
        return text.startsWith(QStringLiteral("All keys also shows what you type."));
    });
    ASSERT_NE(secureNote, texts.end());
    EXPECT_TRUE(secureNote->endsWith(QStringLiteral(
        "A password typed where no password field can be told, as in a terminal, still shows with All keys.")));
    for (const QString& text : texts)
        EXPECT_EQ(vl::test::macWordsIn(text), QStringList()) << text.toStdString();
    EXPECT_FALSE(QImage(screenshot(*page, QStringLiteral("plugin_page_keystrokes"))).isNull());
}

} // namespace
