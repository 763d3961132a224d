// The Clipboard tab over a real history service: what it lists for a query and a filter, the
// row actions, the footer, the module switching polling and the shortcut, and the results view
// rendered offscreen (PNGs in build/screenshots).
#include "core/capability_catalog.h"
#include "core/capability_fixture.h"

#include "capabilities/clipboard/clipboard_history_descriptor.h"
#include "capabilities/clipboard/clipboard_history_module.h"
#include "capabilities/clipboard/clipboard_results_view.h"
#include "capabilities/clipboard/clipboard_row_presentation.h"
#include "capabilities/clipboard/clipboard_settings_view.h"
#include "capabilities/clipboard/clipboard_tab_content.h"
#include "quicksearch/views/quick_search_empty_state.h"
#include "quicksearch/views/quick_search_list_header.h"
#include "quicksearch/views/quick_search_row_list.h"

#include "framework/widgets/clear_all_button.h"
#include "foundation/global_shortcut_coordinator.h"
#include "platform/pasteboard/simulated_pasteboard.h"
#include "support/manual_scheduler.h"

#include "common/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPushButton>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;
using vl::app::CapabilityContext;
using vl::app::QuickSearchContentActions;
using vl::clipboard::ClipboardEntry;
using vl::clipboard::ClipboardHistoryModule;
using vl::clipboard::ClipboardHistoryService;
using vl::clipboard::ClipboardResultsView;
using vl::clipboard::ClipboardSourceApp;
using vl::clipboard::ClipboardTabContent;
using vl::clipboard::ClipboardTabFilter;
using vl::core::Capability;
using vl::platform::PasteboardItem;

namespace {

class AcceptingBackend final : public vl::foundation::GlobalHotKeyRegistering {
public:
    vl::foundation::GlobalHotKeyRegistrationScope registrationScope() const override
    {
        return vl::foundation::GlobalHotKeyRegistrationScope::applicationLocal;
    }
    void setHandler(Handler) override {}
    bool registerHotKey(quint32, const vl::core::ShortcutBinding&) override { return true; }
    void unregisterHotKey(quint32) override {}
};

class FakeBindings final : public vl::app::ShortcutBindingsReading {
public:
    std::map<QString, vl::core::ShortcutBinding> capability;
    std::map<QString, vl::core::ShortcutBinding> capabilityShortcuts() const override { return capability; }
    std::map<QString, vl::core::ShortcutBinding> windowShortcuts() const override { return {}; }
};

class ClipboardTabTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The catalogue with this capability's own declaration.
        auto descriptors = vl::test::fixtureDescriptors();
        for (auto& descriptor : descriptors) {
            if (descriptor.capability == Capability::clipboardHistory)
                descriptor = vl::clipboard::clipboardHistoryDescriptor();
        }
        vl::core::CapabilityCatalog::resetForTesting();
        vl::core::CapabilityCatalog::registerDescriptors(descriptors);
        ClipboardHistoryService::Environment environment;
        environment.pasteboard = &pasteboard;
        environment.scheduler = &scheduler;
        environment.clock = &scheduler;
        environment.storagePath = dir.filePath(QStringLiteral("history/clipboard-history.json"));
        environment.mediaFolder = dir.filePath(QStringLiteral("history/media"));
        environment.reader.frontmost = [this] { return front; };
        environment.reader.uptime = [this] { return double(scheduler.elapsed().count()) / 1000.0; };
        service = std::make_shared<ClipboardHistoryService>(std::move(environment));
        ClipboardTabContent::Environment tabEnvironment;
        tabEnvironment.clipboard = service.get();
        tabEnvironment.filter = [this] { return filter; };
        tabEnvironment.isScreenGrabsOn = [this] { return screenGrabsOn; };
        tabEnvironment.tab = vl::clipboard::clipboardHistoryDescriptor().paletteTab->tab;
        tabEnvironment.now = [this] { return scheduler.now(); };
        ClipboardHistoryModule::Environment moduleEnvironment;
        moduleEnvironment.clipboard = service;
        moduleEnvironment.clipboardTab = std::make_unique<ClipboardTabContent>(tabEnvironment);
        moduleEnvironment.panelOf = [this](const CapabilityContext&) -> std::optional<vl::clipboard::ClipboardPanel> {
            return vl::clipboard::ClipboardPanel{[this] { ++opens; }, [this] { ++toggles; }, [this] { ++closes; }};
        };
        module = std::make_unique<ClipboardHistoryModule>(std::move(moduleEnvironment));
        content = &module->clipboardTab();
        actions.copyClipboardEntry = [this](const ClipboardEntry& entry) { copied.push_back(entry.text); };
        actions.pasteClipboardEntry = [this](const ClipboardEntry& entry) { pasted.push_back(entry.text); };
        actions.editClipboardImage = [this](const ClipboardEntry& entry) {
            edited.push_back(entry.id);
            return editorAccepts && entry.isImage();
        };
    }

    CapabilityContext context(bool enabled = true) const
    {
        CapabilityContext context;
        if (enabled)
            context.enabledCapabilities = {Capability::clipboardHistory};
        context.bindings = &bindings;
        context.shortcuts = coordinator.get();
        return context.scopedTo(Capability::clipboardHistory);
    }

    void copy(const PasteboardItem& item)
    {
        pasteboard.copyFromOtherApplication(item);
        scheduler.advance(450ms);
    }
    void copyText(const QString& text) { copy(PasteboardItem::text(text)); }
    QStringList shown(const QString& query) const
    {
        QStringList all;
        for (const ClipboardEntry& entry : content->shownEntries(query))
            all.push_back(entry.isImage() ? entry.displayName() : entry.text);
        return all;
    }
    QByteArray png(int width, int height, QColor color) const { return vl::test::solidPng(width, height, color); }

    QTemporaryDir dir;
    vl::support::ManualScheduler scheduler;
    vl::platform::SimulatedPasteboard pasteboard;
    std::optional<ClipboardSourceApp> front;
    std::shared_ptr<ClipboardHistoryService> service;
    std::unique_ptr<ClipboardHistoryModule> module;
    ClipboardTabContent* content = nullptr;
    std::optional<ClipboardTabFilter> filter;
    bool screenGrabsOn = false;
    bool editorAccepts = false;
    QuickSearchContentActions actions;
    QStringList copied, pasted;
    std::vector<QUuid> edited;
    int opens = 0, toggles = 0, closes = 0;
    FakeBindings bindings;
    std::unique_ptr<vl::foundation::GlobalShortcutCoordinator> coordinator =
        std::make_unique<vl::foundation::GlobalShortcutCoordinator>(std::make_unique<AcceptingBackend>());
};

} // namespace

