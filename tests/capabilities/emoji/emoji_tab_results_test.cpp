// The Emoji tab's views rendered offscreen over the real catalogue and the colour emoji font:
// what the tab shows in each state, the toned glyphs, clicks reporting the untoned row id, the
// painted cells and rows as assistive technology sees them, the announced selection, and
// screenshots of the grid, a search and a skin tone (written to the build's screenshots folder).
#include "capabilities/emoji/emoji_recents.h"
#include "capabilities/emoji/emoji_tab_results.h"

#include "common/test_support.h"
#include "platform/ui/accessibility_announcer.h"
#include "quicksearch/views/quick_search_palette_environment.h"

#include <QAccessible>
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

using vl::core::PluginPreference;
using vl::emoji::EmojiLibrary;
using vl::emoji::EmojiRecents;
using vl::emoji::EmojiTabContent;
using vl::emoji::EmojiTabResults;

namespace {

class EmojiTabResultsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EmojiTabContent::Environment environment;
        environment.recents = &recents;
        environment.isEnabled = [this] { return enabled; };
        environment.setting = [this](const PluginPreference& preference) {
            const auto found = settings.find(preference.key);
            if (found != settings.end())
                return found->second;
            if (const auto* toggle = std::get_if<PluginPreference::Toggle>(&preference.kind))
                return PluginPreference::Value::boolean(toggle->defaultValue);
            return PluginPreference::Value::choice("none");
        };
        environment.loadLibrary = [loader = &loader] { return (*loader)(); };
        content = std::make_unique<EmojiTabContent>(vl::core::QuickSearchTab{QStringLiteral("emoji")},
                                                    std::move(environment));
    }

    void load()
    {
        content->ensureLoaded();
        ASSERT_TRUE(vl::test::waitUntil([&] { return !content->isLoading(); }, std::chrono::seconds(20)));
    }

    std::unique_ptr<EmojiTabResults> view(const QString& query, int selection)
    {
        auto results = std::make_unique<EmojiTabResults>(
            *content, query, selection, [this](const vl::core::QuickSearchClick&, const EmojiTabContent::RowID& row) {
                clicked.push_back(row);
            });
        results->resize(720, 480);
        results->show();
        QTest::qWait(0);
        QCoreApplication::processEvents();
        return results;
    }

    // Writes the view's picture and answers whether it holds saturated (coloured) pixels.
    static bool grabShowsColour(QWidget& widget, const QString& name)
    {
        const QImage image = widget.grab().toImage();
        image.save(vl::test::screenshotPath(name));
        int coloured = 0;
        for (int y = 0; y < image.height(); y += 2) {
            for (int x = 0; x < image.width(); x += 2) {
                if (QColor(image.pixel(x, y)).hsvSaturation() > 80)
                    ++coloured;
            }
        }
        return coloured > 20;
    }

    QTemporaryDir folder;
    EmojiRecents recents{folder.filePath("emoji-recent.json")};
    bool enabled = true;
    std::map<QString, PluginPreference::Value> settings;
    std::function<std::optional<EmojiLibrary>()> loader = [] {
        return EmojiLibrary::load(QStringLiteral(VL_SOURCE_DIR "/share/vellumet/emoji.json"));
    };
    std::unique_ptr<EmojiTabContent> content;
    std::vector<EmojiTabContent::RowID> clicked;
};

} // namespace

TEST_F(EmojiTabResultsTest, TheStatesInTheirOrder)
{
    // Loading, then turned off (which wins over loading and failure).
    EXPECT_EQ(view("", 0)->shows(), EmojiTabResults::Shows::loading);
    enabled = false;
    EXPECT_EQ(view("", 0)->shows(), EmojiTabResults::Shows::turnedOff);
    EXPECT_TRUE(vl::test::userTexts(*view("", 0)).join("\n").contains(EmojiTabResults::turnedOffTitle()));
    enabled = true;
    loader = [] { return std::optional<EmojiLibrary>(); };
    content->ensureLoaded();
    ASSERT_TRUE(vl::test::waitUntil([&] { return content->loadFailed(); }));
    EXPECT_EQ(view("", 0)->shows(), EmojiTabResults::Shows::failed);
}

