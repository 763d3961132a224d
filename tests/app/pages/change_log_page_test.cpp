#include "app/pages/change_log_page.h"
#include "maintenance/release_notes_document.h"

#include "settings/widgets/settings_group.h"
#include "settings/widgets/settings_group_header.h"
#include "settings/widgets/settings_label.h"
#include "settings/widgets/settings_note.h"
#include "settings/widgets/settings_row_label.h"
#include "settings/widgets/settings_switch.h"
#include "common/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using vl::app::Changelog;
using vl::app::ChangelogPageContent;
using vl::app::ChangelogSettingsView;
using vl::app::ChangelogUpdatesModel;
using vl::app::ReleaseVersion;

namespace {

class FakeUpdates final : public ChangelogUpdatesModel {
public:
    Snapshot snapshot() const override { return current; }
    void checkForUpdates() override { calls << QStringLiteral("check"); }
    void restartToUpdate() override { calls << QStringLiteral("restart"); }
    void setAutomaticallyChecks(bool on) override
    {
        calls << (on ? QStringLiteral("automatic on") : QStringLiteral("automatic off"));
        current.automaticallyChecks = on;
        Q_EMIT snapshotChanged();
    }
    void requestRestart() override { calls << QStringLiteral("request restart"); }

    void set(Snapshot snapshot)
    {
        current = std::move(snapshot);
        Q_EMIT snapshotChanged();
    }

    Snapshot current{QStringLiteral("Up to date"), false, true, true, false};
    QStringList calls;
};

class ChangelogPageTest : public ::testing::Test {
protected:
    // Release-note files v1.0.0 ... in a real folder, read as the application reads them.
    std::vector<Changelog::Entry> releases(int count)
    {
        for (int minor = 0; minor < count; ++minor) {
            QFile file(QDir(folder.path()).filePath(QStringLiteral("v1.%1.0.md").arg(minor)));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QStringLiteral("# Vellumet 1.%1.0\n\nWhat changed in 1.%1.\n\n- A fix\n").arg(minor).toUtf8());
        }
        return Changelog::read(folder.path(), std::nullopt);
    }

    std::unique_ptr<ChangelogSettingsView> makePage(std::vector<Changelog::Entry> entries,
                                                    std::optional<QString> installed = std::nullopt)
    {
        ChangelogPageContent content{std::move(entries), std::move(installed), QStringLiteral("Version 1.9.0 (19)"),
                                     QUrl(QStringLiteral("https://vellumet.app/changelog"))};
        auto page = std::make_unique<ChangelogSettingsView>(updates, [this](const QUrl& url) { opened << url; },
                                                            std::move(content));
        page->resize(760, 1200);
        page->show();
        QApplication::processEvents();
        return page;
    }

    static QStringList releaseGroups(const QWidget& page)
    {
        QStringList versions;
        for (auto* group : page.findChildren<vl::settings::SettingsGroup*>()) {
            if (group->objectName().startsWith(u"settings.changelog."))
                versions << group->objectName().mid(QStringLiteral("settings.changelog.").size());
        }
        return versions;
    }

    template <class T = QWidget>
    static T* named(const QWidget& page, const QString& name)
    {
        return page.findChild<T*>(name);
    }

    QTemporaryDir folder;
    FakeUpdates updates;
    QList<QUrl> opened;
};

TEST_F(ChangelogPageTest, TenReleasesShowWithoutOlderRow)
{
    auto page = makePage(releases(10));
    EXPECT_EQ(page->navigationTitle(), QStringLiteral("Changelog"));
    const QStringList groups = releaseGroups(*page);
    ASSERT_EQ(groups.size(), 10);
    EXPECT_EQ(groups.front(), QStringLiteral("1.9.0"));
    EXPECT_EQ(groups.back(), QStringLiteral("1.0.0"));
    EXPECT_EQ(named(*page, QStringLiteral("settings.changelog.viewAll")), nullptr);
}