TEST_F(ClipboardTabTest, ModuleStartsPollingAndRegistersTheShortcutOnlyWhenOn)
{
    const QString name = QStringLiteral("clipboardHistory");
    module->apply(context());
    EXPECT_TRUE(service->isPolling());
    EXPECT_FALSE(coordinator->isActive(name));
    bindings.capability[name] = vl::core::ShortcutBinding{.keyCode = 9, .modifiers = 0x100};
    module->apply(context());
    module->apply(context());
    EXPECT_TRUE(coordinator->isActive(name));
    copyText(QStringLiteral("one"));
    EXPECT_EQ(service->entries().size(), 1u);

    module->turnOff(context(false));
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(service->isEnabled());
    EXPECT_FALSE(service->isPolling());
    module->apply(context(false));
    EXPECT_FALSE(coordinator->isActive(name));
    copyText(QStringLiteral("two"));
    EXPECT_EQ(service->entries().size(), 1u);
    EXPECT_EQ(ClipboardHistoryModule::tryHint(QStringLiteral("Ctrl+Shift+V")),
              QStringLiteral("Copy two things, then press Ctrl+Shift+V."));
}

TEST_F(ClipboardTabTest, EmptyHistoryDoesNothing)
{
    EXPECT_EQ(content->rowCount(QString()), 0);
    content->activate(0, QString(), actions);
    content->copy(0, QString(), actions);
    content->paste(0, QString(), actions);
    content->performCommandKey(QStringLiteral("e"), 0, QString(), actions);
    EXPECT_FALSE(content->deleteRow(0, QString()));
    EXPECT_TRUE(copied.isEmpty() && pasted.isEmpty() && edited.empty());
    const auto footer = content->footerActions(0, QString());
    EXPECT_EQ(footer.primary, QStringLiteral("Copy"));
    ASSERT_EQ(footer.secondary.size(), 2u);
    EXPECT_EQ(footer.secondary[0].title, QStringLiteral("Paste"));
    EXPECT_EQ(footer.secondary[1].title, QStringLiteral("Delete"));
}

