// The snippet editor sheet over a store in memory: loading, the masked text of a sensitive
// snippet and when it is read, saving and what it keeps, the problems it shows, deleting and
// cancelling, and how it looks in both appearances (offscreen, saved as pictures).
#include "capabilities/snippets/editor/snippet_editor_sheet.h"
#include "capabilities/snippets/editor/snippet_sheet_style.h"
#include "capabilities/snippets/store/snippet_store.h"
#include "common/test_support.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

using namespace vl::snippets;

namespace {

QPalette appearance(bool dark)
{
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Window, dark ? QColor(30, 30, 30) : QColor(236, 236, 236));
    palette.setColor(QPalette::WindowText, dark ? Qt::white : Qt::black);
    palette.setColor(QPalette::Base, dark ? QColor(40, 40, 40) : Qt::white);
    palette.setColor(QPalette::Text, dark ? Qt::white : Qt::black);
    palette.setColor(QPalette::ButtonText, dark ? Qt::white : Qt::black);
    return palette;
}

class SnippetEditorSheetTest : public ::testing::Test {
protected:
    std::shared_ptr<InMemorySnippetSecretStore> secrets = std::make_shared<InMemorySnippetSecretStore>();
    std::unique_ptr<SnippetStore> store = [this] {
        SnippetStore::Environment environment;
        environment.secrets = secrets;
        return std::make_unique<SnippetStore>(std::move(environment));
    }();

    std::unique_ptr<SnippetEditorSheet> open(const SnippetEditorRequest& request)
    {
        store->setEditorRequest(request);
        auto sheet = std::make_unique<SnippetEditorSheet>(*store, request);
        sheet->show();
        return sheet;
    }

    template <class T>
    static T* child(QWidget& sheet, const char* identifier)
    {
        return sheet.findChild<T*>(QString::fromLatin1(identifier));
    }
};

TEST_F(SnippetEditorSheetTest, ASensitiveSnippetOpensMaskedAndIsReadOnlyWhenAskedFor)
{
    const Snippet pin = store->create({QStringLiteral("Pin"), QStringLiteral(";pin"), QStringLiteral("4321"), true});
    const int readsBefore = secrets->reads;
    auto sheet = open(SnippetEditorRequest::edit(pin.id));
    EXPECT_EQ(secrets->reads, readsBefore) << "nothing read while loading";
    EXPECT_TRUE(sheet->keepsSavedText());
    EXPECT_TRUE(sheet->draft().text.isEmpty());
    auto* masked = child<QLabel>(*sheet, "snippets.editor.masked");
    ASSERT_NE(masked, nullptr);
    auto* area = qobject_cast<QStackedWidget*>(masked->parentWidget());
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->currentWidget(), masked);
    EXPECT_EQ(child<QLabel>(*sheet, "snippets.editor.masked")->text(), QStringLiteral("\u2022\u2022\u2022\u2022\u2022\u2022"));
    EXPECT_TRUE(child<QPushButton>(*sheet, "snippets.editor.save")->isEnabled()) << "a hidden saved text counts";

    // Saved without Show: the saved text stays as it was.
    sheet->setName(QStringLiteral("PIN"));
    sheet->save();
    EXPECT_EQ(secrets->texts.at(pin.id), QStringLiteral("4321"));
    EXPECT_EQ(store->snippet(pin.id)->name, QStringLiteral("PIN"));
    EXPECT_EQ(store->editorRequest(), std::nullopt) << "saving closes the sheet";
    EXPECT_EQ(secrets->reads, readsBefore);

    // Show, then save unchanged: kept; Show, edit, save: written.
    sheet = open(SnippetEditorRequest::edit(pin.id));
    sheet->toggleShown();
    EXPECT_TRUE(sheet->showsSensitiveText());
    EXPECT_EQ(sheet->draft().text, QStringLiteral("4321"));
    EXPECT_EQ(child<QPushButton>(*sheet, "snippets.editor.show")->text(), QStringLiteral("Hide"));
    sheet->save();
    EXPECT_EQ(secrets->texts.at(pin.id), QStringLiteral("4321"));
    sheet = open(SnippetEditorRequest::edit(pin.id));
    sheet->toggleShown();
    sheet->setText(QStringLiteral("9876"));
    sheet->save();
    EXPECT_EQ(secrets->texts.at(pin.id), QStringLiteral("9876"));
}

