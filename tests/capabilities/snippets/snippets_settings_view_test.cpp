// The Snippets settings page over a store in memory (and over an unreadable file): what the list
// area, the count and the buttons show, sorting, deleting, marking, importing, the rows that say
// what keyword expansion lacks, and how it looks in both appearances.
#include "capabilities/snippets/editor/snippet_editor_sheet.h"
#include "capabilities/snippets/expansion/keyword_expansion_controller.h"
#include "capabilities/snippets/settings/snippets_settings_view.h"
#include "capabilities/snippets/snippets_module.h"
#include "capabilities/snippets/store/snippet_store.h"
#include "platform/user_defaults.h"
#include "common/test_support.h"
#include "zip_builder.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

using namespace vl::snippets;
using vl::core::MacPermission;
using vl::snippets::testing::buildZip;

namespace {

class SnippetsSettingsViewTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    vl::platform::UserDefaults defaults{folder.filePath(QStringLiteral("defaults.json"))};
    SnippetsSettings settings{defaults};
    std::shared_ptr<InMemorySnippetSecretStore> secrets = std::make_shared<InMemorySnippetSecretStore>();
    std::unique_ptr<SnippetStore> store = makeStore(false);
    std::unique_ptr<KeywordExpansionController> expansion;
    bool snippetsOn = true;
    std::vector<MacPermission> missing;
    QStringList asked;
    bool agrees = true;
    std::optional<QString> chosen;
    QStringList informed;
    std::unique_ptr<SnippetsSettingsView> view;

    std::unique_ptr<SnippetStore> makeStore(bool withFile)
    {
        SnippetStore::Environment environment;
        environment.secrets = secrets;
        if (withFile) {
            vl::foundation::JSONFileStoreConfiguration configuration;
            configuration.path = folder.filePath(QStringLiteral("snippets.json"));
            configuration.name = QStringLiteral("snippets");
            configuration.copiesFolder = folder.filePath(QStringLiteral("copies"));
            configuration.recovery = vl::foundation::JSONFileRecovery::keepACopy;
            environment.file = std::make_unique<SnippetsFile>(configuration);
        }
        return std::make_unique<SnippetStore>(std::move(environment));
    }

    SnippetsSettingsView& makeView()
    {
        KeywordExpansionController::Environment controller;
        controller.store = store.get();
        expansion = std::make_unique<KeywordExpansionController>(std::move(controller));
        SnippetsSettingsView::Environment environment;
        environment.store = store.get();
        environment.settings = &settings;
        environment.expansion = expansion.get();
        environment.isSnippetsOn = [this] { return snippetsOn; };
        environment.missingPermissions = [this] { return settings.expandsKeywords() ? missing : std::vector<MacPermission>(); };
        environment.confirm = [this](const QString& title, const QString& message, const QString& confirmTitle) {
            asked << title << message << confirmTitle;
            return agrees;
        };
        environment.chooseExport = [this] { return chosen; };
        environment.inform = [this](const QString& title, const QString& message) { informed << title << message; };
        view = std::make_unique<SnippetsSettingsView>(std::move(environment));
        view->resize(640, 900);
        view->show();
        return *view;
    }

    Snippet add(const QString& name, const QString& keyword, const QString& text = QStringLiteral("text"),
                bool sensitive = false)
    {
        return store->create({name, keyword, text, sensitive});
    }

    template <class T = QWidget>
    T* child(const char* identifier) const
    {
        return view->findChild<T*>(QString::fromLatin1(identifier));
    }
    QStringList shownNames() const
    {
        QStringList names;
        for (const Snippet& snippet : view->shownRows())
            names << snippet.name;
        return names;
    }
};

