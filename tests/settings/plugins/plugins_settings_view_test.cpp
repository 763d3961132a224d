#include "settings/plugins/plugins_settings_view.h"

#include "core/plugin_links.h"
#include "settings/plugins/capability_toggle.h"
#include "settings/widgets/settings_button.h"
#include "settings/widgets/settings_label.h"
#include "settings/widgets/settings_note.h"
#include "settings/widgets/settings_palette.h"
#include "settings/widgets/settings_row_label.h"
#include "settings/widgets/settings_search_field.h"
#include "settings/fixtures/settings_views_fixture.h"
#include "common/test_support.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

using namespace vl::core;
using namespace vl::settings;

namespace {

class PluginsSettingsViewTest : public vl::test::SettingsViewsTest {
protected:
    static QStringList tokens(const std::vector<SettingsSection>& pages)
    {
        QStringList list;
        for (const auto& page : pages)
            list << page.launchToken;
        return list;
    }
    PluginsListRow* row(const QWidget& view, const QString& token)
    {
        auto* button = view.findChild<QAbstractButton*>(QStringLiteral("plugins.row.") + token);
        return button ? static_cast<PluginsListRow*>(button->parentWidget()) : nullptr;
    }
    std::vector<SettingsSection> opened;
    std::unique_ptr<PluginsSettingsView> makeView()
    {
        auto view = std::make_unique<PluginsSettingsView>(*model, [this](const SettingsSection& page) { opened.push_back(page); });
        view->resize(820, 760);
        view->show();
        QApplication::processEvents();
        return view;
    }
};

TEST_F(PluginsSettingsViewTest, QuickSearchFirstThenTitlesInFileManagerOrder)
{
    // Timers has no settings page; "Clipboard History" sorts before "Quick Search" yet follows it.
    EXPECT_EQ(tokens(PluginsSettingsView::pluginPages()),
              (QStringList{"search", "clipboardHistory", "dictation", "emojiPicker", "keystrokes", "screenshotTools",
                           "keyboardShortcutter", "snippets", "translation", "windowManagement"}));

    makeScene([](auto& descriptors) {
        for (auto& d : descriptors) {
            if (d.capability == Capability::translation)
                d.title = QStringLiteral("plugin 10");
            if (d.capability == Capability::keystrokes)
                d.title = QStringLiteral("Plugin 9");
        }
    });
    const QStringList order = tokens(PluginsSettingsView::pluginPages());
    EXPECT_LT(order.indexOf(QStringLiteral("keystrokes")), order.indexOf(QStringLiteral("translation")))
        << "numbers by value, case ignored";
}

TEST_F(PluginsSettingsViewTest, MatchingTrimsIgnoresCaseAndSearchesKeywords)
{
    const QStringList all = tokens(PluginsSettingsView::pluginPages());
    EXPECT_EQ(tokens(PluginsSettingsView::matchingPages(QStringLiteral(" \n\t "))), all);
    EXPECT_EQ(tokens(PluginsSettingsView::matchingPages(QStringLiteral("  DICTATION \n"))), QStringList{"dictation"});
    // Only a keyword of ScreenGrabs says "record".
    EXPECT_EQ(tokens(PluginsSettingsView::matchingPages(QStringLiteral("Record"))), QStringList{"screenshotTools"});
    // Inner blanks stay.
    EXPECT_EQ(tokens(PluginsSettingsView::matchingPages(QStringLiteral("emoji picker"))), QStringList{"emojiPicker"});
    EXPECT_TRUE(PluginsSettingsView::matchingPages(QStringLiteral("emojipicker")).empty());
}

TEST_F(PluginsSettingsViewTest, TypingNarrowsTheListAndNoMatchShowsANote)
{
    auto view = makeView();
    auto* search = view->findChild<SettingsSearchField*>(QStringLiteral("plugins.search"));
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->lineEdit()->placeholderText(), QStringLiteral("Search plugins…"));
    QTest::keyClicks(search->lineEdit(), QStringLiteral("snip"));
    QApplication::processEvents();
    EXPECT_NE(row(*view, QStringLiteral("snippets")), nullptr);
    EXPECT_EQ(row(*view, QStringLiteral("dictation")), nullptr);