TEST_F(EmojiTabResultsTest, AViewWaitingForTheLibraryShowsItWhenItArrives)
{
    const auto waiting = view("thumbs", 0);
    EXPECT_EQ(waiting->shows(), EmojiTabResults::Shows::loading);
    load();
    EXPECT_EQ(waiting->shows(), EmojiTabResults::Shows::results);
    EXPECT_EQ(view("   \n", 0)->shows(), EmojiTabResults::Shows::sections);
    EXPECT_EQ(view("zzqx", 0)->shows(), EmojiTabResults::Shows::noMatch);
}

TEST_F(EmojiTabResultsTest, TheGridDrawsInColourAndTheSelectedNameLineNamesTheEmoji)
{
    recents.record("🎉");
    recents.record("👍");
    load();
    const auto grid = view("", 1);
    ASSERT_EQ(grid->shows(), EmojiTabResults::Shows::sections);
    const QString texts = vl::test::userTexts(*grid).join("\n");
    EXPECT_TRUE(texts.contains("Party Popper")) << texts.toStdString();
    EXPECT_TRUE(texts.contains(":party_popper:"));
    EXPECT_TRUE(grabShowsColour(*grid, "emoji_tab_sections"));
    // A click on the first cell reports the newest recent under "Recent".
    auto* canvas = grid->findChild<QWidget*>("palette.emoji.grid");
    ASSERT_NE(canvas, nullptr);
    const int left = 24, top = 20 + 6;
    QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(left + 10, top + 10));
    ASSERT_EQ(clicked.size(), 1u);
    EXPECT_EQ(clicked.back(), (EmojiTabContent::RowID{QStringLiteral("Recent"), QStringLiteral("👍")}));
}

TEST_F(EmojiTabResultsTest, ASearchListsMatchesWithTheirShortcodesAndTheToneApplied)
{
    settings["skinTone"] = PluginPreference::Value::choice("medium");
    load();
    const auto list = view("thumbs", 0);
    ASSERT_EQ(list->shows(), EmojiTabResults::Shows::results);
    EXPECT_EQ(list->shownGlyph(content->results("thumbs").front()), QStringLiteral("👍🏽"));
    EXPECT_TRUE(grabShowsColour(*list, "emoji_tab_search_medium_tone"));
    auto* rows = list->findChild<QWidget*>("palette.emoji.list");
    ASSERT_NE(rows, nullptr);
    QTest::mouseClick(rows, Qt::LeftButton, {}, QPoint(100, 20));
    ASSERT_EQ(clicked.size(), 1u);
    // The click reports the untoned glyph.
    EXPECT_EQ(clicked.back(), (EmojiTabContent::RowID{std::nullopt, QStringLiteral("👍")}));
    settings["skinTone"] = PluginPreference::Value::choice("dark");
    // The grid scrolled to the first hand, where the tones show.
    const int people = int(content->sections().front().emoji.size());
    EXPECT_TRUE(grabShowsColour(*view("", people), "emoji_tab_sections_dark_tone"));
}