TEST_F(SnippetsSettingsViewTest, AnEmptyLibraryAndASearchThatFindsNothing)
{
    makeView();
    EXPECT_TRUE(child("snippets.empty")->isVisible());
    EXPECT_FALSE(child("snippets.list")->isVisible());
    EXPECT_EQ(child<QLabel>("snippets.count")->text(), QStringLiteral("0 snippets"));
    EXPECT_TRUE(child("snippets.add")->isEnabled());
    EXPECT_TRUE(child("snippets.importAlfred")->isEnabled());
    EXPECT_FALSE(child("snippets.remove")->isEnabled());
    EXPECT_FALSE(child("snippets.edit")->isEnabled());
    EXPECT_FALSE(child("snippets.error")->isVisible());

    add(QStringLiteral("Ship"), QStringLiteral(";ship"));
    EXPECT_EQ(child<QLabel>("snippets.count")->text(), QStringLiteral("1 snippet"));
    add(QStringLiteral("Thanks"), QString());
    view->setQuery(QStringLiteral("zzz"));
    EXPECT_EQ(child<QLabel>("snippets.listNote")->text(), QStringLiteral("No matching snippets"));
    EXPECT_TRUE(child("snippets.listNote")->isVisible());
    EXPECT_EQ(child<QLabel>("snippets.count")->text(), QStringLiteral("2 snippets"));
}

TEST_F(SnippetsSettingsViewTest, SelectionCountsEnablingAndTheTableHeight)
{
    const Snippet a = add(QStringLiteral("Alpha"), QStringLiteral(";a"));
    const Snippet b = add(QStringLiteral("Beta"), QStringLiteral(";b"));
    makeView();
    view->setSelection({a.id, b.id});
    EXPECT_EQ(child<QLabel>("snippets.count")->text(), QStringLiteral("2 selected"));
    EXPECT_FALSE(child("snippets.edit")->isEnabled());
    EXPECT_TRUE(child("snippets.remove")->isEnabled());
    EXPECT_EQ(child<QTreeWidget>("snippets.list")->selectedItems().size(), 2);
    // One selected row that the search hides: nothing to edit or delete, but it stays selected.
    view->setSelection({a.id});
    view->setQuery(QStringLiteral("Beta"));
    EXPECT_FALSE(child("snippets.edit")->isEnabled());
    EXPECT_FALSE(child("snippets.remove")->isEnabled());
    EXPECT_EQ(view->selection(), std::set<QUuid>{a.id});
    view->setQuery(QString());
    EXPECT_TRUE(child("snippets.edit")->isEnabled());

    for (const auto& [count, height] : std::vector<std::pair<int, int>>{{2, 158}, {7, 251}, {30, 406}}) {
        while (int(store->snippets().size()) < count)
            add(QStringLiteral("Item %1").arg(store->snippets().size()), QString());
        while (int(store->snippets().size()) > count)
            store->remove({store->snippets().back().id});
        EXPECT_EQ(child("snippets.list")->height(), height) << count;
    }
}

TEST_F(SnippetsSettingsViewTest, SortingByEachColumn)
{
    add(QStringLiteral("Item 10"), QStringLiteral(";b"));
    add(QStringLiteral("item 2"), QString());
    add(QStringLiteral("Item 3"), QStringLiteral(";a"));
    add(QStringLiteral("Ärger"), QString());
    makeView();
    EXPECT_EQ(shownNames(), (QStringList{"Ärger", "item 2", "Item 3", "Item 10"})) << "name order when unsorted";
    using Column = SnippetTableSort::Column;
    view->setSortOrder({{Column::keyword, false}});
    EXPECT_EQ(shownNames(), (QStringList{"Item 3", "Item 10", "Ärger", "item 2"}));
    view->setSortOrder({{Column::keyword, true}});
    EXPECT_EQ(shownNames(), (QStringList{"Item 10", "Item 3", "Ärger", "item 2"}))
        << "without a keyword: last, in ascending name order, either way";
    view->setSortOrder({{Column::name, true}});
    EXPECT_EQ(shownNames(), (QStringList{"Item 10", "Item 3", "item 2", "Ärger"}));
}

