#include "app/updates/release_versions.h"

#include <gtest/gtest.h>

#include <QStringList>

using vl::app::ReleaseVersion;

namespace {

ReleaseVersion version(const char* text)
{
    const auto parsed = ReleaseVersion::parse(QString::fromUtf8(text));
    EXPECT_TRUE(parsed.has_value()) << text;
    return parsed.value_or(ReleaseVersion{});
}

struct ParseCase {
    const char* text;
    std::vector<qint64> core;
    QStringList prerelease;
    const char* description;
};

class ReleaseVersionParsing : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ReleaseVersionParsing, readsCorePrereleaseAndDescription)
{
    const ParseCase& given = GetParam();
    const auto parsed = ReleaseVersion::parse(QString::fromUtf8(given.text));
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->core, given.core);
    EXPECT_EQ(parsed->prerelease, given.prerelease);
    EXPECT_EQ(parsed->description, QString::fromUtf8(given.description));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ReleaseVersionParsing,
    ::testing::Values(ParseCase{"1.4.2", {1, 4, 2}, {}, "1.4.2"},
                      ParseCase{"2.0.0-beta.3", {2, 0, 0}, {QStringLiteral("beta"), QStringLiteral("3")}, "2.0.0-beta.3"},
                      ParseCase{"1.5.0-dev.12", {1, 5, 0}, {}, "1.5.0"},
                      ParseCase{"1.4.0-beta.2-dev.7", {1, 4, 0}, {QStringLiteral("beta"), QStringLiteral("2")},
                                "1.4.0-beta.2"},
                      ParseCase{"1..2", {1, 2}, {}, "1..2"},
                      ParseCase{"+1.+2", {1, 2}, {}, "+1.+2"},
                      ParseCase{"1.0-+2", {1, 0}, {QStringLiteral("+2")}, "1.0-+2"},
                      ParseCase{"1.0.0-rc-1", {1, 0, 0}, {QStringLiteral("rc-1")}, "1.0.0-rc-1"}));

TEST(ReleaseVersionTest, rejectsTextsWithoutAPureNumericCore)
{
    for (const char* text : {"", "-", "1.2a", "v1.2", ".", "1. 2", " 1.2", "1.2 ", "99999999999999999999", "+", "-dev.3"})
        EXPECT_FALSE(ReleaseVersion::parse(QString::fromUtf8(text)).has_value()) << text;
}

TEST(ReleaseVersionTest, zeroPaddedCoresAreEqualWhateverTheirText)
{
    EXPECT_EQ(version("1.2"), version("1.2.0"));
    EXPECT_EQ(version("1.2.0.0"), version("1.2"));
    EXPECT_LT(version("1.2"), version("1.2.1"));
    EXPECT_LT(version("1.9"), version("1.10"));
    EXPECT_GT(version("2"), version("1.99.99"));
    EXPECT_LE(version("1.2"), version("1.2.0"));
    EXPECT_GE(version("1.2"), version("1.2.0"));
}

TEST(ReleaseVersionTest, followsSemanticVersionPrecedence)
{
    const std::vector<const char*> ascending{"1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
                                             "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",       "1.0.0"};
    for (size_t i = 0; i < ascending.size(); ++i) {
        for (size_t j = 0; j < ascending.size(); ++j) {
            EXPECT_EQ(version(ascending[i]) < version(ascending[j]), i < j) << ascending[i] << " < " << ascending[j];
            EXPECT_EQ(version(ascending[i]) == version(ascending[j]), i == j) << ascending[i] << " == " << ascending[j];
        }
    }
}

} // namespace

namespace {

TEST(ReleaseVersionTest, signedPrereleaseNumbersCompareAsNumbers)
{
    EXPECT_LT(version("1.0-+2"), version("1.0-10"));
    EXPECT_LT(version("1.0-9"), version("1.0-x"));
}

} // namespace
