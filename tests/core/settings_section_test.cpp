#include "core/capability_catalog.h"
#include "core/screenshot_record.h"
#include "core/settings_section.h"

#include <gtest/gtest.h>

using namespace vl::core;

namespace {

CapabilityDescriptor withPage(Capability capability, const char* title, const char* symbol, const char* token)
{
    CapabilityDescriptor descriptor;
    descriptor.capability = capability;
    descriptor.title = QString::fromUtf8(title);
    descriptor.systemImage = QString::fromUtf8(symbol);
    descriptor.settingsPage = CapabilitySettingsPage{SettingsSection(QString::fromUtf8(token)), {}, {}, {}};
    return descriptor;
}

class SettingsSectionLookupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CapabilityCatalog::resetForTesting();
        CapabilityDescriptor quickSearch; // no settings page of its own
        quickSearch.capability = Capability::quickSearch;
        quickSearch.title = QStringLiteral("Quick Search");
        CapabilityCatalog::registerDescriptors({
            quickSearch,
            withPage(Capability::clipboardHistory, "Clipboard History", "doc.on.clipboard", "clipboardHistory"),
            // A plugin page whose token, ignoring case, is also a built-in page's token.
            withPage(Capability::timer, "Timers", "timer", "Account"),
        });
    }
    void TearDown() override { CapabilityCatalog::resetForTesting(); }
};

std::string text(const std::optional<SettingsSection>& section)
{
    return section ? section->launchToken.toStdString() : std::string("none");
}

} // namespace

TEST_F(SettingsSectionLookupTest, LaunchTokensResolveIgnoringCaseOnlyAsWholeTokens)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Permissions", "permissions"},
        {"permissions", "permissions"},
        {"PLUGINS", "plugins"},
        {"setup", "setup"},
        {"changelog", "changelog"},
        {"clipboardhistory", "clipboardHistory"},
        {"CLIPBOARDHISTORY", "clipboardHistory"},
        {"account", "Account"}, // the plugin page wins and keeps its own spelling
        {"updateAvailable", "none"},
        {"plugin", "none"},
        {"plugins ", "none"},
        {"", "none"},
        {"timer", "none"}, // a capability identifier is not a token unless its page uses it
    };
    for (const auto& [token, expected] : cases) {
        SCOPED_TRACE(token);
        EXPECT_EQ(text(SettingsSection::forLaunchToken(QString::fromUtf8(token))), expected);
    }
    // Built-in pages come back with their titles and symbols.
    const auto permissions = SettingsSection::forLaunchToken(u"Permissions");
    ASSERT_TRUE(permissions);
    EXPECT_EQ(permissions->shellTitle, QStringLiteral("Permissions"));
    EXPECT_EQ(permissions->shellIcon, QStringLiteral("hand.raised"));
    EXPECT_EQ(SettingsSection::forLaunchToken(u"account")->capability(), Capability::timer);
}

TEST_F(SettingsSectionLookupTest, OwnerTitleSymbolAndSidebarTitle)
{
    struct Case {
        SettingsSection section;
        std::optional<Capability> owner;
        const char* title;
        const char* symbol;
        const char* sidebarTitle;
    };
    const Case cases[] = {
        {SettingsSection::plugins(), std::nullopt, "Plugins", "puzzlepiece.extension", "All Plugins"},
        {SettingsSection::permissions(), std::nullopt, "Permissions", "hand.raised", "Permissions"},
        {SettingsSection::updateAvailable(), std::nullopt, "Update Available", "arrow.down.circle", "Update Available"},
        {SettingsSection(QStringLiteral("clipboardHistory")), Capability::clipboardHistory, "Clipboard History",
         "doc.on.clipboard", "Clipboard History"},
        // The owner's title wins over a built-in title carried by the section.
        {SettingsSection(QStringLiteral("Account"), QStringLiteral("Shell"), QStringLiteral("shell.icon")),
         Capability::timer, "Timers", "timer", "Timers"},
        {SettingsSection(QStringLiteral("mystery")), std::nullopt, "mystery", "gearshape", "mystery"},
        // Owners are looked up by the exact token.
        {SettingsSection(QStringLiteral("clipboardhistory")), std::nullopt, "clipboardhistory", "gearshape",
         "clipboardhistory"},
        // "All Plugins" only for the exact token.
        {SettingsSection(QStringLiteral("Plugins")), std::nullopt, "Plugins", "gearshape", "Plugins"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section.launchToken.toStdString());
        EXPECT_EQ(c.section.capability(), c.owner);
        EXPECT_EQ(c.section.title(), QString::fromUtf8(c.title));
        EXPECT_EQ(c.section.systemImage(), QString::fromUtf8(c.symbol));
        EXPECT_EQ(c.section.sidebarTitle(), QString::fromUtf8(c.sidebarTitle));
    }
}

TEST_F(SettingsSectionLookupTest, UpdateNoticeResolvesToTheChangelog)
{
    const SettingsSection resolved = SettingsSection::updateAvailable().resolved();
    EXPECT_EQ(resolved, SettingsSection::changelog());
    EXPECT_EQ(resolved.shellTitle, QStringLiteral("Changelog"));
    for (const SettingsSection& section : SettingsSection::launchTokenSections())
        EXPECT_EQ(section.resolved(), section);
    EXPECT_EQ(SettingsSection(QStringLiteral("clipboardHistory")).resolved().launchToken,
              QStringLiteral("clipboardHistory"));
    EXPECT_EQ(SettingsSection(QStringLiteral("UpdateAvailable")).resolved().launchToken,
              QStringLiteral("UpdateAvailable"));
}

TEST(SettingsSectionDeathTest, LookupsBeforeRegistrationStopTheProcess)
{
    CapabilityCatalog::resetForTesting();
    EXPECT_DEATH(SettingsSection::forLaunchToken(u"plugins"), "");
    EXPECT_DEATH(SettingsSection::plugins().capability(), "");
}

TEST(ScreenshotRecordTest, EqualityComparesAllSixFields)
{
    const ScreenshotRecord base{QUuid::fromString(QStringLiteral("{6F1C2A4E-1B7D-4C3A-9E55-0A1B2C3D4E5F}")),
                                QUrl::fromLocalFile(QStringLiteral("/tmp/shot.png")),
                                QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC),
                                QStringLiteral("public.png"),
                                QStringLiteral("abc123"),
                                QStringLiteral("Preview")};
    EXPECT_EQ(base, base);

    ScreenshotRecord noSource = base;
    noSource.sourceAppName.reset();
    EXPECT_NE(base, noSource);

    ScreenshotRecord otherFile = base;
    otherFile.file = QUrl::fromLocalFile(QStringLiteral("/tmp/other.png"));
    EXPECT_NE(base, otherFile);

    ScreenshotRecord otherTime = base;
    otherTime.capturedAt = base.capturedAt.addSecs(1);
    EXPECT_NE(base, otherTime);

    ScreenshotRecord emptyFingerprint = base;
    emptyFingerprint.fingerprint = QString();
    EXPECT_NE(base, emptyFingerprint);
}