TEST_F(ChangelogPageTest, TwelveReleasesOfferTwoMoreOnTheWebPage)
{
    auto page = makePage(releases(12));
    EXPECT_EQ(releaseGroups(*page).size(), 10);
    EXPECT_EQ(releaseGroups(*page).front(), QStringLiteral("1.11.0"));
    auto* older = named<vl::settings::SettingsRowLabel>(*page, QStringLiteral("settings.changelog.olderReleases"));
    ASSERT_NE(older, nullptr);
    EXPECT_EQ(older->subtitleLabel()->text(), QStringLiteral("2 more on vellumet.app, with every release's notes"));
    auto* viewAll = named<QAbstractButton>(*page, QStringLiteral("settings.changelog.viewAll"));
    ASSERT_NE(viewAll, nullptr);
    EXPECT_EQ(viewAll->text(), QStringLiteral("View all releases"));
    EXPECT_EQ(viewAll->toolTip(), QStringLiteral("Opens vellumet.app/changelog in your browser"));
    QTest::mouseClick(viewAll, Qt::LeftButton);
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://vellumet.app/changelog"))});
}

TEST_F(ChangelogPageTest, TheInstalledReleaseIsMarkedAndNotesLoseTheirTitle)
{
    // A development build: its short version's suffix is cut, so the release of that core is marked.
    auto entries = releases(3);
    const auto installed = ReleaseVersion::parse(u"1.1.0-dev.7");
    ASSERT_TRUE(installed);
    auto page = makePage(entries, installed->description);
    for (auto* group : page->findChildren<vl::settings::SettingsGroup*>()) {
        if (!group->objectName().startsWith(u"settings.changelog.1."))
            continue;
        auto* header = group->header();
        ASSERT_NE(header, nullptr);
        const bool marked = group->objectName() == u"settings.changelog.1.1.0";
        ASSERT_EQ(header->subtitleLabel() != nullptr, marked) << group->objectName().toStdString();
        if (marked) {
            EXPECT_EQ(header->subtitleLabel()->text(), QStringLiteral("Installed"));
        }
    }
    auto* notes = named<QLabel>(*page, QStringLiteral("settings.changelog.notes.1.1.0"));
    ASSERT_NE(notes, nullptr);
    EXPECT_FALSE(notes->text().contains(u"# Vellumet"));
    EXPECT_TRUE(notes->text().contains(u"What changed in 1.1."));
}

// Notes of any length: the page shows as many blocks as the release-notes window does, and the
// first and the last of those.
TEST_F(ChangelogPageTest, AMebibyteOfBulletNotesIsCutToTheBlocksTheNotesWindowShows)
{
    QFile file(QDir(folder.path()).filePath(QStringLiteral("v2.0.0.md")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("# Vellumet 2.0.0\n\n");
    for (int index = 0; file.size() < 1024 * 1024; ++index)
        file.write(QStringLiteral("- Note %1\n").arg(index).toUtf8());
    file.close();
    auto page = makePage(Changelog::read(folder.path(), std::nullopt));
    auto* notes = named<QLabel>(*page, QStringLiteral("settings.changelog.notes.2.0.0"));
    ASSERT_NE(notes, nullptr);
    const QStringList lines = notes->text().split(u'\n');
    // The title block is among the blocks kept; the page leaves it out.
    EXPECT_EQ(lines.size(), qsizetype(vl::maintenance::ReleaseNotesDocument::maximumBlockCount) - 1);
    EXPECT_EQ(lines.first(), QStringLiteral("- Note 0"));
    EXPECT_EQ(lines.last(), QStringLiteral("- Note %1").arg(vl::maintenance::ReleaseNotesDocument::maximumBlockCount - 2));
}

TEST_F(ChangelogPageTest, WithoutReleaseNotesOnlyTheNote)
{
    auto page = makePage({});
    EXPECT_TRUE(releaseGroups(*page).isEmpty());
    auto* note = named<QLabel>(*page, QStringLiteral("settings.changelog.noReleaseNotes"));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(), QStringLiteral("This build doesn't include release notes."));
}

TEST_F(ChangelogPageTest, NoFeedDisablesCheckingAndExplains)
{
    updates.current = {QStringLiteral("Updates unavailable"), true, false, false, false};
    auto page = makePage(releases(1));
    auto* check = named<QAbstractButton>(*page, QStringLiteral("settings.changelog.checkNow"));
    auto* automatic = named<QAbstractButton>(*page, QStringLiteral("settings.changelog.automaticallyChecks"));
    ASSERT_TRUE(check && automatic);
    EXPECT_FALSE(check->isEnabled());
    EXPECT_FALSE(automatic->isEnabled());
    EXPECT_TRUE(named(*page, QStringLiteral("settings.changelog.unavailable"))->isVisible());
    EXPECT_FALSE(named(*page, QStringLiteral("settings.changelog.restartToUpdate"))->isVisible());
    auto* label = page->findChild<vl::settings::SettingsRowLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->subtitleLabel()->text(), QStringLiteral("Version 1.9.0 (19) · Updates unavailable"));
}