TEST_F(SnippetEditorSheetTest, AMissingSavedTextStaysMaskedAndSensitiveStaysOn)
{
    const Snippet pin = store->create({QStringLiteral("Pin"), QStringLiteral(";pin"), QStringLiteral("4321"), true});
    secrets->texts.clear();
    auto sheet = open(SnippetEditorRequest::edit(pin.id));
    const QString failure = QStringLiteral("Vellumet couldn\u2019t read this snippet\u2019s text from the keyring.");
    sheet->toggleShown();
    EXPECT_FALSE(sheet->showsSensitiveText());
    EXPECT_EQ(sheet->errorMessage(), failure);
    EXPECT_TRUE(child<QWidget>(*sheet, "snippets.editor.error")->isVisible());
    sheet->setSensitive(false);
    EXPECT_TRUE(sheet->draft().isSensitive);
    EXPECT_TRUE(child<QAbstractButton>(*sheet, "snippets.editor.sensitive")->isChecked());

    // A new snippet turned sensitive masks at once; Show brings it back without the keyring.
    auto fresh = open(SnippetEditorRequest::makeNew());
    fresh->setText(QStringLiteral("secret words"));
    fresh->setSensitive(true);
    EXPECT_FALSE(fresh->showsSensitiveText());
    const int reads = secrets->reads;
    fresh->toggleShown();
    EXPECT_TRUE(fresh->showsSensitiveText());
    EXPECT_EQ(fresh->draft().text, QStringLiteral("secret words"));
    EXPECT_EQ(secrets->reads, reads);
}

TEST_F(SnippetEditorSheetTest, ProblemsShowUnderTheKeywordAndHoldSaveBack)
{
    const Snippet ship = store->create({QStringLiteral("Ship"), QStringLiteral(";ship"), QStringLiteral("x"), false});
    struct Case {
        QString name, keyword, text, note;
        bool saves;
    };
    const QString hint = QStringLiteral("A short word to find this snippet.");
    const std::vector<Case> cases{
        {"Reply", ";re", "Thanks", hint, true},
        {"Reply", "a b", "Thanks", QStringLiteral("A keyword can\u2019t contain spaces."), false},
        {"Reply", ";SHIP", "Thanks", QStringLiteral("Another snippet already uses this keyword."), false},
        {"", ";re", "Thanks", hint, false},
        {"Reply", ";re", "", hint, false},
    };
    for (const Case& c : cases) {
        auto sheet = open(SnippetEditorRequest::makeNew());
        sheet->setName(c.name);
        sheet->setKeyword(c.keyword);
        sheet->setText(c.text);
        EXPECT_EQ(child<QLabel>(*sheet, "snippets.editor.keywordNote")->text(), c.note) << c.keyword.toStdString();
        EXPECT_EQ(child<QPushButton>(*sheet, "snippets.editor.save")->isEnabled(), c.saves) << c.keyword.toStdString();
    }
    // Its own keyword does not clash with itself.
    auto own = open(SnippetEditorRequest::edit(ship.id));
    EXPECT_EQ(own->problem(), std::nullopt);
    EXPECT_EQ(own->windowTitle(), QStringLiteral("Edit Snippet"));
}

