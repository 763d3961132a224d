#include "settings/widgets/divided_rows.h"
#include "settings/widgets/settings_badge.h"
#include "settings/widgets/settings_button.h"
#include "settings/widgets/settings_dropdown.h"
#include "settings/widgets/settings_group.h"
#include "settings/widgets/settings_group_header.h"
#include "settings/widgets/settings_hero.h"
#include "settings/widgets/settings_icon_button.h"
#include "settings/widgets/settings_icon_tile.h"
#include "settings/widgets/settings_labeled_content.h"
#include "settings/widgets/settings_note.h"
#include "settings/window/settings_page.h"
#include "settings/widgets/settings_palette.h"
#include "settings/widgets/settings_row_label.h"
#include "settings/widgets/settings_switch.h"
#include "settings/widgets/settings_toggle_row.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace vl::settings;

namespace {

QColor grey(double value)
{
    return QColor::fromRgbF(float(value), float(value), float(value));
}

// Sets the application palette for one test and restores it afterwards.
struct AppearanceScope {
    QPalette saved = QApplication::palette();
    explicit AppearanceScope(bool dark) { QApplication::setPalette(SettingsPalette::standardPalette(dark)); }
    ~AppearanceScope() { QApplication::setPalette(saved); }
};

TEST(SettingsPaletteTest, GreysFollowTheAppearance)
{
    struct Row {
        bool dark;
        double page, group, control, field;
    };
    for (const Row& row : {Row{false, 0.96, 1.0, 0.9, 0.9}, Row{true, 0.059, 0.09, 0.15, 0.1}}) {
        const QPalette palette = SettingsPalette::standardPalette(row.dark);
        EXPECT_EQ(SettingsPalette::pageBackground(palette), grey(row.page)) << row.dark;
        EXPECT_EQ(SettingsPalette::groupBackground(palette), grey(row.group)) << row.dark;
        EXPECT_EQ(SettingsPalette::controlFill(palette), grey(row.control)) << row.dark;
        EXPECT_EQ(SettingsPalette::fieldFill(palette), grey(row.field)) << row.dark;
        QColor divider = row.dark ? QColor(Qt::white) : QColor(Qt::black);
        divider.setAlphaF(0.07f);
        EXPECT_EQ(SettingsPalette::divider(palette), divider) << row.dark;
    }
}

TEST(SettingsPaletteTest, SwitchingTheAppearanceRecoloursAnOpenPage)
{
    AppearanceScope light(false);
    SettingsPage page;
    auto* group = new SettingsGroup(QStringLiteral("Display"));
    group->addRow(new SettingsRowLabel(QStringLiteral("Style"), QStringLiteral("How keys look")));
    page.addContent(group);
    page.show();
    auto* subtitle = page.findChild<SettingsRowLabel*>()->subtitleLabel();
    const QColor lightSubtitle = subtitle->textColor();
    EXPECT_EQ(lightSubtitle, SettingsPalette::secondary(SettingsPalette::standardPalette(false)));

    QApplication::setPalette(SettingsPalette::standardPalette(true));
    QApplication::processEvents();
    EXPECT_EQ(subtitle->textColor(), SettingsPalette::secondary(SettingsPalette::standardPalette(true)));
    EXPECT_EQ(SettingsPalette::pageBackground(page.palette()), grey(0.059));
    EXPECT_EQ(page.grab().toImage().pixelColor(2, 2).rgb(), grey(0.059).rgb()) << "the page paints the dark grey";
}

TEST(SettingsGroupTest, HeaderOnlyWithATitleOrSubtitle)
{
    SettingsGroup bare;
    EXPECT_EQ(bare.header(), nullptr);
    EXPECT_TRUE(bare.findChildren<QLabel*>().isEmpty());

    SettingsGroup emptyTitle{QString()};
    ASSERT_NE(emptyTitle.header(), nullptr);
    EXPECT_NE(emptyTitle.findChild<QWidget*>(QStringLiteral("settings.group.")), nullptr);

    SettingsGroup subtitleOnly(std::nullopt, QStringLiteral("Only a subtitle"));
    ASSERT_NE(subtitleOnly.header(), nullptr);
    EXPECT_EQ(subtitleOnly.header()->titleLabel(), nullptr);
}

TEST(SettingsGroupTest, HeaderIdentifierIsTheTitleUnchanged)
{
    const QString title = QStringLiteral(" Keys and Clicks/ä ");
    SettingsGroup group(title, QStringLiteral("Sub"));
    auto* label = group.findChild<QLabel*>(QStringLiteral("settings.group.") + title);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), title);
    EXPECT_EQ(label->font().pixelSize(), 13);
    EXPECT_EQ(label->font().weight(), QFont::Medium);
    EXPECT_EQ(group.header()->subtitleLabel()->font().pixelSize(), 11);
    EXPECT_EQ(group.header()->accessory(), nullptr);
}

