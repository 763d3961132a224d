#include "support/joined_list.h"
#include "support/text_folding.h"

#include <gtest/gtest.h>

using namespace vl::support;

namespace {

TEST(TextFolding, FoldsCaseAndDiacritics)
{
    const struct {
        QString text;
        QString folded;
    } cases[] = {
        {"", ""},
        {"Hello World 42!", "hello world 42!"},
        {"Ärger", "arger"},
        {"CAFÉ", "cafe"},
        {"Cafe\u0301", "cafe"}, // already decomposed
        {"plúgins", "plugins"},
        {"Ça déjà vu", "ca deja vu"},
        {"Straße", "strasse"},
        {"STRAẞE", "strasse"},
        {"İstanbul", "istanbul"},
        {"ΣΊΣΥΦΟΣ", "σισυφοσ"},
        {"Ørsted Łódź", "ørsted łodz"},  // ø and ł are letters of their own
        {"한국어", "한국어"},            // Hangul recomposes
        {"Ａ", "ａ"},                    // width is not folded
        {"\U0001D400x", "\U0001D400x"}, // outside the basic plane, no case
        {"e\u0301\U0001F600", "e\U0001F600"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(foldCaseAndDiacritics(c.text), c.folded) << c.text.toStdString();
}

TEST(TextFolding, TextsDifferingOnlyInCaseAndAccentsFoldEqual)
{
    EXPECT_EQ(foldCaseAndDiacritics("Ärger"), foldCaseAndDiacritics("arger"));
    EXPECT_EQ(foldCaseAndDiacritics("résumé"), foldCaseAndDiacritics("RESUME"));
    EXPECT_NE(foldCaseAndDiacritics("Ärger"), foldCaseAndDiacritics("Aerger"));
}

TEST(JoinedList, UsesAndWithTheSerialComma)
{
    const struct {
        QStringList names;
        QString joined;
    } cases[] = {
        {{}, ""},
        {{"Accessibility"}, "Accessibility"},
        {{"Accessibility", "Microphone"}, "Accessibility and Microphone"},
        {{"A", "B", "C"}, "A, B, and C"},
        {{"A", "B", "C", "D"}, "A, B, C, and D"},
        {{"B", "A"}, "B and A"}, // order kept
    };
    for (const auto& c : cases)
        EXPECT_EQ(joinedList(c.names), c.joined) << c.names.join('|').toStdString();
}

} // namespace
