#include "core/capability_catalog.h"
#include "core/capability_descriptor.h"
#include "core/capability_fixture.h"

#include "common/test_support.h"
#include "support/coding.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace vl::core;

namespace {

class CapabilityManifestTest : public ::testing::Test {
protected:
    void SetUp() override { vl::test::registerFixtureCatalog(); }
    void TearDown() override { CapabilityCatalog::resetForTesting(); }

    static CapabilityDescriptor fixture(Capability capability)
    {
        for (const auto& d : vl::test::fixtureDescriptors()) {
            if (d.capability == capability)
                return d;
        }
        ADD_FAILURE() << "no fixture descriptor";
        return {};
    }
    static QJsonObject manifest(const CapabilityDescriptor& d) { return d.toJson().toObject(); }
};

} // namespace

TEST_F(CapabilityManifestTest, MatchesTheGoldenFiles)
{
    const std::pair<Capability, const char*> goldens[] = {
        {Capability::screenshotTools, "core/manifest_screenshot_tools.json"},
        {Capability::timer, "core/manifest_timer.json"},
    };
    for (const auto& [capability, file] : goldens) {
        SCOPED_TRACE(file);
        const QByteArray written = vl::support::toJsonBytes(fixture(capability).toJson(), vl::support::JsonFormat::pretty);
        const QByteArray golden = vl::test::readFixture(QString::fromLatin1(file));
        QJsonParseError error;
        const QJsonDocument expected = QJsonDocument::fromJson(golden, &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
        // Compared as parsed JSON: a null and a missing member differ, key order and spacing do not.
        EXPECT_EQ(QJsonDocument::fromJson(written), expected) << written.toStdString();
    }
}

TEST_F(CapabilityManifestTest, EveryKeyIsWrittenAndAbsentValuesAreNull)
{
    CapabilityDescriptor d;
    d.capability = Capability::keystrokes;
    d.title = QStringLiteral("Keystrokes");
    const QJsonObject m = manifest(d);
    EXPECT_EQ(m.keys(), (QStringList{"capability", "category", "isDefault", "keywords", "minimumMacOS",
                                     "optionalPermissions", "paletteTab", "permissions", "requires", "shipsOff",
                                     "shortcuts", "summary", "systemImage", "tint", "title"}));
    for (const char* key : {"summary", "paletteTab", "minimumMacOS"})
        EXPECT_TRUE(m.value(QLatin1String(key)).isNull()) << key;
    EXPECT_EQ(m.value("keywords"), QJsonArray());
    EXPECT_EQ(m.value("shortcuts"), QJsonArray());
    EXPECT_EQ(m.value("permissions"), QJsonArray());
    EXPECT_EQ(m.value("requires"), QJsonArray());
    EXPECT_EQ(m.value("shipsOff"), false);

    d.searchKeywords = QStringList{};
    d.isOnByDefault = false;
    d.minimumMacOS = 15;
    EXPECT_EQ(manifest(d).value("keywords"), QJsonArray());
    EXPECT_EQ(manifest(d).value("shipsOff"), true);
    EXPECT_EQ(manifest(d).value("minimumMacOS"), 15);
}

TEST_F(CapabilityManifestTest, IsDefaultFollowsTheDefaultSetOnly)
{
    for (const auto& d : vl::test::fixtureDescriptors()) {
        auto changed = d;
        changed.isOnByDefault = !d.isOnByDefault;
        changed.isAlwaysOn = !d.isAlwaysOn;
        const bool expected = defaultCapabilitySet().contains(d.capability);
        EXPECT_EQ(manifest(d).value("isDefault"), expected) << toString(d.capability).toStdString();
        EXPECT_EQ(manifest(changed).value("isDefault"), expected) << toString(d.capability).toStdString();
    }
    EXPECT_EQ(manifest(fixture(Capability::timer)).value("isDefault"), false);
    EXPECT_EQ(manifest(fixture(Capability::snippets)).value("isDefault"), true);
}

TEST_F(CapabilityManifestTest, RequiresIsSortedAsText)
{
    auto d = fixture(Capability::timer);
    // Case order would give dictation, screenshotTools, keystrokes.
    d.dependencies = {Capability::keystrokes, Capability::dictation, Capability::screenshotTools};
    EXPECT_EQ(manifest(d).value("requires"), QJsonArray({"dictation", "keystrokes", "screenshotTools"}));
    d.dependencies = {Capability::timer, Capability::clipboardHistory};
    EXPECT_EQ(manifest(d).value("requires"), QJsonArray({"clipboardHistory", "timer"}));
}

TEST_F(CapabilityManifestTest, PermissionsInCaseOrderWithTheirUses)
{
    auto d = fixture(Capability::keyboardShortcutter);
    d.requiredPermissions = {MacPermission::screenRecording, MacPermission::inputMonitoring, MacPermission::accessibility};
    const QJsonArray expected{
        QJsonObject{{"permission", "Accessibility"}, {"lets", "Shortcut Coach read menu shortcuts"}},
        QJsonObject{{"permission", "Key and Pointer Reading"}, {"lets", "Shortcut Coach notice the keys you press"}},
        QJsonObject{{"permission", "Screen Recording"}, {"lets", QJsonValue::Null}},
    };
    EXPECT_EQ(manifest(d).value("permissions"), expected);
}

TEST_F(CapabilityManifestTest, DefaultPositionCountsFromOneInPlacementOrder)
{
    const auto ordered = CapabilityCatalog::orderedTabs();
    ASSERT_EQ(ordered.size(), 8u);
    const auto position = [&](Capability c) {
        return manifest(fixture(c)).value("paletteTab").toObject().value("defaultPosition");
    };
    EXPECT_EQ(position(Capability::quickSearch), 1);
    EXPECT_EQ(position(Capability::snippets), 4); // after ScreenGrabs, which shares its placement
    EXPECT_EQ(position(Capability::translation), 8);

    // A tab the catalogue does not know goes after every known one.
    auto unknown = fixture(Capability::keystrokes);
    CapabilityTab tab;
    tab.tab = QuickSearchTab{QStringLiteral("keystrokes")};
    tab.name = QStringLiteral("Keys");
    tab.placement = CapabilityTab::Placement::at(0);
    unknown.paletteTab = tab;
    EXPECT_EQ(manifest(unknown).value("paletteTab"),
              (QJsonObject{{"token", "keystrokes"}, {"name", "Keys"}, {"defaultPosition", 9}}));
}

TEST(CapabilityManifestDeathTest, ATabNeedsARegisteredCatalogue)
{
    CapabilityCatalog::resetForTesting();
    const auto quickSearch = vl::test::fixtureDescriptors().front();
    EXPECT_DEATH(quickSearch.toJson(), "read before registration");
    auto withoutTab = quickSearch;
    withoutTab.paletteTab.reset();
    EXPECT_EQ(withoutTab.toJson().toObject().value("paletteTab"), QJsonValue(QJsonValue::Null));
}