TEST_F(EmojiTabResultsTest, EachPaintedCellIsAnAccessibleElementNamedAfterItsEmoji)
{
    recents.record("🎉");
    recents.record("👍");
    load();
    const auto grid = view("", 1);
    auto* canvas = grid->findChild<QWidget*>("palette.emoji.grid");
    ASSERT_NE(canvas, nullptr);
    QAccessibleInterface* cells = QAccessible::queryAccessibleInterface(canvas);
    ASSERT_NE(cells, nullptr);
    const std::vector<vl::emoji::Emoji> shown = content->results("");
    ASSERT_EQ(cells->childCount(), int(shown.size()));
    // Recent first, then the first group: the same emoji is a different cell in each place.
    const struct {
        int index;
        const char* name;
        bool selected;
    } cases[] = {{0, "Thumbs Up", false}, {1, "Party Popper", true}, {2, "Grinning Face", false}};
    for (const auto& c : cases) {
        QAccessibleInterface* cell = cells->child(c.index);
        ASSERT_NE(cell, nullptr) << c.index;
        EXPECT_EQ(cell->text(QAccessible::Name), QString::fromUtf8(c.name));
        EXPECT_EQ(cell->object()->objectName(), QStringLiteral("palette.emoji.cell"));
        EXPECT_EQ(cell->role(), QAccessible::ListItem);
        EXPECT_EQ(bool(cell->state().selected), c.selected) << c.index;
        EXPECT_EQ(cell->parent(), cells);
        EXPECT_EQ(cells->indexOfChild(cell), c.index);
        // The element covers its painted cell and is found again at its centre.
        EXPECT_TRUE(QRect(canvas->mapToGlobal(QPoint(0, 0)), canvas->size()).contains(cell->rect()));
        EXPECT_EQ(cells->childAt(cell->rect().center().x(), cell->rect().center().y()), cell);
    }
    EXPECT_EQ(cells->child(int(shown.size())), nullptr);
    EXPECT_EQ(cells->child(int(shown.size()) - 1)->text(QAccessible::Name), shown.back().name);
    // Pressing an element clicks its cell.
    QAccessibleInterface* party = cells->child(1);
    ASSERT_NE(party->actionInterface(), nullptr);
    party->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_EQ(clicked.size(), 1u);
    EXPECT_EQ(clicked.back(), (EmojiTabContent::RowID{QStringLiteral("Recent"), QStringLiteral("🎉")}));
}

TEST_F(EmojiTabResultsTest, EachPaintedRowReadsAsItsNameAndShortcode)
{
    load();
    const auto list = view("party popper", 0);
    auto* rows = list->findChild<QWidget*>("palette.emoji.list");
    ASSERT_NE(rows, nullptr);
    QAccessibleInterface* elements = QAccessible::queryAccessibleInterface(rows);
    ASSERT_NE(elements, nullptr);
    ASSERT_EQ(elements->childCount(), int(content->results("party popper").size()));
    QAccessibleInterface* first = elements->child(0);
    EXPECT_EQ(first->text(QAccessible::Name), QStringLiteral("Party Popper :party_popper:"));
    EXPECT_EQ(first->object()->objectName(), QStringLiteral("palette.emoji.row"));
    EXPECT_TRUE(first->state().selected);
    first->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_EQ(clicked.size(), 1u);
    EXPECT_EQ(clicked.back(), (EmojiTabContent::RowID{std::nullopt, QStringLiteral("🎉")}));
}

TEST_F(EmojiTabResultsTest, AKeyboardMoveInTheGridAnnouncesTheSelectedEmojiOnce)
{
    vl::platform::SimulatedAccessibilityAnnouncer announcer;
    vl::platform::AccessibilityAnnouncer::setSharedForTesting(&announcer);
    load();
    const std::vector<vl::emoji::Emoji> shown = content->results("");
    // The first grid announces nothing; each changed selection announces its emoji once.
    view("", 0);
    EXPECT_TRUE(announcer.announcements().isEmpty());
    view("", 1);
    view("", 1);
    view("", 99999);
    view("", 0);
    EXPECT_EQ(announcer.announcements(),
              (QList<vl::platform::Announcement>{{shown[1].name, vl::platform::AnnouncementPriority::medium},
                                                 {shown[0].name, vl::platform::AnnouncementPriority::medium}}));
    // After a search, or once the tab was left, the grid appears anew.
    announcer.clear();
    view("party", 0);
    view("", 2);
    content->didStopBeingCurrent();
    view("", 3);
    EXPECT_TRUE(announcer.announcements().isEmpty());
    // A selection the pointer made is not read out.
    QWidget panel;
    vl::quicksearch::QuickSearchPaletteEnvironment::install(panel)->paletteRevealsSelection = false;
    auto hovered = std::make_unique<EmojiTabResults>(*content, QString(), 4, EmojiTabResults::Click());
    hovered->setParent(&panel);
    panel.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(announcer.announcements().isEmpty());
    hovered.reset();
    vl::platform::AccessibilityAnnouncer::setSharedForTesting(nullptr);
}

