#include "foundation/preferences_test_support.h"
#include "foundation/setup_progress.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using vl::foundation::SetupProgress;
using vl::test::TemporaryDefaults;

namespace {

const QString kProgressKey = QStringLiteral("setupProgress");

SetupProgress full()
{
    SetupProgress progress;
    progress.step = QStringLiteral("setUp.dictation");
    progress.chosen = {QStringLiteral("dictation"), QStringLiteral("clipboardHistory")};
    progress.plugins = {QStringLiteral("dictation"), QStringLiteral("clipboardHistory"), QStringLiteral("snippets")};
    progress.tookCommandSpace = true;
    progress.missingPermissions = {QStringLiteral("microphone"), QStringLiteral("accessibility")};
    return progress;
}

SetupProgress chosenOnly()
{
    SetupProgress progress;
    progress.chosen = {QStringLiteral("snippets")};
    return progress;
}

QJsonObject storedObject(vl::platform::UserDefaults& defaults)
{
    return QJsonDocument::fromJson(defaults.data(kProgressKey).value_or(QByteArray())).object();
}

TEST(SetupProgressTest, StoredProgressLoadsEqualAndSurvivesReopening)
{
    for (const SetupProgress& progress : {full(), chosenOnly()}) {
        TemporaryDefaults defaults;
        SetupProgress::store(*defaults, kProgressKey, progress);
        EXPECT_EQ(SetupProgress::load(*defaults, kProgressKey), progress);
        EXPECT_EQ(SetupProgress::load(*defaults.reopened(), kProgressKey), progress);
    }
}

TEST(SetupProgressTest, DocumentHasTheFiveKeysAndLeavesOutAMissingStep)
{
    TemporaryDefaults defaults;
    SetupProgress::store(*defaults, kProgressKey, full());
    QJsonObject object = storedObject(*defaults);
    EXPECT_EQ(object.value(QStringLiteral("step")).toString(), QStringLiteral("setUp.dictation"));
    EXPECT_EQ(object.value(QStringLiteral("tookCommandSpace")), QJsonValue(true));
    EXPECT_EQ(object.value(QStringLiteral("missingPermissions")).toArray().size(), 2);

    // A progress with a choice but no step is not empty: it is stored, without "step".
    SetupProgress::store(*defaults, kProgressKey, chosenOnly());
    object = storedObject(*defaults);
    EXPECT_FALSE(object.contains(QStringLiteral("step")));
    EXPECT_EQ(object.keys(), (QStringList{QStringLiteral("chosen"), QStringLiteral("missingPermissions"),
                                          QStringLiteral("plugins"), QStringLiteral("tookCommandSpace")}));
}

TEST(SetupProgressTest, StoringTheEmptyProgressRemovesTheKey)
{
    TemporaryDefaults defaults;
    SetupProgress::store(*defaults, kProgressKey, full());
    ASSERT_TRUE(defaults->contains(kProgressKey));
    SetupProgress::store(*defaults, kProgressKey, SetupProgress{});
    EXPECT_FALSE(defaults->contains(kProgressKey));
    EXPECT_TRUE(SetupProgress::load(*defaults, kProgressKey).isEmpty());
}

TEST(SetupProgressTest, UnreadableStoredValuesLoadAsEmptyAndStayStored)
{
    struct Case {
        const char* name;
        vl::platform::DefaultsValue stored;
    };
    const Case cases[] = {
        {"missing missingPermissions",
         QByteArray(R"({"chosen":["snippets"],"plugins":[],"tookCommandSpace":false})")},
        {"number among the chosen",
         QByteArray(R"({"chosen":[1],"plugins":[],"tookCommandSpace":false,"missingPermissions":[]})")},
        {"flag as text",
         QByteArray(R"({"chosen":[],"plugins":[],"tookCommandSpace":"yes","missingPermissions":[]})")},
        {"not JSON", QByteArray("{chosen")},
        {"a string instead of data",
         QStringLiteral(R"({"chosen":["snippets"],"plugins":[],"tookCommandSpace":false,"missingPermissions":[]})")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDefaults defaults;
        defaults->set(kProgressKey, c.stored);
        EXPECT_TRUE(SetupProgress::load(*defaults, kProgressKey).isEmpty());
        EXPECT_EQ(defaults->object(kProgressKey), c.stored);
    }
}

TEST(SetupProgressTest, ExtraMembersAreIgnored)
{
    TemporaryDefaults defaults;
    defaults->set(kProgressKey, QByteArray(R"({"step":"welcome","chosen":["snippets"],"plugins":["snippets"],)"
                                   R"("tookCommandSpace":true,"missingPermissions":[],"later":{"x":1}})"));
    SetupProgress expected;
    expected.step = QStringLiteral("welcome");
    expected.chosen = {QStringLiteral("snippets")};
    expected.plugins = {QStringLiteral("snippets")};
    expected.tookCommandSpace = true;
    EXPECT_EQ(SetupProgress::load(*defaults, kProgressKey), expected);
}

TEST(SetupProgressTest, EqualityComparesEveryFieldAndListOrder)
{
    SetupProgress reordered = full();
    std::swap(reordered.chosen[0], reordered.chosen[1]);
    EXPECT_NE(reordered, full());
    SetupProgress noStep = full();
    noStep.step.reset();
    EXPECT_NE(noStep, full());
    SetupProgress flag;
    flag.tookCommandSpace = true;
    EXPECT_FALSE(flag.isEmpty());
}

} // namespace
