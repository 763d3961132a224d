#include "foundation/web_address_opener.h"

#include "core/mac_permission.h"
#include "core/system_settings_page.h"
#include "platform/desktop/url_opener.h"
#include "support/log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace vl::foundation;
using vl::core::MacPermission;
using vl::core::SystemSettingsPage;
using vl::platform::RecordingUrlOpener;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

struct AddressCase {
    const char* name;
    QString address;
    bool opens;
    QString loggedScheme; // empty: nothing logged
};

class AddressTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(AddressTest, OpensOnlyPermittedSchemes)
{
    const AddressCase& c = GetParam();
    auto desktop = std::make_shared<RecordingUrlOpener>();
    WebAddressOpener opener(desktop, {});
    vl::support::ScopedLogCapture capture;

    const QUrl url(c.address);
    EXPECT_EQ(opener.openExternalURL(url), c.opens);
    EXPECT_EQ(desktop->openedUrls(), c.opens ? QList<QUrl>{url} : QList<QUrl>{});
    if (c.loggedScheme.isEmpty())
        EXPECT_THAT(capture.messages("open-url"), IsEmpty());
    else
        EXPECT_THAT(capture.messages("open-url"), ElementsAre("open refused scheme=" + c.loggedScheme));
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, AddressTest,
    ::testing::Values(
        AddressCase{"https", "https://vellumet.app/help?topic=1", true, {}},
        AddressCase{"http", "http://example.com", true, {}},
        AddressCase{"upperCaseScheme", "HTTPS://Example.com/", true, {}},
        AddressCase{"mailto", "mailto:support@vellumet.app?subject=Hello", true, {}},
        AddressCase{"builtSettingsLink", SystemSettingsPage::privacy(MacPermission::microphone).url().toString(), true, {}},
        AddressCase{"otherSettingsLink", "x-apple.systempreferences:com.example.anything", false, "x-apple.systempreferences"},
        AddressCase{"httpWithoutHost", "http:/just/a/path", false, "http"},
        AddressCase{"file", "file:///etc/passwd", false, "file"},
        AddressCase{"javascript", "javascript:alert(1)", false, "javascript"},
        AddressCase{"ftp", "ftp://example.com/file", false, "ftp"},
        AddressCase{"smb", "smb://server/share", false, "smb"},
        AddressCase{"registeredHandler", "vscode://file/tmp/x", false, "vscode"},
        AddressCase{"apt", "apt:sl", false, "apt"},
        AddressCase{"noScheme", "vellumet.app/help", false, {}},
        AddressCase{"empty", "", false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WebAddressOpenerTest, EveryBuiltSettingsPageMayOpen)
{
    for (MacPermission permission : vl::support::allCases<MacPermission>())
        EXPECT_TRUE(WebAddressOpener::isPermittedAddress(SystemSettingsPage::privacy(permission).url()));
    EXPECT_TRUE(WebAddressOpener::isPermittedAddress(SystemSettingsPage::keyboardShortcuts().url()));
    auto desktop = std::make_shared<RecordingUrlOpener>();
    WebAddressOpener opener(desktop, {});
    EXPECT_TRUE(opener.openSystemSettings(SystemSettingsPage::appleAccount()));
    EXPECT_EQ(desktop->openedUrls(), QList<QUrl>{SystemSettingsPage::appleAccount().url()});
}

TEST(WebAddressOpenerTest, CompletionsArriveLaterOnTheMainThread)
{
    auto desktop = std::make_shared<RecordingUrlOpener>();
    WebAddressOpener opener(desktop, {});
    QList<bool> results;
    const auto record = [&](bool opened) { results << opened; };

    EXPECT_TRUE(opener.openExternalURL(QUrl("https://vellumet.app"), record));
    EXPECT_FALSE(opener.openExternalURL(QUrl("no-scheme"), record));
    EXPECT_FALSE(opener.openExternalURL(QUrl("javascript:void(0)"), record));
    EXPECT_THAT(results, IsEmpty()); // never before the call has returned
    QCoreApplication::processEvents();
    EXPECT_THAT(results, ElementsAre(true, false, false));
}

TEST(WebAddressOpenerTest, ADesktopFailureIsLoggedAndReportedToTheCompletion)
{
    auto desktop = std::make_shared<RecordingUrlOpener>();
    desktop->setResult(false);
    WebAddressOpener opener(desktop, {});
    vl::support::ScopedLogCapture capture;
    std::optional<bool> result;

    EXPECT_TRUE(opener.openExternalURL(QUrl("https://vellumet.app"), [&](bool opened) { result = opened; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(result, false);
    EXPECT_THAT(capture.messages("open-url"), ElementsAre("failed stage=open domain=DesktopServices code=1"));
    EXPECT_EQ(capture.records().value(0).level, vl::support::LogLevel::error);
}

class OwnFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        base = QDir(dir.path()).canonicalPath();
        own = base + "/data/Vellumet";
        ASSERT_TRUE(QDir().mkpath(own + "/screengrabs/recordings"));
        ASSERT_TRUE(QDir().mkpath(base + "/outside"));
        QFile file(own + "/run.sh");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
    }

    QTemporaryDir dir;
    QString base;
    QString own;
    std::shared_ptr<RecordingUrlOpener> desktop = std::make_shared<RecordingUrlOpener>();
};

TEST_F(OwnFolderTest, OpensOnlyFoldersInsideTheProgramsOwn)
{
    WebAddressOpener opener(desktop, {own, base + "/cache/Vellumet"});
    ASSERT_TRUE(QFile::link(base + "/outside", own + "/escape"));
    vl::support::ScopedLogCapture capture;

    EXPECT_TRUE(opener.openFolder(own));
    EXPECT_TRUE(opener.openFolder(own + "/screengrabs/recordings/"));
    EXPECT_FALSE(opener.openFolder(base + "/outside"));
    EXPECT_FALSE(opener.openFolder(own + "/../../outside"));
    EXPECT_FALSE(opener.openFolder(own + "/escape"));       // a link out of the folder
    EXPECT_FALSE(opener.openFolder(own + "/run.sh"));       // a file is never opened
    EXPECT_FALSE(opener.openFolder(own + "/not-yet-there")); // nothing to show
    EXPECT_FALSE(opener.openFolder(base + "/data/VellumetOther"));

    EXPECT_EQ(desktop->openedUrls(),
              (QList<QUrl>{QUrl::fromLocalFile(own), QUrl::fromLocalFile(own + "/screengrabs/recordings")}));
    EXPECT_EQ(capture.messages("open-url").size(), 6);
    EXPECT_EQ(capture.messages("open-url").value(0), "open refused scheme=file");
}

TEST_F(OwnFolderTest, RevealShowsTheFolderThatHoldsTheItem)
{
    WebAddressOpener opener(desktop, WebAddressOpener::ownFoldersOf(ProductPaths{own, base + "/docs", base + "/tmp", base + "/cache", {}}));
    EXPECT_TRUE(opener.revealInFileManager(own + "/run.sh"));
    EXPECT_FALSE(opener.revealInFileManager(base + "/outside"));
    EXPECT_FALSE(opener.revealInFileManager(own + "/missing.json"));
    EXPECT_EQ(desktop->openedUrls(), QList<QUrl>{QUrl::fromLocalFile(own)});
}

} // namespace
