#include "foundation/take_folder_name.h"

#include <gtest/gtest.h>

#include <QString>

using vl::foundation::isTakeFolderName;

namespace {

struct NameCase {
    const char16_t* name;
    bool isTake;
};

class TakeFolderNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(TakeFolderNameTest, FollowsTheStartTimeRule)
{
    const NameCase& c = GetParam();
    EXPECT_EQ(isTakeFolderName(QStringView(c.name)), c.isTake) << QString::fromUtf16(c.name).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Names, TakeFolderNameTest,
    ::testing::Values(
        NameCase{u"1700000000", true},     // ten digits
        NameCase{u"1700000000-2", true},   // with a counter
        NameCase{u"1700000000-0", true},   // a zero counter is still digits
        NameCase{u"1700000000-012", true}, // the counter may begin with "0"
        NameCase{u"17000000001234", true}, // more than ten digits
        NameCase{u"0", true},              // the zero time stamp
        NameCase{u"0-3", true},
        NameCase{u"", false},
        NameCase{u"-", false},
        NameCase{u"-1", false},              // empty first group
        NameCase{u"1700000000-", false},     // empty counter
        NameCase{u"1700000000-1-2", false},  // three groups
        NameCase{u"170000000", false},       // nine digits
        NameCase{u"0123456789", false},      // leading zero
        NameCase{u"00", false},              // zero, but not the one-digit "0"
        NameCase{u"notes", false},
        NameCase{u"1700000000a", false},
        NameCase{u"1700000000-a", false},
        NameCase{u" 1700000000", false},
        NameCase{u"\u0661\u0667\u0660\u0660\u0660\u0660\u0660\u0660\u0660\u0660", false}, // Arabic-Indic digits
        NameCase{u"\uff11700000000", false})); // a full-width first digit

} // namespace