    QTest::keyClicks(search->lineEdit(), QStringLiteral("zzz"));
    QApplication::processEvents();
    auto* note = view->findChild<SettingsNote*>(QStringLiteral("plugins.noMatches"));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(), QStringLiteral("No plugins match."));
    EXPECT_TRUE(search->isVisible());
}

TEST_F(PluginsSettingsViewTest, ClickingARowOpensItsPage)
{
    auto view = makeView();
    auto* button = view->findChild<QAbstractButton*>(QStringLiteral("plugins.row.dictation"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->accessibleDescription(), QStringLiteral("Opens its settings"));
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->width() - 60, button->height() / 2));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened.front().launchToken, QStringLiteral("dictation"));
}

TEST_F(PluginsSettingsViewTest, TheSwitchTurnsAPluginOnAndOff)
{
    auto view = makeView();
    auto* toggle = view->findChild<QAbstractButton*>(QStringLiteral("capability.toggle.dictation"));
    ASSERT_NE(toggle, nullptr);
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_EQ(toggle->accessibleName(), QStringLiteral("Enable Dictation"));
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_FALSE(model->isEnabled(Capability::dictation));
    EXPECT_EQ(model->reapplyCount(), 1);
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_TRUE(model->isEnabled(Capability::dictation));
    EXPECT_TRUE(opened.empty()) << "the switch does not open the page";

    // Turned off elsewhere: the switch follows.
    model->setCapability(Capability::dictation, false);
    EXPECT_FALSE(toggle->isChecked());
}

TEST_F(PluginsSettingsViewTest, AnAlwaysOnPluginKeepsAnInvisibleSwitchAndAlignedColumns)
{
    auto view = makeView();
    EXPECT_EQ(view->findChild<QWidget*>(QStringLiteral("capability.toggle.quickSearch")), nullptr);
    auto* quick = row(*view, QStringLiteral("search"));
    auto* clipboard = row(*view, QStringLiteral("clipboardHistory"));
    ASSERT_TRUE(quick && clipboard);
    EXPECT_FALSE(quick->toggle()->isVisible());
    EXPECT_TRUE(quick->toggle()->isChecked());
    EXPECT_EQ(quick->tabKeyLabel()->mapTo(view.get(), QPoint()).x(), clipboard->tabKeyLabel()->mapTo(view.get(), QPoint()).x());
    EXPECT_EQ(quick->shortcutsLabel()->mapTo(view.get(), QPoint()).x(),
              clipboard->shortcutsLabel()->mapTo(view.get(), QPoint()).x());
    EXPECT_EQ(quick->tabKeyLabel()->width(), PluginsListRow::tabKeyWidth);
    EXPECT_EQ(quick->shortcutsLabel()->width(), PluginsListRow::shortcutsWidth);
    // The longest Linux texts fit their columns.
    const QFontMetrics metrics(quick->shortcutsLabel()->font());
    EXPECT_LE(metrics.horizontalAdvance(QStringLiteral("Ctrl+9")), PluginsListRow::tabKeyWidth);
    EXPECT_LE(metrics.horizontalAdvance(QStringLiteral("Super+Shift+2 +3")), PluginsListRow::shortcutsWidth);
}

