#include "app/updates/change_log.h"

#include "app/composition/capability_table.h"
#include "core/capability.h"

#include "platform/bundle_info.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using vl::app::Changelog;
using vl::app::ReleaseVersion;
using vl::platform::BundleInfo;

namespace {

class ChangelogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(resources.isValid());
        ASSERT_TRUE(QDir(resources.path()).mkpath(QStringLiteral("ReleaseNotes")));
    }

    QString notesFolder() const { return resources.filePath(QStringLiteral("ReleaseNotes")); }

    void write(const QString& name, const QByteArray& text = {}) const
    {
        QFile file(QDir(notesFolder()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.isEmpty() ? QByteArray("# Notes of ") + name.toUtf8() : text);
    }

    static std::vector<QString> versionsOf(const std::vector<Changelog::Entry>& entries)
    {
        std::vector<QString> versions;
        for (const auto& entry : entries)
            versions.push_back(entry.version);
        return versions;
    }

    static BundleInfo bundle(const std::optional<QString>& version)
    {
        QMap<QString, QString> values;
        if (version)
            values.insert(BundleInfo::versionKey, *version);
        return BundleInfo::fromValues(values);
    }

    QTemporaryDir resources;
};

TEST_F(ChangelogTest, listsNewestFirstWithTheirNotes)
{
    write(QStringLiteral("v1.2.md"), "# 1.2\n\nFirst.");
    write(QStringLiteral("v1.10.md"));
    write(QStringLiteral("v1.9.md"));

    const auto entries = Changelog::read(notesFolder(), std::nullopt);

    EXPECT_EQ(versionsOf(entries), (std::vector<QString>{"1.10", "1.9", "1.2"}));
    EXPECT_EQ(entries.back().notes, QStringLiteral("# 1.2\n\nFirst."));
}

TEST_F(ChangelogTest, ignoresFilesThatNameNoRelease)
{
    write(QStringLiteral("v1.0.md"));
    write(QStringLiteral("V1.1.md"));
    write(QStringLiteral("v1.2.MD"));
    write(QStringLiteral("v1.3.txt"));
    write(QStringLiteral("vnext.md"));
    write(QStringLiteral("notes.md"));
    write(QStringLiteral("v1.2-dev.4.md"));
    ASSERT_TRUE(QDir(notesFolder()).mkdir(QStringLiteral("v9.0.md"))); // a folder is no release

    EXPECT_EQ(versionsOf(Changelog::read(notesFolder(), std::nullopt)), (std::vector<QString>{"1.2", "1.0"}));
}

TEST_F(ChangelogTest, leavesOutReleasesNewerThanTheRunningBuild)
{
    write(QStringLiteral("v1.4.0.md"));
    write(QStringLiteral("v1.4.0-beta.1.md"));
    write(QStringLiteral("v1.3.md"));

    EXPECT_EQ(versionsOf(Changelog::read(notesFolder(), ReleaseVersion::parse(u"1.4.0-beta.2"))),
              (std::vector<QString>{"1.4.0-beta.1", "1.3"}));
}

TEST_F(ChangelogTest, aLimitOfOnePointTwoListsOnePointTwoPointZero)
{
    write(QStringLiteral("v1.2.0.md"));
    write(QStringLiteral("v1.2.1.md"));
    EXPECT_EQ(versionsOf(Changelog::read(notesFolder(), ReleaseVersion::parse(u"1.2"))),
              std::vector<QString>{"1.2.0"});
}

TEST_F(ChangelogTest, aBundleWithoutVersionListsEveryReleaseAndHasNoInstalledVersion)
{
    write(QStringLiteral("v3.0.md"));
    write(QStringLiteral("v0.1.md"));
    EXPECT_EQ(versionsOf(Changelog::load(bundle(std::nullopt), resources.path())),
              (std::vector<QString>{"3.0", "0.1"}));
    EXPECT_EQ(Changelog::versionDescription(bundle(std::nullopt)), std::nullopt);
    EXPECT_EQ(Changelog::versionDescription(bundle(QStringLiteral("beta"))), std::nullopt);
    EXPECT_EQ(versionsOf(Changelog::load(bundle(QStringLiteral("beta")), resources.path())).size(), 2u);
}

TEST_F(ChangelogTest, aDevelopmentBuildIsLimitedToItsCoreRelease)
{
    write(QStringLiteral("v1.5.0.md"));
    write(QStringLiteral("v1.5.1.md"));
    const BundleInfo development = bundle(QStringLiteral("1.5.0-dev.12"));
    EXPECT_EQ(Changelog::versionDescription(development), QStringLiteral("1.5.0"));
    EXPECT_EQ(versionsOf(Changelog::load(development, resources.path())), std::vector<QString>{"1.5.0"});
}