TEST(SettingsGroupTest, AccessorySitsAtTheTrailingEnd)
{
    auto* accessory = new SettingsBadge(QStringLiteral("New"));
    SettingsGroup group(QStringLiteral("Title"), std::nullopt, accessory);
    group.resize(400, 200);
    group.show();
    QApplication::processEvents();
    EXPECT_EQ(group.header()->accessory(), accessory);
    EXPECT_EQ(accessory->mapTo(&group, QPoint(accessory->width(), 0)).x(), 400 - 11);
}

TEST(SettingsGroupTest, DividersBetweenRowsOnly)
{
    for (int rows : {1, 2, 5}) {
        SettingsGroup group(QStringLiteral("Rows"));
        for (int i = 0; i < rows; ++i)
            group.addRow(new QLabel(QStringLiteral("Row %1").arg(i)));
        EXPECT_EQ(group.findChildren<SettingsDivider*>().size(), rows - 1) << rows;
        EXPECT_EQ(group.rows()->rowCount(), rows);
    }
}

TEST(SettingsGroupTest, RowsAreAtLeastFortyFourHighAndTallOnesGrow)
{
    SettingsGroup group;
    auto* small = new QLabel(QStringLiteral("Small"));
    auto* tall = new QWidget;
    tall->setMinimumHeight(80);
    group.addRow(small);
    group.addRow(tall);
    group.resize(300, group.sizeHint().height());
    group.show();
    QApplication::processEvents();
    EXPECT_EQ(small->parentWidget()->height(), 44 + 8);
    EXPECT_EQ(tall->parentWidget()->height(), 80 + 8);
    EXPECT_EQ(tall->width(), 300 - 22) << "rows span the width less 11 on each side";
    // The short row is centred in its 44 points.
    EXPECT_NEAR(small->geometry().center().y(), (44 + 8) / 2, 1);
}

TEST(SettingsHeroTest, TileOrApplicationIcon)
{
    SettingsHero tile(SettingsHero::Icon::tile(QStringLiteral("keyboard"), [](const QPalette&) { return QColor(Qt::blue); }),
                      QStringLiteral("Keystrokes"), QStringLiteral("Shows keys."), QStringLiteral("By us"));
    auto* tileIcon = qobject_cast<SettingsIconTile*>(tile.iconWidget());
    ASSERT_NE(tileIcon, nullptr);
    EXPECT_EQ(tileIcon->size(), QSize(52, 52));
    EXPECT_DOUBLE_EQ(tileIcon->cornerRadius(), 12.48);
    EXPECT_EQ(tile.titleLabel()->font().pixelSize(), 22);
    EXPECT_EQ(tile.titleLabel()->font().weight(), QFont::Bold);
    ASSERT_NE(tile.findChild<QLabel*>(QStringLiteral("settings.hero.byline")), nullptr);
    EXPECT_EQ(tile.bylineLabel()->textColor(), SettingsPalette::tertiary(tile.palette()));

    SettingsHero app(SettingsHero::Icon::app(), QStringLiteral("Vellumet"), QStringLiteral("Summary"));
    EXPECT_EQ(app.iconWidget()->size(), QSize(64, 64));
    EXPECT_EQ(app.findChild<QLabel*>(QStringLiteral("settings.hero.byline")), nullptr);
}

TEST(SettingsButtonTest, ColoursByProminenceRoleAndState)
{
    const QPalette palette = SettingsPalette::standardPalette(false);
    SettingsButton prominent(QStringLiteral("Delete"), true);
    prominent.setPalette(palette);
    prominent.setDestructive(true);
    EXPECT_EQ(prominent.foregroundColor(), QColor(Qt::white));
    EXPECT_EQ(prominent.fillColor(), SettingsPalette::accent(palette));

    SettingsButton plain(QStringLiteral("Delete"));
    plain.setPalette(palette);
    plain.setDestructive(true);
    EXPECT_EQ(plain.foregroundColor(), SettingsPalette::system(vl::platform::SystemColor::red, palette));
    EXPECT_EQ(plain.fillColor(), SettingsPalette::controlFill(palette));
    plain.setDestructive(false);
    EXPECT_EQ(plain.foregroundColor(), SettingsPalette::primary(palette));

    prominent.setDown(true);
    QColor pressed = SettingsPalette::accent(palette);
    pressed.setAlphaF(0.7f);
    EXPECT_EQ(prominent.fillColor(), pressed);

    QWidget disabledRegion;
    auto* inside = new SettingsButton(QStringLiteral("Inside"), false, &disabledRegion);
    disabledRegion.setEnabled(false);
    EXPECT_DOUBLE_EQ(inside->opacity(), 0.45);
    EXPECT_DOUBLE_EQ(plain.opacity(), 1.0);
    EXPECT_GE(plain.sizeHint().height(), 26);
    EXPECT_EQ(plain.sizeHint().width(), QFontMetrics(plain.font()).horizontalAdvance(QStringLiteral("Delete")) + 24);
}