TEST_F(PluginsSettingsViewTest, TabKeysFollowTheVisibleTabs)
{
    auto view = makeView();
    auto texts = [&](const QString& token) { return row(*view, token)->tabKeyLabel(); };
    EXPECT_EQ(texts(QStringLiteral("search"))->text(), QStringLiteral("Ctrl+1"));
    EXPECT_EQ(texts(QStringLiteral("clipboardHistory"))->text(), QStringLiteral("Ctrl+2"));
    EXPECT_EQ(texts(QStringLiteral("clipboardHistory"))->accessibleName(), QStringLiteral("Tab key Ctrl+2"));
    // Emoji Picker is off by default: its tab is not in the bar.
    EXPECT_EQ(texts(QStringLiteral("emojiPicker"))->text(), QStringLiteral("—"));
    EXPECT_EQ(texts(QStringLiteral("emojiPicker"))->toolTip(), QStringLiteral("Not in Quick Search's tab bar"));
    EXPECT_EQ(texts(QStringLiteral("emojiPicker"))->accessibleName(), QStringLiteral("Not in the tab bar"));
    // No tab at all: an empty column.
    EXPECT_EQ(texts(QStringLiteral("windowManagement"))->text(), QString());
    EXPECT_EQ(texts(QStringLiteral("windowManagement"))->toolTip(), QStringLiteral("Its tab key in Quick Search"));
    EXPECT_EQ(texts(QStringLiteral("windowManagement"))->accessibleName(), QString());

    shell->setHiddenTabs({QuickSearchTab{QStringLiteral("clipboard")}});
    EXPECT_EQ(texts(QStringLiteral("clipboardHistory"))->text(), QStringLiteral("—"));
}

TEST_F(PluginsSettingsViewTest, TheTenthTabHasNoKey)
{
    makeScene([](auto& descriptors) {
        // Give the three plugins without a tab one each, so that eleven tabs exist.
        for (auto& d : descriptors) {
            if (!d.paletteTab) {
                CapabilityTab tab;
                tab.tab = QuickSearchTab{toString(d.capability)};
                tab.name = d.title;
                tab.systemImage = d.systemImage;
                d.paletteTab = tab;
            }
        }
    });
    const auto cases = allCasesOf(Capability{});
    const std::set<Capability> everything(cases.begin(), cases.end());
    shell->setStoredEnabledCapabilities(everything);
    const auto visible = model->visibleQuickSearchTabs();
    ASSERT_GE(visible.size(), 10u);
    for (size_t i = 0; i < visible.size(); ++i) {
        const auto descriptor = CapabilityCatalog::descriptor(visible[i].capability());
        const QString expected = i < 9 ? QStringLiteral("Ctrl+") + QString::number(i + 1) : QStringLiteral("—");
        EXPECT_EQ(PluginsListRow::tabKeyText(*model, descriptor), expected) << i;
    }
}

TEST_F(PluginsSettingsViewTest, ShortcutsShowTheFirstBoundOneAndACount)
{
    // ScreenGrabs: four shortcuts without a detail line, all bound by default.
    const auto grabs = CapabilityCatalog::descriptor(Capability::screenshotTools);
    EXPECT_EQ(PluginsListRow::shortcutText(*model, grabs), QStringLiteral("Super+Shift+2 +3"));
    model->setBinding(CapabilityShortcut::screencast, std::nullopt);
    EXPECT_EQ(PluginsListRow::shortcutText(*model, grabs), QStringLiteral("Super+Shift+2 +2"));
    model->setBinding(CapabilityShortcut::screenshotScreen, std::nullopt);
    model->setBinding(CapabilityShortcut::screenshotScreenAndEdit, std::nullopt);
    EXPECT_EQ(PluginsListRow::shortcutText(*model, grabs), QStringLiteral("Super+Shift+4"));
    // Dictation's cancel shortcut has a detail line and never counts.
    EXPECT_EQ(PluginsListRow::shortcutText(*model, CapabilityCatalog::descriptor(Capability::dictation)),
              QStringLiteral("Alt+Space"));
    // Snippets declares a shortcut without a binding.
    EXPECT_EQ(PluginsListRow::shortcutText(*model, CapabilityCatalog::descriptor(Capability::snippets)), QString());

    auto view = makeView();
    auto* label = row(*view, QStringLiteral("dictation"))->shortcutsLabel();
    EXPECT_EQ(label->text(), QStringLiteral("Alt+Space"));
    EXPECT_EQ(label->accessibleName(), QStringLiteral("Shortcut Alt+Space"));
    EXPECT_EQ(label->toolTip(), QStringLiteral("Its shortcuts"));
}

