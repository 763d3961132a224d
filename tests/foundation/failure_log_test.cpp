#include "foundation/failure_log.h"

#include "foundation/file_error.h"
#include "support/coding.h"

#include <gtest/gtest.h>

#include <stdexcept>

using vl::foundation::ErrorCode;
using vl::foundation::FailureLog;
using vl::foundation::FileError;
using vl::foundation::PlatformError;
using vl::support::LogLevel;
using vl::support::LogRecord;
using vl::support::ScopedLogCapture;

namespace {

const QString kFileDomain = QStringLiteral("NSCocoaErrorDomain");
const QString kPosixDomain = QStringLiteral("NSPOSIXErrorDomain");

TEST(FailureLogTest, writesTheThreeLineFormsAtErrorLevelInTheOwnersCategory)
{
    ScopedLogCapture capture;
    const FailureLog log(QStringLiteral("dock"));
    log.record(QStringLiteral("dock-restart"), PlatformError::posix(13));
    log.recordCount(QStringLiteral("editor-render"), 0);
    log.recordCount(QStringLiteral("editor-render"), -3);
    log.recordCode(QStringLiteral("login-item"), 1);

    const QList<LogRecord> records = capture.records();
    ASSERT_EQ(records.size(), 4);
    EXPECT_EQ(capture.messages(QStringLiteral("dock")),
              (QStringList{"failed stage=dock-restart domain=NSPOSIXErrorDomain code=13",
                           "failed stage=editor-render count=0", "failed stage=editor-render count=-3",
                           "failed stage=login-item code=1"}));
    for (const LogRecord& record : records)
        EXPECT_EQ(record.level, LogLevel::error);
}

TEST(FailureLogTest, namesAnExceptionByItsDomainAndCodeNeverByItsText)
{
    ScopedLogCapture capture;
    const FailureLog log(QStringLiteral("snippets"));
    log.record(QStringLiteral("snippets-write"), FileError::writeUnknown(28));
    log.record(QStringLiteral("snippets-decode"),
               vl::support::DecodingError(vl::support::DecodingError::Category::dataCorrupted, {},
                                          QStringLiteral("/home/someone/private.json is broken")));
    log.record(QStringLiteral("snippets-other"), std::runtime_error("secret text"));

    const QStringList lines = capture.messages();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], "failed stage=snippets-write domain=NSCocoaErrorDomain code=512");
    EXPECT_EQ(lines[1], "failed stage=snippets-decode domain=NSCocoaErrorDomain code=4864");
    EXPECT_EQ(lines[2], "failed stage=snippets-other domain=std::runtime_error code=1");
    for (const QString& line : lines) {
        EXPECT_FALSE(line.contains("private")) << line.toStdString();
        EXPECT_FALSE(line.contains("secret")) << line.toStdString();
    }
}

struct MissingFileCase {
    const char* name;
    PlatformError error;
    bool missing;
};

class FileNotFoundTest : public ::testing::TestWithParam<MissingFileCase> {};

TEST_P(FileNotFoundTest, tellsAMissingFileApart)
{
    EXPECT_EQ(FailureLog::isFileNotFound(GetParam().error), GetParam().missing);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, FileNotFoundTest,
    ::testing::Values(
        MissingFileCase{"fileFramework260", {kFileDomain, 260, std::nullopt}, true},
        MissingFileCase{"posix2", {kPosixDomain, 2, std::nullopt}, true},
        MissingFileCase{"fileFramework4", {kFileDomain, 4, std::nullopt}, false},
        MissingFileCase{"posix13", {kPosixDomain, 13, std::nullopt}, false},
        MissingFileCase{"otherDomain2", {QStringLiteral("Other"), 2, std::nullopt}, false},
        MissingFileCase{"causedByPosix2", {QStringLiteral("Other"), 9, ErrorCode{kPosixDomain, 2}}, true},
        MissingFileCase{"causedByFileFramework260", {QStringLiteral("Other"), 9, ErrorCode{kFileDomain, 260}}, false},
        MissingFileCase{"causedByPosix13", {kFileDomain, 512, ErrorCode{kPosixDomain, 13}}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FailureLogTest, aFailedAtomicWriteIntoAMissingFolderCountsAsMissingThroughItsCause)
{
    EXPECT_TRUE(FailureLog::isFileNotFound(FileError::writeNoPermission(2)));
    EXPECT_FALSE(FailureLog::isFileNotFound(FileError::writeNoPermission(13)));
    EXPECT_TRUE(FailureLog::isFileNotFound(FileError::posix(2)));
}

} // namespace
