// Reading typed durations: units, clock forms, decimal commas, filler words, names on either side,
// and the texts that must stay unreadable.
#include "capabilities/timers/timer_duration_parser.h"

#include <gtest/gtest.h>

#include <optional>

using vl::timers::TimerDurationParser;

namespace {

struct Case {
    const char* text;
    double seconds; // 0: unreadable
    const char* name = nullptr;
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << '"' << c.text << '"';
}

class TimerDurationParserTable : public ::testing::TestWithParam<Case> {};

TEST_P(TimerDurationParserTable, ReadsTheDurationAndTheName)
{
    const Case& c = GetParam();
    const auto parsed = TimerDurationParser::parse(QString::fromUtf8(c.text));
    if (c.seconds == 0) {
        EXPECT_EQ(parsed, std::nullopt);
        return;
    }
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->duration, c.seconds);
    EXPECT_EQ(parsed->name, c.name ? std::optional<QString>(QString::fromUtf8(c.name)) : std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Texts, TimerDurationParserTable,
                         ::testing::Values(Case{"5", 300}, Case{"5m", 300}, Case{"5 min", 300},
                                           Case{"5 Minutes", 300}, Case{"1h30m", 5400}, Case{"1h 30m", 5400},
                                           Case{"1 h 30 m", 5400}, Case{"1h30", 5400}, Case{"5m30", 330},
                                           Case{"1h 30 20", 5420}, Case{"5m 5m", 600}, Case{"30s 1h", 3630},
                                           Case{"1:30", 90}, Case{"90:00", 5400}, Case{"1:00:00", 3600},
                                           Case{"1:60", 0}, Case{"1:", 0}, Case{":30", 0}, Case{"1:2:3:4", 0},
                                           Case{"1.5:30", 0}, Case{"1,5h", 5400}, Case{"1,5 h", 5400},
                                           Case{"2,25 min", 135}, Case{"2,5 min", 150}, Case{"1,000 min", 60000},
                                           Case{"tea 25", 1500, "tea"}, Case{"25 tea", 1500, "tea"},
                                           Case{"Tea for 5 min", 300, "Tea"}, Case{"in 5 min", 300},
                                           Case{"for 10 minutes", 600}, Case{"5 min, tea", 300, "tea"},
                                           Case{"5 apples", 300, "apples"}, Case{"1 30", 60, "30"},
                                           Case{"20s 5", 20, "5"}, Case{"a b c d e f g 5 min", 300, "a b c d e f g"},
                                           Case{"0.5s", 1}, Case{"0", 0}, Case{"0 min", 0}, Case{"0.4s", 0},
                                           Case{"-5", 0}, Case{".5 min", 0}, Case{"5.", 0}, Case{"for", 0},
                                           Case{"30h", 108000}, Case{"5 mins 3 parsecs", 303, "parsecs"}, Case{"for for 5 min", 300},
                                           Case{"tea\n5m", 300, "tea"}, Case{"", 0}, Case{"  ", 0},
                                           Case{"\xd9\xa5 min", 0}, Case{"2 hrs 5 secs", 7205}));

TEST(TimerDurationParser, ATextLongerThan200CharactersIsUnreadable)
{
    const QString valid = QStringLiteral("5 min ") + QString(194, u'x');
    ASSERT_EQ(valid.size(), 200);
    EXPECT_TRUE(TimerDurationParser::parse(valid).has_value());
    EXPECT_EQ(TimerDurationParser::parse(valid + u'x'), std::nullopt);
}

TEST(TimerDurationParser, CountsUserPerceivedCharactersNotCodeUnits)
{
    // A flag is four UTF-16 code units but one character: 3 + 197 characters are within bounds.
    QString flags;
    for (int i = 0; i < 197; ++i)
        flags += QString::fromUtf8("\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa");
    const auto parsed = TimerDurationParser::parse(QStringLiteral("5m ") + flags);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->name, flags);
    EXPECT_EQ(TimerDurationParser::parse(QStringLiteral("5m x") + flags), std::nullopt);
}

TEST(TimerDurationParser, TheLongestRunWinsAndTheStartWinsAtEqualLength)
{
    // "5 10": no two-word run; the one-word run at the start wins over the end.
    EXPECT_EQ(TimerDurationParser::parse(QStringLiteral("5 10")),
              (TimerDurationParser::Parsed{300, QStringLiteral("10")}));
    // A run has at most six words: the rest is the name, even when it reads as a duration.
    EXPECT_EQ(TimerDurationParser::parse(QStringLiteral("1 h 2 m 3 s 4 m")),
              (TimerDurationParser::Parsed{3723, QStringLiteral("4 m")}));
    EXPECT_EQ(TimerDurationParser::parse(QStringLiteral("x for 1 h 2 m 3 s")),
              (TimerDurationParser::Parsed{3723, QStringLiteral("x")}));
}

TEST(TimerDurationParser, NamesLoseFillerWordsAndCommasAtTheirEnds)
{
    EXPECT_EQ(TimerDurationParser::nameOfWords(QStringList{QStringLiteral("for"), QStringLiteral("tea,"), QStringLiteral("in")}),
              QStringLiteral("tea"));
    EXPECT_EQ(TimerDurationParser::nameOfWords(QStringList{QStringLiteral("In"), QStringLiteral("FOR")}), std::nullopt);
    EXPECT_EQ(TimerDurationParser::nameOfWords(QStringList{QStringLiteral(",")}), std::nullopt);
}

} // namespace