TEST_F(EmojiTabResultsTest, EverySectionOfTheGridDrawsItsFirstLineInColour)
{
    recents.record("🎉");
    load();
    const auto grid = view("", -1);
    auto* canvas = grid->findChild<QWidget*>("palette.emoji.grid");
    ASSERT_NE(canvas, nullptr);
    // The whole grid, also what lies below the scrolled area.
    const QImage whole = canvas->grab().toImage();
    whole.save(vl::test::screenshotPath(QStringLiteral("emoji_tab_all_sections")));

    QAccessibleInterface* cells = QAccessible::queryAccessibleInterface(canvas);
    ASSERT_NE(cells, nullptr);
    const std::vector<EmojiTabContent::Section> sections = content->sections();
    ASSERT_EQ(sections.size(), std::size_t(content->library()->groups.size() + 1));
    EXPECT_EQ(sections.front().title, QStringLiteral("Recent"));
    const std::vector<int> starts = EmojiTabContent::sectionStarts(sections);
    for (std::size_t s = 0; s < sections.size(); ++s) {
        // The section's first line of cells, as the elements place them.
        const int last = starts[s] + std::min<int>(int(sections[s].emoji.size()), EmojiTabContent::gridColumns) - 1;
        const QRect first = cells->child(starts[s])->rect();
        const QRect line(canvas->mapFromGlobal(first.topLeft()),
                         canvas->mapFromGlobal(cells->child(last)->rect().bottomRight()));
        int coloured = 0;
        for (int y = line.top(); y <= line.bottom(); ++y) {
            for (int x = line.left(); x <= line.right(); ++x) {
                if (QColor(whole.pixel(x, y)).hsvSaturation() > 80)
                    ++coloured;
            }
        }
        EXPECT_GT(coloured, 100) << sections[s].title.toStdString();
    }
}

TEST_F(EmojiTabResultsTest, AJoinedSequenceWithAPresentationSelectorIsDrawnAsOneGlyphInItsCell)
{
    // Heart on fire and eye in speech bubble: their selector (U+FE0F) is not in the emoji font.
    for (const char* glyph : {"❤️‍🔥", "👁️‍🗨️", "🏳️‍🌈"}) {
        loader = [glyph] {
            vl::emoji::EmojiCatalog catalog;
            catalog.groups = {QStringLiteral("Symbols")};
            catalog.emoji = {vl::emoji::Emoji{QString::fromUtf8(glyph), QStringLiteral("Joined"), {},
                                              {QStringLiteral("joined")}, 0, QStringLiteral("1.0"), {}}};
            return std::optional<EmojiLibrary>(EmojiLibrary(catalog, *EmojiLibrary::emojiFont()));
        };
        content = nullptr;
        SetUp();
        load();
        ASSERT_EQ(content->library()->emoji.size(), 1u) << glyph;
        const auto grid = view("", -1);
        auto* canvas = grid->findChild<QWidget*>("palette.emoji.grid");
        ASSERT_NE(canvas, nullptr);
        const QImage image = canvas->grab().toImage();
        const QRect cell = QAccessible::queryAccessibleInterface(canvas)->child(0)->rect();
        const QRect inside(canvas->mapFromGlobal(cell.topLeft()), cell.size());
        // What is drawn in the cell's line, against the background: one emoji is about as wide
        // as it is high (the eye in its bubble a little wider); its parts side by side twice as wide.
        const QColor background(image.pixel(2, inside.center().y()));
        QRect drawn;
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor colour(image.pixel(x, y));
                if (std::abs(colour.red() - background.red()) + std::abs(colour.green() - background.green())
                        + std::abs(colour.blue() - background.blue())
                    > 60)
                    drawn |= QRect(x, y, 1, 1);
            }
        }
        ASSERT_FALSE(drawn.isEmpty()) << glyph;
        EXPECT_LE(drawn.width(), drawn.height() * 3 / 2) << glyph << ": drawn " << drawn.width() << " wide, "
                                                         << drawn.height() << " high";
        EXPECT_TRUE(inside.contains(drawn)) << glyph;
    }
}