TEST_F(SnippetsSettingsViewTest, DeletingMarkingAndTheContextMenu)
{
    const Snippet groceries = add(QStringLiteral("Groceries"), QString());
    const Snippet pin = add(QStringLiteral("Pin"), QStringLiteral(";pin"), QStringLiteral("4321"), true);
    const Snippet ship = add(QStringLiteral("Ship"), QStringLiteral(";ship"));
    const Snippet tea = add(QStringLiteral("Tea"), QString());
    makeView();
    EXPECT_EQ(view->contextMenuItems({groceries.id, pin.id}),
              (QStringList{"Mark as Sensitive", "Mark as Not Sensitive", QString(), "Delete\u2026"}));
    EXPECT_EQ(view->contextMenuItems({ship.id}), (QStringList{"Edit\u2026", "Mark as Sensitive", QString(), "Delete\u2026"}));

    agrees = false;
    view->setSelection({groceries.id});
    view->deleteSelected();
    EXPECT_EQ(asked, (QStringList{"Delete this snippet?", "\u201CGroceries\u201D will be removed from this computer.", "Delete"}));
    EXPECT_EQ(store->snippets().size(), 4u);
    agrees = true;
    asked.clear();
    view->setSelection({groceries.id, ship.id, tea.id});
    view->deleteSelected();
    EXPECT_EQ(asked.mid(0, 2), (QStringList{"Delete 3 snippets?", "They\u2019ll be removed from this computer."}));
    EXPECT_EQ(store->snippets().size(), 1u);
    EXPECT_TRUE(view->selection().empty());
    // The Delete key on the table asks too.
    asked.clear();
    agrees = false;
    view->setSelection({pin.id});
    QTest::keyClick(child("snippets.list"), Qt::Key_Delete);
    EXPECT_EQ(asked.value(1), QStringLiteral("\u201CPin\u201D will be removed from this computer."));
    agrees = true;

    view->markSensitive(false, {pin.id});
    EXPECT_FALSE(store->snippet(pin.id)->isSensitive);
    EXPECT_EQ(store->snippet(pin.id)->text, QStringLiteral("4321"));
    secrets->failsNextWrite = true;
    view->markSensitive(true, {pin.id});
    EXPECT_EQ(view->errorMessage(), QStringLiteral("The keyring didn\u2019t allow it. Nothing was changed."));
    EXPECT_TRUE(child("snippets.error")->isVisible());
}

TEST_F(SnippetsSettingsViewTest, ExpansionRowsSayWhatIsMissing)
{
    makeView();
    const auto rows = [this] {
        QStringList names;
        for (const QWidget* widget : child("snippets.expansion")->parentWidget()->findChildren<QWidget*>())
            if (!widget->accessibleName().isEmpty() && widget->isVisibleTo(view.get()))
                names << widget->accessibleName();
        return names;
    };
    missing = {MacPermission::inputMonitoring, MacPermission::accessibility};
    view->refresh();
    EXPECT_FALSE(rows().join('|').contains(QStringLiteral("Expanding needs"))) << "expansion is off";
    view->setExpandsKeywords(true);
    EXPECT_TRUE(defaults.boolValue(SnippetsSettings::expandsKeywordsKey()));
    const QString names = rows().join('|');
    const auto input = names.indexOf(QStringLiteral("Expanding needs Key and Pointer Reading"));
    const auto access = names.indexOf(QStringLiteral("Expanding needs Accessibility"));
    EXPECT_GE(input, 0);
    EXPECT_GT(access, input) << "input monitoring first";
    EXPECT_TRUE(names.contains(QStringLiteral("Allow Key and Pointer Reading so keywords expand")));
    EXPECT_EQ(view->findChildren<QPushButton*>(QStringLiteral("snippets.allow")).size(), 1) << "no button for Accessibility";

    missing.clear();
    view->refresh();
    EXPECT_NE(child("snippets.restart"), nullptr) << "on, allowed, and still not listening";
    // The setting takes effect at a restart of Vellumet; no system is said to grant it.
    QStringList shown;
    for (const QLabel* label : view->findChildren<QLabel*>())
        if (label->isVisibleTo(view.get()))
            shown << label->text();
    EXPECT_TRUE(shown.contains(QStringLiteral("Vellumet can’t hear typing yet. Key and Pointer Reading applies after Vellumet restarts.")))
        << shown.join('|').toStdString();
    snippetsOn = false;
    view->refresh();
    EXPECT_EQ(child("snippets.restart"), nullptr);
}

TEST_F(SnippetsSettingsViewTest, ImportingAndTheEditor)
{
    makeView();
    chosen = std::nullopt;
    view->importFromAlfred();
    EXPECT_TRUE(informed.isEmpty()) << "cancelling says nothing";
    chosen = QString();
    view->importFromAlfred();
    EXPECT_EQ(informed, (QStringList{"Couldn\u2019t import snippets", "Vellumet couldn\u2019t read this file."}));

    view->newSnippet();
    ASSERT_NE(view->editorSheet(), nullptr);
    EXPECT_TRUE(view->editorSheet()->request().isNew());
    view->editorSheet()->cancel();
}