TEST_F(ClipboardTabTest, QueriesMatchTextNamesApplicationsAndDomains)
{
    module->apply(context());
    front = ClipboardSourceApp{QStringLiteral("org.example.Notes"), QStringLiteral("Quick Notes Editor")};
    copyText(QStringLiteral("first line"));
    front.reset();
    scheduler.advance(1s); // two polls without a front application
    PasteboardItem fromPage = PasteboardItem::text(QStringLiteral("quoted words"));
    fromPage.setData(QStringLiteral("chromium/x-source-url"), "https://docs.example.org/a");
    copy(fromPage);
    const QString file = dir.filePath(QStringLiteral("Report.final.png"));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(png(4, 4, Qt::red));
    }
    PasteboardItem files;
    files.setData(QStringLiteral("text/uri-list"), QUrl::fromLocalFile(file).toEncoded());
    copy(files);
    PasteboardItem data;
    data.setData(QStringLiteral("image/png"), png(8, 6, Qt::blue));
    copy(data);

    struct Case {
        const char* query;
        QStringList expected;
    };
    const Case cases[] = {
        {"", {"Image", "Report.final", "quoted words", "first line"}},
        {"  \n ", {"Image", "Report.final", "quoted words", "first line"}},
        {"report.final", {"Report.final"}},
        {"notes", {"first line"}},
        {"otes", {}},
        {"example", {"quoted words"}},
        {"org", {}},
        {"image", {"Image", "Report.final"}},
        {"public.pn", {"Image", "Report.final"}},
        {"LINE", {"first line"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shown(QString::fromUtf8(c.query)), c.expected) << c.query;
}

TEST_F(ClipboardTabTest, FiltersAndHiddenEntries)
{
    module->apply(context());
    copyText(QStringLiteral("https://example.org/page"));
    copyText(QStringLiteral("see https://example.org/page"));
    PasteboardItem data;
    data.setData(QStringLiteral("image/png"), png(2, 2, Qt::green));
    copy(data);
    struct Case {
        std::optional<ClipboardTabFilter> filter;
        QStringList expected;
    };
    const Case cases[] = {
        {ClipboardTabFilter::text, {"see https://example.org/page"}},
        {ClipboardTabFilter::links, {"https://example.org/page"}},
        {ClipboardTabFilter::images, {"Image"}},
        {ClipboardTabFilter::today, {"Image", "see https://example.org/page", "https://example.org/page"}},
        {ClipboardTabFilter::thisWeek, {"Image", "see https://example.org/page", "https://example.org/page"}},
        {ClipboardTabFilter::other, {}},
    };
    for (const Case& c : cases) {
        filter = c.filter;
        EXPECT_EQ(shown(QString()), c.expected) << int(*c.filter);
    }
    filter.reset();
    scheduler.advance(std::chrono::hours(24 * 8));
    filter = ClipboardTabFilter::today;
    EXPECT_TRUE(shown(QString()).isEmpty());
    filter = ClipboardTabFilter::thisWeek;
    EXPECT_TRUE(shown(QString()).isEmpty());
    filter.reset();

    // A hidden screen capture never shows.
    const QString shot = dir.filePath(QStringLiteral("Screenshot.png"));
    {
        QFile out(shot);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(png(3, 3, Qt::yellow));
    }
    service->addScreenshot({QUuid::createUuid(), QUrl::fromLocalFile(shot), scheduler.now(), {}, {}, {}}, false);
    EXPECT_EQ(shown(QStringLiteral("screenshot")), QStringList{QStringLiteral("Screenshot")});
    content->deleteRow(0, QStringLiteral("screenshot"));
    EXPECT_TRUE(shown(QStringLiteral("screenshot")).isEmpty());
    EXPECT_EQ(service->entries().front().isHiddenFromClipboardTab, true);
}

TEST_F(ClipboardTabTest, ShowsAtMostFiftyRows)
{
    module->apply(context());
    const QString shot = dir.filePath(QStringLiteral("Shot.png"));
    for (int i = 0; i < 12; ++i) {
        const QString path = dir.filePath(QStringLiteral("Shot%1.png").arg(i));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(png(1, 1, QColor(i, 0, 0)));
        out.close();
        service->addScreenshot({QUuid::createUuid(), QUrl::fromLocalFile(path), scheduler.now(), {}, {}, {}}, false);
    }
    for (int i = 0; i < 50; ++i)
        copyText(QStringLiteral("item %1").arg(i));
    ASSERT_EQ(service->entries().size(), 62u);
    EXPECT_EQ(content->rowCount(QString()), 50);
}

TEST_F(ClipboardTabTest, RowActionsAndFooter)
{
    module->apply(context());
    copyText(QStringLiteral("text"));
    PasteboardItem data;
    data.setData(QStringLiteral("image/png"), png(2, 2, Qt::green));
    copy(data);
    // Row 0 is the image, row 1 the text.
    content->activate(1, QString(), actions);
    content->activateWithCommand(1, QString(), actions);
    content->copy(1, QString(), actions);
    content->paste(1, QString(), actions);
    EXPECT_EQ(copied, (QStringList{"text", "text", "text"}));
    EXPECT_EQ(pasted, QStringList{"text"});
    EXPECT_TRUE(content->canPaste(5, QString()));

    content->commandClick(1, QString(), actions); // the editor refuses a text: copied instead
    EXPECT_EQ(copied.size(), 4);
    editorAccepts = true;
    content->commandClick(0, QString(), actions);
    EXPECT_EQ(copied.size(), 4);
    content->performCommandKey(QStringLiteral("x"), 0, QString(), actions);
    content->performCommandKey(QStringLiteral("e"), 0, QString(), actions);
    EXPECT_EQ(edited.size(), 3u);

    const auto titles = [&](int row) {
        QStringList all;
        for (const auto& action : content->footerActions(row, QString()).secondary)
            all.push_back(action.title);
        return all;
    };
    EXPECT_EQ(titles(0), (QStringList{"Paste", "Delete"}));
    screenGrabsOn = true;
    EXPECT_EQ(titles(0), (QStringList{"Paste", "Edit", "Delete"}));
    EXPECT_EQ(titles(1), (QStringList{"Paste", "Delete"}));

    EXPECT_TRUE(content->deleteRow(1, QString()));
    EXPECT_EQ(service->entries().size(), 1u);
}

TEST_F(ClipboardTabTest, PresentationPieces)
{
    QString longText;
    for (int i = 0; i < 200; ++i)
        longText += QStringLiteral("word\n\t ");
    const QString collapsed = vl::clipboard::collapsedPreviewText(longText);
    EXPECT_LE(collapsed.size(), 500);
    EXPECT_FALSE(collapsed.contains(QLatin1Char('\n')));
    EXPECT_FALSE(collapsed.contains(QStringLiteral("  ")));
    EXPECT_EQ(vl::clipboard::collapsedPreviewText(QStringLiteral(" \n \t")), QString());

    ClipboardEntry image;
    image.kind = ClipboardEntry::Kind::image;
    EXPECT_EQ(vl::clipboard::clipboardEntryTitle(image, QStringLiteral("1440 × 900")), QStringLiteral("1440 × 900"));
    EXPECT_EQ(vl::clipboard::clipboardEntryTitle(image, std::nullopt), QStringLiteral("Image"));
    image.sourcePath = QStringLiteral("/x/Invoice.pdf.png");
    EXPECT_EQ(vl::clipboard::clipboardEntryTitle(image, QStringLiteral("1 × 1")), QStringLiteral("Invoice.pdf"));
    EXPECT_EQ(vl::clipboard::clipboardEntryKindLabel(image), QStringLiteral("Copied image"));
    image.isScreenCapture = true;
    EXPECT_EQ(vl::clipboard::clipboardEntryKindLabel(image), QStringLiteral("Screenshot"));

    const QDateTime at(QDate(2026, 2, 3), QTime(14, 5), Qt::LocalTime);
    EXPECT_EQ(vl::clipboard::formatCopiedAt(at, false), QStringLiteral("02/03/2026 @ 02:05 PM"));
    EXPECT_EQ(vl::clipboard::formatCopiedAt(at, true), QStringLiteral("02/03/2026 @ 14:05"));
}

// Renders the view in the light and the dark palette, as the panel's views recolour with it.
void saveLightAndDark(QWidget& view, const QString& name)
{
    const QPalette original = view.palette();
    for (const bool dark : {false, true}) {
        QPalette palette = original;
        palette.setColor(QPalette::Window, dark ? QColor(19, 19, 19) : QColor(237, 237, 237));
        palette.setColor(QPalette::WindowText, dark ? Qt::white : Qt::black);
        palette.setColor(QPalette::Text, dark ? Qt::white : Qt::black);
        view.setPalette(palette);
        view.setAutoFillBackground(true);
        QCoreApplication::processEvents();
        view.grab().save(vl::test::screenshotPath(QStringLiteral("%1_%2").arg(name, dark ? "dark" : "light")));
    }
    view.setPalette(original);
}

TEST_F(ClipboardTabTest, ResultsViewRowsMenusClearAndScreenshots)
{
    module->apply(context());
    vl::app::QuickSearchContentContext context;
    context.actions = actions;
    std::vector<bool> presented;
    context.confirmationPresentationChanged = [&](bool up) { presented.push_back(up); };
    std::vector<std::optional<int>> clickedRows;
    context.clickRow = [&](const vl::core::QuickSearchClick&, const vl::app::QuickSearchRowFinder& finder) {
        clickedRows.push_back(finder(QString()));
    };

    std::unique_ptr<QWidget> empty(content->resultsView(context));
    empty->resize(760, 420);
    auto* emptyState = empty->findChild<vl::quicksearch::QuickSearchEmptyState*>(QStringLiteral("clipboardEmptyState"));
    ASSERT_NE(emptyState, nullptr);
    EXPECT_EQ(emptyState->title(), QStringLiteral("No clipboard items yet"));
    EXPECT_EQ(emptyState->systemImage(), QStringLiteral("clipboard"));
    EXPECT_EQ(empty->findChild<vl::app::ClearAllButton*>(), nullptr);
    EXPECT_EQ(empty->findChild<vl::quicksearch::QuickSearchListHeader*>(), nullptr);
    saveLightAndDark(*empty, QStringLiteral("clipboard_tab_empty"));

    front = ClipboardSourceApp{QStringLiteral("org.example.Editor"), QStringLiteral("Text Editor")};
    copyText(QStringLiteral("Meeting notes:\n  - budget\n  - hiring plan for the next quarter"));
    PasteboardItem fromPage = PasteboardItem::text(QStringLiteral("The quick brown fox jumps over the lazy dog"));
    fromPage.setData(QStringLiteral("chromium/x-source-url"), "https://www.example.org/article");
    copy(fromPage);
    PasteboardItem data;
    data.setData(QStringLiteral("image/png"), png(1440, 900, QColor(40, 120, 200)));
    copy(data);
    context.selection = 1;
    std::unique_ptr<QWidget> widget(content->resultsView(context));
    auto* view = qobject_cast<ClipboardResultsView*>(widget.get());
    ASSERT_NE(view, nullptr);
    view->resize(760, 420);
    view->show();
    ASSERT_NE(view->list(), nullptr);
    EXPECT_EQ(view->list()->rowCount(), 3);
    EXPECT_EQ(view->list()->selection(), 1);
    ASSERT_NE(view->findChild<vl::quicksearch::QuickSearchListHeader*>(), nullptr);
    // Before it is read, an image copied as data is called "Image".
    EXPECT_EQ(view->rowTitle(0), QStringLiteral("Image"));
    QSignalSpy sized(view, &ClipboardResultsView::pixelSizeRead);
    QSignalSpy thumbnails(view, &ClipboardResultsView::thumbnailLoaded);
    view->grab(); // painting the rows asks for what they need
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->pixelSize(0).has_value(); }, 10000));
    EXPECT_EQ(view->rowTitle(0), QStringLiteral("1440 × 900"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->thumbnail(0).has_value(); }, 10000));
    EXPECT_LE(std::max(view->thumbnail(0)->width(), view->thumbnail(0)->height()), 160);
    EXPECT_EQ(sized.count(), 1);
    EXPECT_EQ(thumbnails.count(), 1);
    EXPECT_EQ(view->thumbnail(1), std::nullopt) << "a text has no thumbnail";
    // A second paint reads nothing again.
    view->grab();
    QCoreApplication::processEvents();
    EXPECT_EQ(thumbnails.count(), 1);
    EXPECT_EQ(view->rowTitle(2), QStringLiteral("Meeting notes: - budget - hiring plan for the next quarter"));

    // The tooltips of the page domain and the source application.
    const QRect pageRow = view->list()->rowRect(1);
    const auto pageLayout = vl::clipboard::ClipboardRowLayout::of(pageRow, view->entries()[1], std::nullopt);
    EXPECT_EQ(view->toolTipAt(pageRow, 1, pageLayout.domain.center()),
              QStringLiteral("Copied from a page on www.example.org"));
    EXPECT_EQ(view->toolTipAt(pageRow, 1, pageLayout.app.center()), QStringLiteral("Copied from Text Editor"));
    EXPECT_EQ(view->toolTipAt(pageRow, 1, pageLayout.title.center()), QString());
    saveLightAndDark(*view, QStringLiteral("clipboard_tab_items"));

    // A click reports the clicked entry's row.
    QTest::mouseClick(view->list()->viewport(), Qt::LeftButton, {}, view->list()->rowRect(2).center());
    ASSERT_EQ(clickedRows.size(), 1u);
    EXPECT_EQ(clickedRows.front(), 2);

    // The selection follows in place, without a new view.
    view->setSelection(2);
    EXPECT_EQ(view->list()->selection(), 2);

    std::unique_ptr<QMenu> textMenu(view->makeRowMenu(view->entries()[2], nullptr));
    QStringList titles;
    for (QAction* action : textMenu->actions())
        titles.push_back(action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(titles, (QStringList{"Copy", "Paste", "-", "Delete"}));
    screenGrabsOn = true;
    std::unique_ptr<QWidget> withEdit(content->resultsView(context));
    auto* editView = qobject_cast<ClipboardResultsView*>(withEdit.get());
    std::unique_ptr<QMenu> imageMenu(editView->makeRowMenu(editView->entries()[0], nullptr));
    titles.clear();
    for (QAction* action : imageMenu->actions())
        titles.push_back(action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(titles, (QStringList{"Copy", "Paste", "Edit", "-", "Delete"}));
    imageMenu->actions().last()->trigger();
    EXPECT_EQ(service->entries().size(), 2u);
    // The shown views follow the history at once and tell the panel their rows changed.
    EXPECT_EQ(view->list()->rowCount(), 2);

    // Clear All asks first; Cancel keeps everything.
    view->clearButton()->click();
    ASSERT_NE(view->clearButton()->confirmation(), nullptr);
    QMessageBox* alert = view->clearButton()->confirmation();
    EXPECT_EQ(alert->text(), QStringLiteral("Clear clipboard history?"));
    for (QAbstractButton* button : alert->buttons()) {
        if (button->text() == QLatin1String("Cancel"))
            button->click();
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(presented, (std::vector<bool>{true, false}));
    EXPECT_EQ(service->entries().size(), 2u);

    // Deleting the last entries turns the list into the empty state.
    QSignalSpy rowsChanged(view, &vl::quicksearch::QuickSearchResultsPane::rowsChanged);
    service->clear();
    EXPECT_EQ(rowsChanged.count(), 1);
    EXPECT_EQ(view->list(), nullptr);
    EXPECT_EQ(view->clearButton(), nullptr);
}

TEST_F(ClipboardTabTest, RowLayoutCutsDomainsAtTheStartAndNamesAtTheEnd)
{
    const QRect row(0, 0, 760, vl::quicksearch::QuickSearchRowPainter::rowHeight);
    ClipboardEntry entry;
    entry.text = QStringLiteral("hello");
    // Neither: only the empty 24-point place at the trailing end.
    auto bare = vl::clipboard::ClipboardRowLayout::of(row, entry, std::nullopt);
    EXPECT_TRUE(bare.domain.isEmpty());
    EXPECT_TRUE(bare.app.isEmpty());
    EXPECT_EQ(bare.icon.size(), QSize(24, 24));
    EXPECT_EQ(bare.icon.right(), row.right() - vl::quicksearch::QuickSearchRowPainter::horizontalPadding);

    entry.sourceDomain = QStringLiteral("a-very-long-subdomain-name.of-a-very-long-domain-name.example.org");
    entry.sourceApp = ClipboardSourceApp{std::nullopt, QStringLiteral("An Application With A Very Long Name Indeed")};
    const auto both = vl::clipboard::ClipboardRowLayout::of(row, entry, std::nullopt);
    EXPECT_LE(both.icon.right() - both.globe.left() + 1, 360) << "the trailing stack is at most 360 wide";
    EXPECT_LT(both.globe.right(), both.domain.left());
    EXPECT_LT(both.domain.right(), both.app.left()) << "the domain first, then the application";
    EXPECT_TRUE(both.domainText.startsWith(QStringLiteral("…"))) << both.domainText.toStdString();
    EXPECT_TRUE(both.domainText.endsWith(QStringLiteral("example.org")));
    EXPECT_TRUE(both.appText.startsWith(QStringLiteral("An Application"))) << both.appText.toStdString();
    EXPECT_TRUE(both.appText.endsWith(QStringLiteral("…")));
    EXPECT_GT(both.title.width(), 100) << "the title keeps room of its own";
    EXPECT_LT(both.title.right(), both.globe.left());
}

TEST_F(ClipboardTabTest, AListOfHundredsOfEntriesReadsOnlyWhatItsShownRowsNeed)
{
    std::vector<ClipboardEntry> entries;
    for (int i = 0; i < 400; ++i) {
        ClipboardEntry entry;
        entry.id = QUuid::createUuid();
        entry.kind = ClipboardEntry::Kind::image;
        entry.mediaPath = dir.filePath(QStringLiteral("missing-%1.png").arg(i));
        entry.capturedAt = scheduler.now();
        entries.push_back(entry);
    }
    ClipboardResultsView::Config config;
    config.entries = entries;
    ClipboardResultsView view(std::move(config));
    view.resize(760, 420);
    view.show();
    view.grab();
    EXPECT_EQ(view.list()->rowCount(), 400);
    // Only the rows on screen asked for their thumbnails; the others wait until scrolled to.
    const int shown = 420 / vl::quicksearch::QuickSearchRowPainter::rowHeight + 1;
    EXPECT_GT(view.requestedDecorations(), 0);
    EXPECT_LE(view.requestedDecorations(), shown);
    // A missing media file leaves the "photo" symbol: no thumbnail once read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.decorationsPending() == 0; }, 10000));
    EXPECT_EQ(view.thumbnail(0), std::nullopt);
    EXPECT_EQ(view.rowTitle(0), QStringLiteral("Image"));
    view.list()->scrollToBottom();
    view.grab();
    EXPECT_GT(view.requestedDecorations(), shown);
    EXPECT_LE(view.requestedDecorations(), 2 * shown);
}

TEST_F(ClipboardTabTest, ClearingALaterBuildsFileSaysItReplacesIt)
{
    const QString path = dir.filePath(QStringLiteral("later/clipboard-history.json"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"version":2,"contents":[{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","text":"from later","capturedAt":1}]})");
    }
    ClipboardHistoryService::Environment environment;
    environment.pasteboard = &pasteboard;
    environment.scheduler = &scheduler;
    environment.storagePath = path;
    environment.mediaFolder = dir.filePath(QStringLiteral("later/media"));
    ClipboardHistoryService later(std::move(environment));
    ASSERT_FALSE(later.isWritable());
    ASSERT_TRUE(later.holdsALaterBuildsFile());
    ClipboardTabContent::Environment tabEnvironment;
    tabEnvironment.clipboard = &later;
    tabEnvironment.tab = vl::clipboard::clipboardHistoryDescriptor().paletteTab->tab;
    ClipboardTabContent tab(tabEnvironment);
    EXPECT_EQ(tab.rowCount(QString()), 1);
    std::unique_ptr<QWidget> widget(tab.resultsView({}));
    auto* view = qobject_cast<ClipboardResultsView*>(widget.get());
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->config().clearMessage.contains(QStringLiteral("replaces")));
    view->config().clear();
    EXPECT_TRUE(later.isWritable());
    EXPECT_TRUE(later.entries().empty());
}

TEST_F(ClipboardTabTest, TheSettingsPageIsTheStandardOneWithTheHistoryNote)
{
    const vl::app::CapabilityPresentation presentation = module->presentation();
    EXPECT_FALSE(presentation.hasSettingsPage());
    ASSERT_EQ(presentation.settingsNotes.size(), 1u);
    EXPECT_EQ(presentation.settingsNotes[0].groupTitle, QStringLiteral("History"));
    EXPECT_EQ(presentation.settingsNotes[0].text,
              QStringLiteral("Keeps the 50 most recent copied text and image items on this computer, plus every "
                             "screenshot it lists. Images up to 50 MB each are stored separately, so a full history "
                             "can use several gigabytes. Copied secrets remain until you delete them or newer copies "
                             "replace them."));
}
