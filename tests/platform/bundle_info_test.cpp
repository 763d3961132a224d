#include "platform/bundle_info.h"
#include "support/log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using vl::platform::BundleInfo;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

class BundleInfoTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString writeInfo(const QByteArray& bytes)
    {
        const QString path = dir.filePath(QStringLiteral("Info.json"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return path;
    }

    QTemporaryDir dir;
};

const QByteArray kInfo = R"({
    "CFBundleIdentifier": "app.vellumet",
    "CFBundleShortVersionString": "2.3.4",
    "CFBundleVersion": "812",
    "VLShareServiceURL": "https://share.example.test",
    "VLCrashReportsDSN": "",
    "SUFeedURL": 17
})";

} // namespace

TEST_F(BundleInfoTest, ReadsTextsAndTreatsEmptyOrOtherValuesAsAbsent)
{
    vl::support::ScopedLogCapture capture;
    const BundleInfo info(writeInfo(kInfo), QProcessEnvironment());
    EXPECT_EQ(info.bundleIdentifier(), QStringLiteral("app.vellumet"));
    EXPECT_EQ(info.version(), QStringLiteral("2.3.4"));
    EXPECT_EQ(info.build(), QStringLiteral("812"));
    EXPECT_EQ(info.shareServiceURL(), QStringLiteral("https://share.example.test"));
    EXPECT_EQ(info.crashReportsDSN(), std::nullopt);
    EXPECT_EQ(info.feedURL(), std::nullopt);
    EXPECT_EQ(info.publicEDKey(), std::nullopt);
    EXPECT_THAT(capture.messages(QStringLiteral("bundle-info")),
                ElementsAre(QStringLiteral("info key ignored key=SUFeedURL reason=not-a-string")));
}

TEST_F(BundleInfoTest, EnvironmentVariablesOverrideTheFile)
{
    struct Row {
        const char* name;
        std::optional<QString> environmentValue; // none: the variable is not set
        std::optional<QString> expected;
    };
    const Row rows[] = {
        {"not set", std::nullopt, QStringLiteral("https://share.example.test")},
        {"replaced", QStringLiteral("http://127.0.0.1:8080"), QStringLiteral("http://127.0.0.1:8080")},
        {"set but empty", QString(), std::nullopt},
    };
    const QString path = writeInfo(kInfo);
    for (const Row& row : rows) {
        QProcessEnvironment environment;
        if (row.environmentValue)
            environment.insert(BundleInfo::shareServiceURLKey, *row.environmentValue);
        environment.insert(BundleInfo::publicEDKeyKey, QStringLiteral("edkey"));
        const BundleInfo info(path, environment);
        EXPECT_EQ(info.shareServiceURL(), row.expected) << row.name;
        // A key missing from the file comes from the environment alone.
        EXPECT_EQ(info.publicEDKey(), QStringLiteral("edkey")) << row.name;
        EXPECT_EQ(info.version(), QStringLiteral("2.3.4")) << row.name;
    }
}

TEST_F(BundleInfoTest, UnusableFilesGiveNoValuesAndOneLogLine)
{
    struct Row {
        const char* name;
        std::optional<QByteArray> bytes; // none: no file
        QString message;
    };
    const Row rows[] = {
        {"missing", std::nullopt, QStringLiteral("info file missing path=<private>")},
        {"not json", QByteArray("{\"CFBundleIdentifier\":"), QStringLiteral("info file undecodable path=<private> reason=not-json")},
        {"not an object", QByteArray("[\"app.vellumet\"]"),
         QStringLiteral("info file undecodable path=<private> reason=not-an-object")},
    };
    if (qEnvironmentVariable("VL_LOG_PRIVATE") == QLatin1String("1"))
        GTEST_SKIP() << "paths print in full";
    for (const Row& row : rows) {
        const QString path = row.bytes ? writeInfo(*row.bytes) : dir.filePath(QStringLiteral("absent.json"));
        vl::support::ScopedLogCapture capture;
        const BundleInfo info(path, QProcessEnvironment());
        EXPECT_EQ(info.bundleIdentifier(), std::nullopt) << row.name;
        EXPECT_EQ(info.version(), std::nullopt) << row.name;
        EXPECT_THAT(capture.messages(QStringLiteral("bundle-info")), ElementsAre(row.message)) << row.name;
    }
}

TEST(BundleInfoShippedTest, TheShippedInfoNamesTheApplicationAndLeavesDeploymentKeysOut)
{
    vl::support::ScopedLogCapture capture;
    const BundleInfo info(QStringLiteral(VL_SOURCE_DIR "/share/vellumet/Info.json"), QProcessEnvironment());
    EXPECT_EQ(info.bundleIdentifier(), QStringLiteral("app.vellumet"));
    EXPECT_EQ(info.version(), QStringLiteral("0.1.0"));
    EXPECT_EQ(info.build(), QStringLiteral("1"));
    EXPECT_EQ(info.shareServiceURL(), std::nullopt);
    EXPECT_EQ(info.crashReportsDSN(), std::nullopt);
    EXPECT_EQ(info.feedURL(), std::nullopt);
    EXPECT_EQ(info.publicEDKey(), std::nullopt);
    EXPECT_THAT(capture.messages(), IsEmpty());
}

TEST(BundleInfoMainTest, MainIsReplaceableForTests)
{
    BundleInfo::setMainForTesting(BundleInfo::fromValues({{BundleInfo::versionKey, QStringLiteral("9.9")}}));
    EXPECT_EQ(BundleInfo::main().version(), QStringLiteral("9.9"));
    EXPECT_EQ(BundleInfo::main().bundleIdentifier(), std::nullopt);
    BundleInfo::setMainForTesting(std::nullopt);
    EXPECT_TRUE(BundleInfo::defaultInfoFilePath().endsWith(QStringLiteral("/share/vellumet/Info.json")));
}