// An export is read on a worker thread: the window goes on while it is unpacked, and the library
// and the message change only once the reading is done.
TEST_F(SnippetsSettingsViewTest, AnImportIsReadOffTheWindowsThread)
{
    makeView();
    const QString path = folder.filePath(QStringLiteral("export.alfredsnippets"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(buildZip({{"a.json", R"({"alfredsnippet":{"snippet":"Shipped","uid":"u1","name":"Ship","keyword":"ship"}})",
                          true}}));
    file.close();
    chosen = path;
    const std::size_t before = store->snippets().size();
    view->importFromAlfred();
    EXPECT_TRUE(informed.isEmpty()) << "nothing is said before the export is read";
    EXPECT_EQ(store->snippets().size(), before);
    view->importFromAlfred(); // a second click while the first runs is not a second import
    ASSERT_TRUE(vl::test::waitUntil([&] { return !informed.isEmpty(); }));
    EXPECT_EQ(informed, (QStringList{QStringLiteral("Imported 1 snippet"),
                                     QStringLiteral("To hide a snippet\u2019s text, edit it and turn on Sensitive.")}));
    EXPECT_EQ(store->snippets().size(), before + 1);
}

TEST_F(SnippetsSettingsViewTest, AnUnreadableLibraryOffersAWayOut)
{
    QDir().mkpath(folder.filePath(QStringLiteral("snippets.json")));
    store = makeStore(true);
    ASSERT_EQ(store->libraryState(), SnippetLibraryState::readOnly());
    makeView();
    EXPECT_TRUE(child("snippets.reload")->isVisible());
    EXPECT_TRUE(child("snippets.startOver")->isVisible());
    EXPECT_FALSE(child("snippets.count")->isVisible());
    EXPECT_EQ(child<QLabel>("snippets.listNote")->text(), QStringLiteral("Your snippets show here once Vellumet can read them."));
    for (const char* button : {"snippets.add", "snippets.remove", "snippets.importAlfred", "snippets.edit"})
        EXPECT_FALSE(child(button)->isEnabled()) << button;
    view->grab().save(vl::test::screenshotPath(QStringLiteral("snippets_settings_read_only")));

    static_cast<QPushButton*>(child("snippets.startOver"))->click();
    EXPECT_EQ(asked.value(0), QStringLiteral("Start a new snippet library?"));
    EXPECT_EQ(store->libraryState().kind, SnippetLibraryState::Kind::recovered);
    EXPECT_TRUE(child("snippets.recovered")->isVisible());
    EXPECT_FALSE(child("snippets.reload")->isVisible());
}

TEST_F(SnippetsSettingsViewTest, LooksRightInBothAppearances)
{
    add(QStringLiteral("Support reply"), QStringLiteral(";thanks"), QStringLiteral("Thanks for writing in!\nWe\u2019ll be in touch."));
    add(QStringLiteral("Bank PIN"), QStringLiteral(";pin"), QStringLiteral("4321"), true);
    add(QStringLiteral("Address"), QString(), QStringLiteral("1 Long Road, Springfield"));
    settings.setExpandsKeywords(true);
    missing = {MacPermission::inputMonitoring};
    for (const bool dark : {false, true}) {
        QPalette palette = QApplication::palette();
        palette.setColor(QPalette::Window, dark ? QColor(15, 15, 15) : QColor(245, 245, 245));
        palette.setColor(QPalette::WindowText, dark ? Qt::white : Qt::black);
        palette.setColor(QPalette::Base, dark ? QColor(23, 23, 23) : Qt::white);
        palette.setColor(QPalette::Text, dark ? Qt::white : Qt::black);
        QApplication::setPalette(palette);
        makeView();
        const QImage image = view->grab().toImage();
        EXPECT_FALSE(image.isNull());
        image.save(vl::test::screenshotPath(dark ? QStringLiteral("snippets_settings_dark") : QStringLiteral("snippets_settings_light")));
    }
    QApplication::setPalette(QPalette());
}

} // namespace