TEST_F(ChangelogTest, aBundleWithoutReleaseNotesHasNoEntries)
{
    QTemporaryDir empty;
    EXPECT_TRUE(Changelog::load(bundle(QStringLiteral("1.0")), empty.path()).empty());
    EXPECT_TRUE(Changelog::read(QString(), std::nullopt).empty());
}

TEST_F(ChangelogTest, anUnreadableFileIsSkipped)
{
    write(QStringLiteral("v1.0.md"));
    write(QStringLiteral("v1.1.md"), QByteArray("\xff\xfe\xfa not text", 13));
    EXPECT_EQ(versionsOf(Changelog::read(notesFolder(), std::nullopt)), std::vector<QString>{"1.0"});
}

TEST(ShippedReleaseNotesTest, theSourceTreeShipsNotesForTheProjectsVersion)
{
    const QString resources = QStringLiteral(VL_SOURCE_DIR "/share/vellumet");
    const BundleInfo shipped(resources + QStringLiteral("/Info.json"), QProcessEnvironment());
    const auto entries = Changelog::load(shipped, resources);
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.front().version, Changelog::versionDescription(shipped));
}

// The notes say what this build has: an item about a capability that is not built goes, and a
// closing section names it; the comments never show.
TEST(ChangelogNotesForBuildTest, ItemsFollowWhatIsBuilt)
{
    const QString notes = QStringLiteral("# 1.0\n\n## What this version does\n\n"
                                         "- **Timer**: counts down. <!-- capability: timer -->\n"
                                         "- **ScreenGrabs**: takes screenshots <!-- capability: screenshotTools -->\n"
                                         "  of the whole screen.\n"
                                         "- The settings window.\n");
    const QString allBuilt = Changelog::notesForBuild(notes, [](const QString&) { return true; });
    EXPECT_EQ(allBuilt, QStringLiteral("# 1.0\n\n## What this version does\n\n- **Timer**: counts down.\n"
                                       "- **ScreenGrabs**: takes screenshots\n  of the whole screen.\n"
                                       "- The settings window.\n"));
    const QString withoutGrabs =
        Changelog::notesForBuild(notes, [](const QString& key) { return key != QStringLiteral("screenshotTools"); });
    EXPECT_EQ(withoutGrabs, QStringLiteral("# 1.0\n\n## What this version does\n\n- **Timer**: counts down.\n"
                                           "- The settings window.\n\n## Not in this build\n\n"
                                           "- ScreenGrabs: shown in the settings as not available.\n"));
}

// The shipped notes describe every capability this build has, and name the ones it has not.
TEST(ShippedReleaseNotesTest, theRunningBuildsNotesDescribeItsCapabilities)
{
    const QString resources = QStringLiteral(VL_SOURCE_DIR "/share/vellumet");
    const BundleInfo shipped(resources + QStringLiteral("/Info.json"), QProcessEnvironment());
    const auto entries = Changelog::load(shipped, resources);
    ASSERT_FALSE(entries.empty());
    const QString raw = entries.front().notes;
    const QString notes = Changelog::notesForBuild(raw, [](const QString& key) {
        const auto capability = vl::support::fromString<vl::core::Capability>(key);
        return capability && vl::app::isBuiltInThisVersion(*capability);
    });
    EXPECT_FALSE(notes.contains(QStringLiteral("<!--")));
    for (const vl::core::Capability capability : vl::support::allCases<vl::core::Capability>()) {
        const QString tag = QStringLiteral("<!-- capability: ") + vl::core::toString(capability) + QStringLiteral(" -->");
        EXPECT_TRUE(raw.contains(tag)) << tag.toStdString();
    }
    bool anyMissing = false;
    for (const vl::core::Capability capability : vl::support::allCases<vl::core::Capability>())
        anyMissing = anyMissing || !vl::app::isBuiltInThisVersion(capability);
    EXPECT_EQ(notes.contains(QStringLiteral("Not in this build")), anyMissing);
    EXPECT_EQ(notes.contains(QStringLiteral("ScreenGrabs: shown in the settings as not available")),
              !vl::app::isBuiltInThisVersion(vl::core::Capability::screenshotTools));
    EXPECT_EQ(notes.contains(QStringLiteral("- **Translation**")),
              vl::app::isBuiltInThisVersion(vl::core::Capability::translation));
}

} // namespace