TEST_F(PluginsSettingsViewTest, RequirementAndAttentionMarks)
{
    makeScene({}, 14);
    model->setAttentionCount(QStringLiteral("dictation"), 2);
    auto view = makeView();
    auto* translation = row(*view, QStringLiteral("translation"));
    EXPECT_TRUE(translation->requirementLabel()->isVisible());
    EXPECT_EQ(translation->requirementLabel()->text(), QStringLiteral("Requires system version 15"));
    EXPECT_LT(translation->requirementLabel()->mapTo(view.get(), QPoint()).x(),
              translation->tabKeyLabel()->mapTo(view.get(), QPoint()).x());
    EXPECT_FALSE(view->findChild<QAbstractButton*>(QStringLiteral("capability.toggle.translation"))->isEnabled());
    EXPECT_FALSE(row(*view, QStringLiteral("dictation"))->requirementLabel()->isVisible());

    EXPECT_TRUE(row(*view, QStringLiteral("dictation"))->attentionMark()->isVisible());
    EXPECT_FALSE(row(*view, QStringLiteral("snippets"))->attentionMark()->isVisible());
    EXPECT_TRUE(row(*view, QStringLiteral("dictation"))->button()->accessibleName().contains(QStringLiteral("Needs attention")));
}

TEST_F(PluginsSettingsViewTest, SummariesAreSecondaryAndOnOneLine)
{
    auto view = makeView();
    auto* label = row(*view, QStringLiteral("dictation"))->findChild<SettingsRowLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->subtitleLabel()->textColor(), SettingsPalette::secondary(label->palette()));
    EXPECT_EQ(label->titleLabel()->textColor(), SettingsPalette::primary(label->palette()));
    EXPECT_FALSE(label->subtitleLabel()->wordWrap());
}

TEST_F(PluginsSettingsViewTest, BrowseOpensThePluginsWebPage)
{
    auto view = makeView();
    auto* browse = view->findChild<SettingsButton*>(QStringLiteral("plugins.browseWebsite"));
    ASSERT_NE(browse, nullptr);
    EXPECT_EQ(browse->text(), QStringLiteral("Browse on vellumet.app"));
    EXPECT_EQ(browse->toolTip(), QStringLiteral("Opens vellumet.app/plugins in your browser"));
    QTest::mouseClick(browse, Qt::LeftButton);
    ASSERT_EQ(model->openedURLs().size(), 1u);
    EXPECT_EQ(model->openedURLs().front(), PluginLinks::pluginsPage());
}

TEST_F(PluginsSettingsViewTest, ScreenshotsOfThePluginsList)
{
    makeScene({}, 14);
    model->setAttentionCount(QStringLiteral("dictation"), 1);
    for (bool dark : {false, true}) {
        const QPalette saved = QApplication::palette();
        QApplication::setPalette(SettingsPalette::standardPalette(dark));
        auto view = makeView();
        // Linux key names and words: the rows read "Ctrl+1" and "Super+Space", never glyphs.
        EXPECT_EQ(row(*view, QStringLiteral("search"))->shortcutsLabel()->accessibleName(),
                  QStringLiteral("Shortcut Super+Space"));
        EXPECT_EQ(row(*view, QStringLiteral("search"))->shortcutsLabel()->text(), QStringLiteral("Super+Space"));
        for (const QString& text : vl::test::userTexts(*view))
            EXPECT_EQ(vl::test::macWordsIn(text), QStringList()) << text.toStdString();
        const QString path = screenshot(*view, dark ? QStringLiteral("plugins_list_dark") : QStringLiteral("plugins_list_light"));
        EXPECT_FALSE(QImage(path).isNull());
        QApplication::setPalette(saved);
    }
}

} // namespace