TEST_F(ChangelogPageTest, WithAnUpdateReadyCheckNowAsksForTheRestart)
{
    auto page = makePage(releases(1));
    auto* check = named<QAbstractButton>(*page, QStringLiteral("settings.changelog.checkNow"));
    QTest::mouseClick(check, Qt::LeftButton);
    EXPECT_EQ(updates.calls, QStringList{QStringLiteral("check")});
    EXPECT_FALSE(named(*page, QStringLiteral("settings.changelog.unavailable"))->isVisible());

    updates.set({QStringLiteral("Ready to install"), false, true, true, true});
    auto* restart = named<QAbstractButton>(*page, QStringLiteral("settings.changelog.restartToUpdate"));
    ASSERT_TRUE(restart->isVisible());
    QTest::mouseClick(check, Qt::LeftButton);
    QTest::mouseClick(restart, Qt::LeftButton);
    EXPECT_EQ(updates.calls, (QStringList{QStringLiteral("check"), QStringLiteral("request restart"),
                                          QStringLiteral("restart")}));

    auto* automatic = named<QAbstractButton>(*page, QStringLiteral("settings.changelog.automaticallyChecks"));
    ASSERT_TRUE(automatic->isChecked());
    QTest::mouseClick(automatic, Qt::LeftButton);
    EXPECT_EQ(updates.calls.back(), QStringLiteral("automatic off"));
    EXPECT_FALSE(automatic->isChecked());
}

// The whole page as a person sees it: the installed release first and marked, each release's notes
// without their title, the row to the older ones, the note of a build without updates; nothing
// drawn past the page's width. The picture is kept to look at.
TEST_F(ChangelogPageTest, Screenshot)
{
    updates.current = {QStringLiteral("Updates unavailable"), true, false, false, false};
    auto page = makePage(releases(12), QStringLiteral("1.11.0"));
    page->resize(760, 2000);
    QApplication::processEvents();

    const QStringList groups = releaseGroups(*page);
    ASSERT_FALSE(groups.isEmpty());
    EXPECT_EQ(groups.front(), QStringLiteral("1.11.0"));
    auto* installed = named<vl::settings::SettingsGroup>(*page, QStringLiteral("settings.changelog.1.11.0"));
    ASSERT_NE(installed, nullptr);
    EXPECT_EQ(installed->title(), QStringLiteral("1.11.0"));
    const QStringList texts = vl::test::userTexts(*page);
    EXPECT_TRUE(texts.contains(QStringLiteral("Installed"))) << texts.join(u'|').toStdString();
    auto* notes = named<QLabel>(*page, QStringLiteral("settings.changelog.notes.1.11.0"));
    ASSERT_NE(notes, nullptr);
    EXPECT_TRUE(notes->text().contains(QStringLiteral("What changed in 1.11."))) << notes->text().toStdString();
    EXPECT_FALSE(notes->text().contains(QStringLiteral("# Vellumet 1.11.0"))) << "the title is the group's, not the notes'";
    EXPECT_NE(named(*page, QStringLiteral("settings.changelog.olderReleases")), nullptr);
    auto* unavailable = named(*page, QStringLiteral("settings.changelog.unavailable"));
    ASSERT_NE(unavailable, nullptr);
    EXPECT_TRUE(unavailable->isVisibleTo(page.get()));
    for (const QWidget* widget : page->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(page.get()) || widget->width() == 0)
            continue;
        const QRect shown(widget->mapTo(page.get(), QPoint(0, 0)), widget->size());
        EXPECT_LE(shown.right(), page->width()) << widget->objectName().toStdString() << " runs past the page";
    }

    const QString path = vl::test::screenshotPath(QStringLiteral("changelog_page"));
    ASSERT_TRUE(page->grab().save(path));
    EXPECT_FALSE(QImage(path).isNull());
}

} // namespace