TEST_F(SnippetEditorSheetTest, AGoneSnippetDeletingAndCancelling)
{
    const Snippet ship = store->create({QStringLiteral("Ship"), QStringLiteral(";ship"), QStringLiteral("x"), false});
    const Snippet gone = store->create({QStringLiteral("Gone"), QString(), QStringLiteral("y"), false});
    store->remove({gone.id});
    auto sheet = open(SnippetEditorRequest::edit(gone.id));
    EXPECT_EQ(sheet->errorMessage(), QStringLiteral("This snippet no longer exists."));
    sheet->setName(QStringLiteral("Gone"));
    sheet->setText(QStringLiteral("y"));
    sheet->save();
    EXPECT_EQ(sheet->errorMessage(), QStringLiteral("This snippet no longer exists."));
    EXPECT_TRUE(store->editorRequest().has_value()) << "a failure keeps the sheet open";

    // Delete asks with the trimmed name; declining keeps the snippet.
    auto editing = open(SnippetEditorRequest::edit(ship.id));
    editing->setName(QStringLiteral("  Ship  "));
    QStringList asked;
    bool agree = false;
    editing->confirmDeletion = [&](const QString& title, const QString& message) {
        asked << title << message;
        return agree;
    };
    editing->deleteSnippet();
    EXPECT_EQ(asked, (QStringList{QStringLiteral("Delete this snippet?"),
                                  QStringLiteral("\u201CShip\u201D will be removed from this computer.")}));
    EXPECT_TRUE(store->snippet(ship.id).has_value());
    agree = true;
    editing->deleteSnippet();
    EXPECT_FALSE(store->snippet(ship.id).has_value());
    EXPECT_EQ(store->editorRequest(), std::nullopt);

    // A new snippet has no Delete button; Escape cancels without saving.
    auto fresh = open(SnippetEditorRequest::makeNew());
    EXPECT_EQ(child<QPushButton>(*fresh, "snippets.editor.delete"), nullptr);
    fresh->setName(QStringLiteral("Unsaved"));
    QTest::keyClick(fresh.get(), Qt::Key_Escape);
    EXPECT_EQ(store->editorRequest(), std::nullopt);
    EXPECT_TRUE(store->snippets().empty());
    EXPECT_FALSE(fresh->isVisible());
}

TEST_F(SnippetEditorSheetTest, ReturnSavesANewSnippet)
{
    auto sheet = open(SnippetEditorRequest::makeNew());
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("New Snippet"));
    auto* name = child<QLineEdit>(*sheet, "snippets.editor.name");
    name->setFocus();
    QTest::keyClicks(name, QStringLiteral("Sign-off"));
    sheet->setText(QStringLiteral("Best, Ada"));
    QTest::keyClick(name, Qt::Key_Return);
    ASSERT_EQ(store->snippets().size(), 1u);
    EXPECT_EQ(store->snippets().front().name, QStringLiteral("Sign-off"));
    EXPECT_EQ(store->editorRequest(), std::nullopt);
}

TEST_F(SnippetEditorSheetTest, LooksRightInBothAppearances)
{
    const Snippet pin = store->create({QStringLiteral("Bank PIN"), QStringLiteral(";pin"), QStringLiteral("4321"), true});
    for (const bool dark : {false, true}) {
        QApplication::setPalette(appearance(dark));
        auto fresh = open(SnippetEditorRequest::makeNew());
        fresh->setName(QStringLiteral("Support reply"));
        fresh->setKeyword(QStringLiteral("; ship"));
        fresh->setText(QStringLiteral("Thanks for writing in! We\u2019ll get back to you within a day."));
        const QImage image = fresh->grab().toImage();
        EXPECT_EQ(image.width(), 540);
        image.save(vl::test::screenshotPath(dark ? QStringLiteral("snippet_editor_new_dark") : QStringLiteral("snippet_editor_new_light")));
        // The page behind the sheet is the settings page grey of the appearance.
        EXPECT_EQ(QColor(image.pixel(4, 4)).rgb(), sheet::pageBackground(fresh->palette()).rgb());
        auto editing = open(SnippetEditorRequest::edit(pin.id));
        editing->grab().toImage().save(vl::test::screenshotPath(dark ? QStringLiteral("snippet_editor_sensitive_dark") : QStringLiteral("snippet_editor_sensitive_light")));
    }
    QApplication::setPalette(QPalette());
}

} // namespace
