#include "quicksearch/views/quick_search_keycaps.h"
#include "quicksearch/views/quick_search_pill_button_style.h"
#include "quicksearch/views/quick_search_section_header.h"
#include "quicksearch/views/quick_search_style.h"
#include "quicksearch/views/views_fixture.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QPushButton>

namespace vl::quicksearch {
namespace {

using test::darkPalette;
using test::lightPalette;

TEST(QuickSearchStyleTest, PanelGreysFollowTheAppearance)
{
    EXPECT_NEAR(QuickSearchStyle::background(lightPalette()).redF(), 0.93, 0.005);
    EXPECT_NEAR(QuickSearchStyle::background(darkPalette()).redF(), 0.075, 0.005);
    EXPECT_EQ(QuickSearchStyle::surface(lightPalette()), QColor(Qt::white));
    EXPECT_NEAR(QuickSearchStyle::surface(darkPalette()).redF(), 0.09, 0.005);
}

TEST(QuickSearchStyleTest, TranslucentColoursAreThePrimaryAtTheirOpacity)
{
    struct Case {
        QColor (*colour)(const QPalette&);
        double opacity;
    };
    const Case cases[] = {{QuickSearchStyle::hairline, 0.10},
                          {QuickSearchStyle::selectionFill, 0.08},
                          {QuickSearchStyle::keycapFill, 0.05},
                          {QuickSearchStyle::outline, 0.16},
                          {QuickSearchStyle::secondary, 0.5}};
    for (const Case& c : cases) {
        const QColor light = c.colour(lightPalette());
        const QColor dark = c.colour(darkPalette());
        EXPECT_NEAR(light.alphaF(), c.opacity, 0.005);
        EXPECT_EQ(light.rgb(), QColor(Qt::black).rgb());
        EXPECT_NEAR(dark.alphaF(), c.opacity, 0.005);
        EXPECT_EQ(dark.rgb(), QColor(Qt::white).rgb());
    }
}

TEST(QuickSearchKeycapsTest, ShortcutsReadAsALinuxDesktopWritesThem)
{
    struct Case {
        QString shortcut;
        QStringList caps;
        QString label;
    };
    const Case cases[] = {
        {QStringLiteral("⌘1"), {QStringLiteral("Ctrl+1")}, QStringLiteral("Shortcut Ctrl 1")},
        {QStringLiteral("⇧⌘V"), {QStringLiteral("Ctrl+Shift+V")}, QStringLiteral("Shortcut Ctrl Shift V")},
        {QStringLiteral("⌘↩"), {QStringLiteral("Ctrl+Return")}, QStringLiteral("Shortcut Ctrl Return")},
        {QStringLiteral("Ctrl+9"), {QStringLiteral("Ctrl+9")}, QStringLiteral("Shortcut Ctrl 9")},
        {QString(), {}, QStringLiteral("Shortcut unavailable")},
        {QStringLiteral("no such keys"), {}, QStringLiteral("Shortcut unavailable")},
    };
    for (const Case& c : cases) {
        QuickSearchKeycaps keycaps(c.shortcut);
        EXPECT_EQ(keycaps.caps(), c.caps) << c.shortcut.toStdString();
        EXPECT_EQ(keycaps.accessibleName(), c.label) << c.shortcut.toStdString();
    }
}

TEST(QuickSearchKeycapsTest, ACapIsAtLeast22SquareAndGrowsWithItsText)
{
    QuickSearchKeycap narrow(QStringLiteral("↓"));
    EXPECT_EQ(narrow.sizeHint(), QSize(22, 22));
    QuickSearchKeycap wide(QStringLiteral("Ctrl+Shift+Return"));
    EXPECT_GT(wide.sizeHint().width(), 80);
    EXPECT_EQ(wide.sizeHint().height(), 22);
}

TEST(QuickSearchPillButtonStyleTest, SizesFollowTheSizeAndShape)
{
    QPushButton titled(QStringLiteral("Clear All"));
    QuickSearchPillButtonStyle{QuickSearchPillButtonStyle::Size::regular, false, false}.apply(titled);
    const int textWidth = QFontMetrics(QuickSearchStyle::font(14, QFont::Medium)).horizontalAdvance(titled.text());
    EXPECT_EQ(titled.height(), 38);
    EXPECT_EQ(titled.width(), textWidth + 2 * 16);

    QPushButton round;
    round.setProperty("systemImage", QStringLiteral("gearshape"));
    QuickSearchPillButtonStyle{QuickSearchPillButtonStyle::Size::compact, false, true}.apply(round);
    EXPECT_EQ(round.size(), QSize(30, 30));
    ASSERT_NE(QuickSearchPillButtonStyle::of(round), nullptr);
    EXPECT_TRUE(QuickSearchPillButtonStyle::of(round)->isCircular);
}

TEST(QuickSearchPillButtonStyleTest, ForegroundAndOpacityByState)
{
    using F = QuickSearchPillButtonStyle::Foreground;
    struct Case {
        bool enabled, hovered, pressed, destructive;
        F foreground;
        double opacity;
    };
    const Case cases[] = {
        {true, false, false, false, F::secondary, 1.0},  {true, true, false, false, F::primary, 1.0},
        {true, false, true, false, F::primary, 0.8},     {true, true, false, true, F::destructive, 1.0},
        {false, true, false, false, F::secondary, 0.45}, {false, false, true, true, F::secondary, 0.45},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QuickSearchPillButtonStyle::foreground(c.enabled, c.hovered, c.pressed, c.destructive), c.foreground);
        EXPECT_DOUBLE_EQ(QuickSearchPillButtonStyle::opacity(c.enabled, c.pressed), c.opacity);
    }
}

TEST(QuickSearchSectionHeaderTest, SecondaryTextInBothAppearances)
{
    QuickSearchSectionHeader header(QStringLiteral("Recent Items"));
    header.setPalette(darkPalette());
    EXPECT_EQ(header.palette().color(QPalette::WindowText), QuickSearchStyle::secondary(darkPalette()));
    EXPECT_EQ(header.font().pixelSize(), 13);
    EXPECT_EQ(header.text(), QStringLiteral("Recent Items"));
}

} // namespace
} // namespace vl::quicksearch