TEST(SettingsIconButtonTest, HelpIsTooltipAndLabelAndClicksRunTheAction)
{
    int runs = 0;
    QWidget region;
    auto* button = new SettingsIconButton(QStringLiteral("trash"), QStringLiteral("Delete snippet"), [&] { ++runs; }, &region);
    region.show();
    EXPECT_EQ(button->size(), QSize(26, 26));
    EXPECT_EQ(button->toolTip(), QStringLiteral("Delete snippet"));
    EXPECT_EQ(button->accessibleName(), QStringLiteral("Delete snippet"));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(runs, 1);
    region.setEnabled(false);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(runs, 1);
}

TEST(SettingsNoteTest, SecondaryUnlessTinted)
{
    SettingsNote plain(QStringLiteral("No plugins match."));
    EXPECT_EQ(plain.textColor(), SettingsPalette::secondary(QApplication::palette()));
    EXPECT_EQ(plain.font().pixelSize(), 11);
    EXPECT_TRUE(plain.wordWrap());
    SettingsNote tinted(QStringLiteral("Careful"), [](const QPalette&) { return QColor(Qt::red); });
    EXPECT_EQ(tinted.textColor(), QColor(Qt::red));
}

TEST(SettingsDropdownTest, SelectsByValueAndReportsTheUsersChoice)
{
    SettingsDropdown dropdown(QStringLiteral("Position"), {{QStringLiteral("bottomLeft"), QStringLiteral("Bottom Left")},
                                                           {QStringLiteral("bottomCenter"), QStringLiteral("Bottom Center")}});
    QSignalSpy chosen(&dropdown, &SettingsDropdown::selectionChosen);
    dropdown.setSelection(QStringLiteral("bottomCenter"));
    EXPECT_EQ(dropdown.currentText(), QStringLiteral("Bottom Center"));
    EXPECT_EQ(chosen.count(), 0) << "setting the selection is not a choice";
    dropdown.setSelection(QStringLiteral("nowhere"));
    EXPECT_FALSE(dropdown.selection().isValid());
    EXPECT_EQ(dropdown.accessibleName(), QStringLiteral("Position"));

    Q_EMIT dropdown.activated(0);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(0).toString(), QStringLiteral("bottomLeft"));
}

TEST(SettingsToggleRowTest, TheSwitchSitsAtTheTrailingEndAndToggles)
{
    SettingsToggleRow row(new SettingsRowLabel(QStringLiteral("Show clicks")));
    row.resize(400, 44);
    row.show();
    QApplication::processEvents();
    auto* toggle = row.toggle();
    EXPECT_EQ(toggle->geometry().right(), 399);
    EXPECT_FALSE(toggle->isChecked());
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_TRUE(toggle->isChecked());
}

TEST(SettingsLabeledContentTest, ContentTrailsInTheSecondaryColour)
{
    auto* value = new SettingsLabel(QStringLiteral("42"));
    SettingsLabeledContent row(new QLabel(QStringLiteral("Answer")), value);
    row.resize(300, 30);
    row.show();
    QApplication::processEvents();
    EXPECT_EQ(value->geometry().right(), 299);
    EXPECT_EQ(value->textColor(), SettingsPalette::secondary(row.palette()));
    EXPECT_NE(value->textColor(), SettingsPalette::primary(row.palette()));
}

TEST(SettingsPageTest, ColumnSpacingAndPadding)
{
    SettingsPage page;
    auto* first = new QLabel(QStringLiteral("First"));
    auto* second = new QLabel(QStringLiteral("Second"));
    page.addContent(first);
    page.addContent(second);
    page.resize(500, 400);
    page.show();
    QApplication::processEvents();
    EXPECT_EQ(first->pos(), QPoint(18, 10));
    EXPECT_EQ(second->y(), first->geometry().bottom() + 1 + 16);
    EXPECT_EQ(first->width(), page.scrollArea()->viewport()->width() - 36);
    EXPECT_EQ(page.font().pixelSize(), 13);
}

TEST(SettingsBadgeTest, CapsuleAroundTheText)
{
    SettingsBadge badge(QStringLiteral("3"));
    const QFontMetrics metrics(badge.font());
    EXPECT_EQ(badge.sizeHint(), QSize(metrics.horizontalAdvance(QStringLiteral("3")) + 14, metrics.height() + 4));
    EXPECT_EQ(badge.font().pixelSize(), 10);
}

} // namespace
