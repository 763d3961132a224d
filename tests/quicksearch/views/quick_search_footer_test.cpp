#include "quicksearch/views/quick_search_footer.h"
#include "quicksearch/views/views_fixture.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QTest>

namespace vl::quicksearch {
namespace {

using core::QuickSearchKeyAction;

QStringList titles(const std::vector<QuickSearchFooterHints::Hint>& hints)
{
    QStringList made;
    for (const auto& hint : hints)
        made.append(hint.title + QLatin1Char(':') + hint.caps.join(QLatin1Char(' ')));
    return made;
}

TEST(QuickSearchFooterTest, NavigationHintsFollowTheThreeFlags)
{
    struct Case {
        bool isGrid, isBrowsingGrid, isSearchEmpty;
        QStringList hints;
    };
    const Case cases[] = {
        {false, false, true, {QStringLiteral("Select:↑ ↓"), QStringLiteral("Change Tab:← →")}},
        {false, false, false, {QStringLiteral("Select:↑ ↓")}},
        {true, false, true, {QStringLiteral("Select:↓"), QStringLiteral("Change Tab:← →")}},
        {true, false, false, {QStringLiteral("Select:↓")}},
        {true, true, true, {QStringLiteral("Select:← → ↑ ↓")}},
        {true, true, false, {QStringLiteral("Select:← → ↑ ↓")}},
    };
    for (const Case& c : cases) {
        QuickSearchFooterHints hints(QuickSearchFooter::navigationHints(c.isGrid, c.isBrowsingGrid, c.isSearchEmpty),
                                     {});
        EXPECT_EQ(titles(hints.hints()), c.hints) << c.isGrid << c.isBrowsingGrid << c.isSearchEmpty;
    }
}

TEST(QuickSearchFooterTest, ActionHintsFollowThePrimaryOnReturnInTheirLinuxForm)
{
    app::QuickSearchFooterActions actions{QStringLiteral("Open"),
                                          {QuickSearchKeyAction::paste(QStringLiteral("Paste")),
                                           QuickSearchKeyAction::remove()}};
    QuickSearchFooterHints hints(QuickSearchFooter::navigationHints(false, false, false), actions);
    EXPECT_EQ(titles(hints.hints()), (QStringList{QStringLiteral("Select:↑ ↓"), QStringLiteral("Open:Return"),
                                                  QStringLiteral("Paste:Ctrl+V"),
                                                  QStringLiteral("Remove:Backspace")}));
    EXPECT_FALSE(hints.hints()[0].isPrimary);
    EXPECT_TRUE(hints.hints()[1].isPrimary);
    EXPECT_EQ(hints.hints()[0].accessibleName, QStringLiteral("Select, Up Arrow or Down Arrow"));
    EXPECT_TRUE(hints.testAttribute(Qt::WA_TransparentForMouseEvents));

    QuickSearchFooterHints noPrimary({}, app::QuickSearchFooterActions{std::nullopt, {}});
    EXPECT_TRUE(noPrimary.hints().empty());
}

TEST(QuickSearchFooterTest, NarrowingDropsSelectThenChangeTabAndKeepsTheActions)
{
    QWidget panel;
    auto* footer = new QuickSearchFooter(&panel);
    app::QuickSearchFooterActions actions{QStringLiteral("Open"), {QuickSearchKeyAction::remove()}};
    footer->setContent(false, false, true, actions);
    panel.show();
    const int full = QuickSearchFooterHints(QuickSearchFooter::navigationHints(false, false, true), actions)
                         .sizeHint()
                         .width();
    const int fixed = 10 + 38 + 8 + 10;
    struct Case {
        int width;
        int arrangement;
        QStringList first;
    };
    const Case cases[] = {{fixed + full, 0, {QStringLiteral("Select")}},
                          {fixed + full - 1, 1, {QStringLiteral("Change Tab")}},
                          {200, 2, {QStringLiteral("Open")}}};
    for (const Case& c : cases) {
        footer->resize(c.width, QuickSearchFooter::footerHeight);
        EXPECT_EQ(footer->arrangement(), c.arrangement) << c.width;
        ASSERT_FALSE(footer->hints()->hints().empty());
        EXPECT_EQ(footer->hints()->hints().front().title, c.first.front());
        EXPECT_EQ(footer->hints()->hints().back().title, QStringLiteral("Remove"));
        EXPECT_TRUE(footer->settingsButton()->isVisible());
    }
}

TEST(QuickSearchFooterTest, TheSettingsButtonOpensSettingsAndReadsItsTitle)
{
    QWidget panel;
    panel.resize(1040, 200);
    auto* footer = new QuickSearchFooter(&panel);
    footer->setGeometry(0, 200 - QuickSearchFooter::footerHeight, 1040, QuickSearchFooter::footerHeight);
    int opened = 0;
    footer->openSettings = [&opened] { ++opened; };
    footer->setContent(false, false, true, {QStringLiteral("Open"), {}});
    panel.show();
    QCoreApplication::processEvents();
    QuickSearchSettingsButton* button = footer->settingsButton();
    EXPECT_EQ(button->objectName(), QStringLiteral("palette.settings"));
    EXPECT_EQ(button->accessibleName(), QStringLiteral("Vellumet Settings"));
    EXPECT_EQ(button->toolTip(), QStringLiteral("Vellumet Settings (Ctrl+,)"));
    EXPECT_EQ(button->geometry(), QRect(10, 200 - QuickSearchFooter::footerHeight + 10, 38, 38));
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(19, 19));
    EXPECT_EQ(opened, 1);
    // The footer itself lets the pointer through to what lies beneath it.
    EXPECT_EQ(panel.childAt(footer->geometry().center()), nullptr);
    EXPECT_EQ(panel.childAt(button->geometry().center()), button);

    QEnterEvent enter(QPointF(19, 19), QPointF(19, 19), QPointF(19, 19));
    QCoreApplication::sendEvent(button, &enter);
    EXPECT_TRUE(button->isHovering());
}

TEST(QuickSearchFooterTest, Pictures)
{
    for (const auto& [palette, name] : {std::pair{test::lightPalette(), QStringLiteral("views_footer_light")},
                                        std::pair{test::darkPalette(), QStringLiteral("views_footer_dark")}}) {
        QWidget panel;
        panel.setPalette(palette);
        panel.resize(1040, QuickSearchFooter::footerHeight);
        auto* footer = new QuickSearchFooter(&panel);
        footer->setGeometry(panel.rect());
        footer->setContent(false, false, false,
                           {QStringLiteral("Copy"), {QuickSearchKeyAction::paste(QStringLiteral("Paste"))}});
        panel.show();
        QCoreApplication::processEvents();
        test::writeScreenshot(panel, name);
        EXPECT_EQ(footer->arrangement(), 0);
    }
}

} // namespace
} // namespace vl::quicksearch
