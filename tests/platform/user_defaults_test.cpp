#include "platform/bundle_info.h"
#include "platform/user_defaults.h"
#include "support/coding.h"
#include "support/log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <cmath>
#include <sys/stat.h>
#include <limits>

using vl::platform::BundleInfo;
using vl::platform::DefaultsValue;
using vl::platform::UserDefaults;
using Type = DefaultsValue::Type;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;

namespace {

QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

class UserDefaultsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const QString& name = QStringLiteral("prefs.json")) const { return dir.filePath(name); }

    QTemporaryDir dir;
};

const QDateTime kDate = QDateTime::fromMSecsSinceEpoch(1'700'000'000'123, Qt::UTC);

DefaultsValue::Dictionary everyKind()
{
    DefaultsValue::Dictionary nested;
    nested.insert(QStringLiteral("flag"), true);
    nested.insert(QStringLiteral("one"), 1);
    nested.insert(QStringLiteral("list"), QStringList{QStringLiteral("b"), QStringLiteral("a")});
    DefaultsValue::Dictionary values;
    values.insert(QStringLiteral("bool"), true);
    values.insert(QStringLiteral("boolFalse"), false);
    values.insert(QStringLiteral("int"), 1);
    values.insert(QStringLiteral("intZero"), 0);
    values.insert(QStringLiteral("intMax"), std::numeric_limits<qint64>::max());
    values.insert(QStringLiteral("intMin"), std::numeric_limits<qint64>::min());
    values.insert(QStringLiteral("real"), 1.0);
    values.insert(QStringLiteral("realFraction"), -0.125);
    values.insert(QStringLiteral("realNaN"), std::nan(""));
    values.insert(QStringLiteral("realInfinity"), -HUGE_VAL);
    values.insert(QStringLiteral("string"), "42");
    values.insert(QStringLiteral("stringTrue"), "true");
    values.insert(QStringLiteral("data"), QByteArray("\x00\xff{\"type\"", 10));
    values.insert(QStringLiteral("date"), kDate);
    values.insert(QStringLiteral("array"), DefaultsValue::Array{1, "1", true, 1.5, DefaultsValue::Array{}});
    values.insert(QStringLiteral("dictionary"), nested);
    return values;
}

} // namespace

// ---- type tagging -----------------------------------------------------------------------------

TEST_F(UserDefaultsTest, EveryKindSurvivesAReopenWithItsType)
{
    const DefaultsValue::Dictionary values = everyKind();
    {
        UserDefaults defaults(path());
        for (auto it = values.constBegin(); it != values.constEnd(); ++it)
            defaults.set(it.key(), it.value());
    }
    UserDefaults reopened(path());
    ASSERT_EQ(reopened.keys(), values.keys());
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        const auto read = reopened.object(it.key());
        ASSERT_TRUE(read.has_value()) << it.key().toStdString();
        EXPECT_EQ(read->type(), it.value().type()) << it.key().toStdString();
        EXPECT_TRUE(*read == it.value()) << it.key().toStdString();
    }
    EXPECT_EQ(reopened.date(QStringLiteral("date")), kDate);
    EXPECT_TRUE(std::isnan(reopened.doubleValue(QStringLiteral("realNaN"))));
    EXPECT_EQ(reopened.integerValue(QStringLiteral("intMin")), std::numeric_limits<qint64>::min());
}

TEST_F(UserDefaultsTest, FileTagsEachValueWithItsKind)
{
    {
        UserDefaults defaults(path());
        defaults.set(QStringLiteral("flag"), true);
        defaults.set(QStringLiteral("count"), 1);
        defaults.set(QStringLiteral("word"), "1");
    }
    const QJsonObject root = QJsonDocument::fromJson(readFile(path())).object();
    EXPECT_EQ(root.value(QStringLiteral("version")).toInt(), 1);
    const QJsonObject values = root.value(QStringLiteral("values")).toObject();
    EXPECT_EQ(values.value(QStringLiteral("flag")).toObject(),
              (QJsonObject{{QStringLiteral("type"), QStringLiteral("boolean")}, {QStringLiteral("value"), true}}));
    EXPECT_EQ(values.value(QStringLiteral("count")).toObject(),
              (QJsonObject{{QStringLiteral("type"), QStringLiteral("integer")}, {QStringLiteral("value"), 1}}));
    EXPECT_EQ(values.value(QStringLiteral("word")).toObject(),
              (QJsonObject{{QStringLiteral("type"), QStringLiteral("string")}, {QStringLiteral("value"), QStringLiteral("1")}}));
}

TEST(DefaultsValueTest, KindsNeverCompareEqualAcrossTypes)
{
    EXPECT_FALSE(DefaultsValue(true) == DefaultsValue(1));
    EXPECT_FALSE(DefaultsValue(1) == DefaultsValue(1.0));
    EXPECT_FALSE(DefaultsValue(1) == DefaultsValue("1"));
    EXPECT_FALSE(DefaultsValue("abc") == DefaultsValue(QByteArray("abc")));
    EXPECT_FALSE(DefaultsValue(QStringList{QStringLiteral("a")}) == DefaultsValue(DefaultsValue::Array{true}));
    EXPECT_TRUE(DefaultsValue(std::nan("")) == DefaultsValue(std::nan("")));
    EXPECT_EQ(DefaultsValue("text").type(), Type::string);
    EXPECT_EQ(DefaultsValue(7u).type(), Type::integer);
    EXPECT_EQ(DefaultsValue(0.5f).type(), Type::real);
}

TEST(DefaultsValueTest, MalformedTaggedValuesAreRefused)
{
    const char* cases[] = {
        R"({"type":"boolean","value":1})",
        R"({"type":"integer","value":1.5})",
        R"({"type":"integer","value":"1"})",
        R"({"type":"string","value":1})",
        R"({"type":"real","value":"1.5"})",
        R"({"type":"data","value":"***"})",
        R"({"type":"date","value":"2024-01-01"})",
        R"({"type":"array","value":[true]})",
        R"({"type":"dictionary","value":{"k":null}})",
        R"({"type":"set","value":[]})",
        R"({"value":true})",
        R"({"type":"boolean"})",
    };
    for (const char* text : cases) {
        const QJsonValue json = QJsonDocument::fromJson(text).object();
        EXPECT_THROW(DefaultsValue::fromJson(json), vl::support::DecodingError) << text;
    }
}

TEST(DefaultsValueDeathTest, OutOfRangeValuesArePreconditionFailures)
{
    EXPECT_DEATH(DefaultsValue{std::numeric_limits<quint64>::max()}, "must fit 63 bits");
    EXPECT_DEATH(DefaultsValue{QDateTime()}, "must be valid");
}

// ---- reading rules ----------------------------------------------------------------------------

struct ReadingRow {
    const char* name;
    std::optional<DefaultsValue> stored;
    bool boolValue;
    std::optional<bool> strictBool;
    qint64 integerValue;
    double doubleValue;
    std::optional<QString> string;
};

void PrintTo(const ReadingRow& row, std::ostream* os)
{
    *os << row.name;
}

class ReadingRulesTest : public UserDefaultsTest, public ::testing::WithParamInterface<ReadingRow> {};

TEST_P(ReadingRulesTest, TypedGettersFollowTheTable)
{
    const ReadingRow& row = GetParam();
    const QString key = QStringLiteral("key");
    UserDefaults defaults(path());
    defaults.setOrRemove(key, row.stored);
    EXPECT_EQ(defaults.boolValue(key), row.boolValue);
    EXPECT_EQ(defaults.strictBool(key), row.strictBool);
    EXPECT_EQ(defaults.integerValue(key), row.integerValue);
    EXPECT_DOUBLE_EQ(defaults.doubleValue(key), row.doubleValue);
    EXPECT_EQ(defaults.string(key), row.string);
}

const DefaultsValue kData(QByteArray("yes"));

INSTANTIATE_TEST_SUITE_P(
    Table, ReadingRulesTest,
    ::testing::Values(
        // name, stored, boolValue, strictBool, integerValue, doubleValue, string
        ReadingRow{"absent", std::nullopt, false, std::nullopt, 0, 0.0, std::nullopt},
        ReadingRow{"boolTrue", DefaultsValue(true), true, true, 1, 1.0, std::nullopt},
        ReadingRow{"boolFalse", DefaultsValue(false), false, false, 0, 0.0, std::nullopt},
        ReadingRow{"intSeven", DefaultsValue(7), true, true, 7, 7.0, std::nullopt},
        ReadingRow{"intZero", DefaultsValue(0), false, false, 0, 0.0, std::nullopt},
        ReadingRow{"intNegative", DefaultsValue(-1), true, true, -1, -1.0, std::nullopt},
        ReadingRow{"realPositive", DefaultsValue(2.9), true, true, 2, 2.9, std::nullopt},
        ReadingRow{"realNegative", DefaultsValue(-2.9), true, true, -2, -2.9, std::nullopt},
        ReadingRow{"realZero", DefaultsValue(0.0), false, false, 0, 0.0, std::nullopt},
        ReadingRow{"realHuge", DefaultsValue(1e300), true, true, 0, 1e300, std::nullopt},
        ReadingRow{"stringYES", DefaultsValue("YES"), true, std::nullopt, 0, 0.0, QStringLiteral("YES")},
        ReadingRow{"stringTrue", DefaultsValue("True"), true, std::nullopt, 0, 0.0, QStringLiteral("True")},
        ReadingRow{"stringOne", DefaultsValue("1"), true, std::nullopt, 0, 0.0, QStringLiteral("1")},
        ReadingRow{"stringNo", DefaultsValue("no"), false, std::nullopt, 0, 0.0, QStringLiteral("no")},
        ReadingRow{"stringNumber", DefaultsValue("42"), false, std::nullopt, 0, 0.0, QStringLiteral("42")},
        ReadingRow{"stringFraction", DefaultsValue("3.5"), false, std::nullopt, 0, 0.0, QStringLiteral("3.5")},
        ReadingRow{"dataYes", kData, false, std::nullopt, 0, 0.0, std::nullopt},
        ReadingRow{"date", DefaultsValue(kDate), false, std::nullopt, 0, 0.0, std::nullopt},
        ReadingRow{"arrayOfTrue", DefaultsValue(DefaultsValue::Array{true}), false, std::nullopt, 0, 0.0, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UserDefaultsTest, ContainerAndBinaryGettersAcceptOnlyTheirOwnKind)
{
    UserDefaults defaults(path());
    defaults.set(QStringLiteral("text"), "aGVsbG8=");
    defaults.set(QStringLiteral("bytes"), QByteArray("hello"));
    defaults.set(QStringLiteral("when"), kDate);
    defaults.set(QStringLiteral("seconds"), 1.0);
    defaults.set(QStringLiteral("names"), QStringList{QStringLiteral("b"), QStringLiteral("a")});
    defaults.set(QStringLiteral("mixed"), DefaultsValue::Array{"a", 1});
    defaults.set(QStringLiteral("map"), DefaultsValue::Dictionary{{QStringLiteral("k"), "v"}});

    EXPECT_EQ(defaults.data(QStringLiteral("bytes")), QByteArray("hello"));
    EXPECT_EQ(defaults.data(QStringLiteral("text")), std::nullopt);
    EXPECT_EQ(defaults.date(QStringLiteral("when")), kDate);
    EXPECT_EQ(defaults.date(QStringLiteral("seconds")), std::nullopt);
    EXPECT_EQ(defaults.stringArray(QStringLiteral("names")), (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
    EXPECT_EQ(defaults.stringArray(QStringLiteral("mixed")), std::nullopt);
    EXPECT_EQ(defaults.stringArray(QStringLiteral("text")), std::nullopt);
    EXPECT_EQ(defaults.array(QStringLiteral("mixed"))->size(), 2);
    EXPECT_EQ(defaults.array(QStringLiteral("map")), std::nullopt);
    ASSERT_TRUE(defaults.dictionary(QStringLiteral("map")).has_value());
    EXPECT_TRUE(*defaults.dictionary(QStringLiteral("map")) == (DefaultsValue::Dictionary{{QStringLiteral("k"), "v"}}));
    EXPECT_EQ(defaults.dictionary(QStringLiteral("names")), std::nullopt);
}

// ---- notifications ----------------------------------------------------------------------------

TEST_F(UserDefaultsTest, ValueChangedOnlyOnRealChangeWhileEveryAssignmentIsAnnounced)
{
    UserDefaults defaults(path());
    QSignalSpy changed(&defaults, &UserDefaults::valueChanged);
    QSignalSpy assigned(&defaults, &UserDefaults::keyAssigned);
    const QString key = QStringLiteral("flag");

    defaults.set(key, true);
    defaults.set(key, true);           // same value
    defaults.set(key, 1);              // same truth, other kind: a change
    defaults.set(key, std::nan(""));   // change
    defaults.set(key, std::nan(""));   // NaN again: no change
    defaults.remove(key);              // change
    defaults.remove(key);              // nothing to remove
    defaults.remove(QStringLiteral("other"));

    EXPECT_EQ(changed.count(), 4);
    for (const auto& arguments : changed)
        EXPECT_EQ(arguments.at(0).toString(), key);
    ASSERT_EQ(assigned.count(), 8);
    EXPECT_EQ(assigned.at(7).at(0).toString(), QStringLiteral("other"));
}

TEST_F(UserDefaultsTest, AnUnchangedValueDoesNotRewriteTheFile)
{
    UserDefaults defaults(path());
    defaults.set(QStringLiteral("flag"), true);
    // Replace the file behind the store's back: only a real write would bring the flag back.
    QFile::remove(path());
    defaults.set(QStringLiteral("flag"), true);
    EXPECT_FALSE(QFile::exists(path()));
    defaults.set(QStringLiteral("flag"), false);
    EXPECT_TRUE(QFile::exists(path()));
}

TEST_F(UserDefaultsTest, ChangesFromAWorkerThreadAreSignalledOnTheOwnersThread)
{
    UserDefaults defaults(path());
    QThread* signalledOn = nullptr;
    QObject::connect(&defaults, &UserDefaults::valueChanged, &defaults,
                     [&signalledOn] { signalledOn = QThread::currentThread(); }, Qt::DirectConnection);
    QSignalSpy changed(&defaults, &UserDefaults::valueChanged);

    QThread* worker = QThread::create([&defaults] { defaults.set(QStringLiteral("fromWorker"), 3); });
    worker->start();
    ASSERT_TRUE(worker->wait(10'000));
    delete worker;
    EXPECT_EQ(defaults.integerValue(QStringLiteral("fromWorker")), 3); // visible at once
    EXPECT_EQ(changed.count(), 0);                                      // queued to the owner
    ASSERT_TRUE(changed.wait(5'000));
    EXPECT_EQ(signalledOn, QThread::currentThread());
}

TEST_F(UserDefaultsTest, ReloadSignalsOnlyTheKeysThatDiffer)
{
    UserDefaults defaults(path());
    defaults.set(QStringLiteral("kept"), "same");
    defaults.set(QStringLiteral("edited"), 1);
    defaults.set(QStringLiteral("dropped"), true);
    {
        UserDefaults other(path());
        other.set(QStringLiteral("edited"), 2);
        other.remove(QStringLiteral("dropped"));
        other.set(QStringLiteral("added"), 0.5);
    }
    QSignalSpy changed(&defaults, &UserDefaults::valueChanged);
    EXPECT_TRUE(defaults.reload());
    QStringList keys;
    for (const auto& arguments : changed)
        keys.append(arguments.at(0).toString());
    EXPECT_THAT(keys, ElementsAre(QStringLiteral("added"), QStringLiteral("dropped"), QStringLiteral("edited")));
    EXPECT_EQ(defaults.integerValue(QStringLiteral("edited")), 2);
    EXPECT_FALSE(defaults.contains(QStringLiteral("dropped")));
}

// ---- registered defaults ------------------------------------------------------------------------

TEST_F(UserDefaultsTest, RegisteredDefaultsAnswerUntilAValueIsStoredAndAreNeverWritten)
{
    UserDefaults defaults(path());
    QSignalSpy changed(&defaults, &UserDefaults::valueChanged);
    defaults.registerDefaults({{QStringLiteral("sendsReports"), true}, {QStringLiteral("limit"), 5}});
    EXPECT_EQ(changed.count(), 2);
    EXPECT_TRUE(defaults.boolValue(QStringLiteral("sendsReports")));
    EXPECT_THAT(defaults.keys(), IsEmpty());
    EXPECT_EQ(defaults.dictionaryRepresentation().size(), 2);

    changed.clear();
    defaults.set(QStringLiteral("limit"), 5); // the value read does not change
    EXPECT_EQ(changed.count(), 0);
    defaults.set(QStringLiteral("sendsReports"), false);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(defaults.boolValue(QStringLiteral("sendsReports")));
    defaults.remove(QStringLiteral("sendsReports"));
    EXPECT_EQ(changed.count(), 2);
    EXPECT_TRUE(defaults.boolValue(QStringLiteral("sendsReports")));

    UserDefaults reopened(path());
    EXPECT_THAT(reopened.keys(), ElementsAre(QStringLiteral("limit")));
    EXPECT_FALSE(reopened.contains(QStringLiteral("sendsReports")));
}

// ---- broken files ---------------------------------------------------------------------------------

struct CorruptRow {
    const char* name;
    QByteArray bytes;
    const char* reason;
};

void PrintTo(const CorruptRow& row, std::ostream* os)
{
    *os << row.name;
}

class CorruptFileTest : public UserDefaultsTest, public ::testing::WithParamInterface<CorruptRow> {};

TEST_P(CorruptFileTest, IsSetAsideWithItsBytesReportedAndTheDomainStartsEmpty)
{
    const CorruptRow& row = GetParam();
    writeFile(path(), row.bytes);
    vl::support::ScopedLogCapture capture;

    UserDefaults defaults(path());
    EXPECT_THAT(defaults.keys(), IsEmpty());
    EXPECT_FALSE(QFile::exists(path()));
    const QStringList entries = entriesOf(dir.path());
    ASSERT_EQ(entries.size(), 1);
    EXPECT_THAT(entries.at(0).toStdString(), MatchesRegex(R"(prefs\.corrupt-[0-9]{8}-[0-9]{6}\.json)"));
    EXPECT_EQ(readFile(dir.filePath(entries.at(0))), row.bytes);
    EXPECT_THAT(capture.messages(QStringLiteral("user-defaults")),
                ElementsAre(QStringLiteral("user defaults set aside domain=prefs reason=%1 file=%2")
                                .arg(QLatin1String(row.reason), entries.at(0))));

    defaults.set(QStringLiteral("fresh"), true);
    EXPECT_EQ(readFile(dir.filePath(entries.at(0))), row.bytes);
    EXPECT_TRUE(UserDefaults(path()).boolValue(QStringLiteral("fresh")));
}

INSTANTIATE_TEST_SUITE_P(
    Table, CorruptFileTest,
    ::testing::Values(
        CorruptRow{"notJson", "{\"version\": 1, \"values\": {", "not-json"},
        CorruptRow{"empty", "", "not-json"},
        CorruptRow{"array", "[]", "wrong-shape"},
        CorruptRow{"noValues", R"({"version": 1})", "wrong-shape"},
        CorruptRow{"versionZero", R"({"version": 0, "values": {}})", "unknown-version"}),
    [](const auto& info) { return std::string(info.param.name); });

// One value the file cannot give back costs that value alone: the others stay, the file as it was is
// kept as a copy, and it is written again without the value at once.
TEST_F(UserDefaultsTest, AValueThatDoesNotDecodeIsDroppedAndTheRestKept)
{
    struct Row {
        const char* name;
        QByteArray value;
    };
    const Row rows[] = {
        {"untagged", "true"},
        {"mistagged", R"({"type": "boolean", "value": 1})"},
        {"dateFarInThePast", R"({"type": "date", "value": -1e300})"},
        {"dateFarInTheFuture", R"({"type": "date", "value": 1e300})"},
        {"unknownType", R"({"type": "colour", "value": "red"})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("prefs.json"));
        const QByteArray bytes = R"({"version": 1, "values": {"bad": )" + row.value
                                 + R"(, "kept": {"type": "string", "value": "yes"}, "count": {"type": "integer", "value": 3}}})";
        writeFile(file, bytes);
        vl::support::ScopedLogCapture capture;

        UserDefaults defaults(file);
        EXPECT_THAT(defaults.keys(), ElementsAre(QStringLiteral("count"), QStringLiteral("kept")));
        EXPECT_EQ(defaults.string(QStringLiteral("kept")), QStringLiteral("yes"));
        EXPECT_EQ(defaults.integerValue(QStringLiteral("count")), 3);
        const QStringList copies = QDir(folder.path()).entryList({QStringLiteral("prefs.damaged-*")}, QDir::Files);
        ASSERT_EQ(copies.size(), 1);
        EXPECT_EQ(readFile(folder.filePath(copies.at(0))), bytes);
        EXPECT_THAT(capture.messages(QStringLiteral("user-defaults")),
                    ElementsAre(QStringLiteral("user defaults value dropped domain=prefs key=bad"),
                                QStringLiteral("user defaults copy kept domain=prefs file=%1").arg(copies.at(0))));
        // Rewritten without it, so the next start reads a clean file and keeps no second copy.
        EXPECT_THAT(UserDefaults(file).keys(), ElementsAre(QStringLiteral("count"), QStringLiteral("kept")));
        EXPECT_EQ(QDir(folder.path()).entryList({QStringLiteral("prefs.damaged-*")}, QDir::Files).size(), 1);
    }
}

TEST_F(UserDefaultsTest, ASecondCorruptFileNeverReplacesTheFirstSetAside)
{
    writeFile(path(), "first");
    UserDefaults defaults(path());
    writeFile(path(), "second");
    EXPECT_FALSE(defaults.reload());

    QList<QByteArray> contents;
    for (const QString& entry : entriesOf(dir.path()))
        contents.append(readFile(dir.filePath(entry)));
    std::sort(contents.begin(), contents.end());
    EXPECT_THAT(contents, ElementsAre(QByteArray("first"), QByteArray("second")));
}

TEST_F(UserDefaultsTest, AnUnreadableFileIsLeftAloneAndNeverWritten)
{
    // A folder standing where the file must be cannot be read as one.
    ASSERT_TRUE(QDir().mkpath(path()));
    vl::support::ScopedLogCapture capture;
    UserDefaults defaults(path());
    defaults.set(QStringLiteral("flag"), true);

    EXPECT_TRUE(defaults.boolValue(QStringLiteral("flag")));
    EXPECT_TRUE(QFileInfo(path()).isDir());
    EXPECT_FALSE(defaults.synchronize());
    // One line for the refusal, however many changes the run makes.
    defaults.set(QStringLiteral("flag"), false);
    EXPECT_THAT(capture.messages(QStringLiteral("user-defaults")),
                ElementsAre(QStringLiteral("user defaults kept read-only domain=prefs reason=not-a-file"),
                            QStringLiteral("user defaults not written domain=prefs reason=read-only")));
    EXPECT_THAT(entriesOf(dir.path()), ElementsAre(QStringLiteral("prefs.json")));
}

TEST_F(UserDefaultsTest, APipeAtThePathIsNeitherWaitedOnNorReplaced)
{
    // Opening a pipe without a writer for reading would block for ever.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path()).constData(), 0600), 0);
    vl::support::ScopedLogCapture capture;
    UserDefaults defaults(path());
    defaults.set(QStringLiteral("flag"), true);

    EXPECT_FALSE(defaults.reload());
    struct stat status {};
    ASSERT_EQ(::lstat(QFile::encodeName(path()).constData(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
    EXPECT_THAT(capture.messages(QStringLiteral("user-defaults")),
                ElementsAre(QStringLiteral("user defaults kept read-only domain=prefs reason=not-a-file"),
                            QStringLiteral("user defaults not written domain=prefs reason=read-only"),
                            QStringLiteral("user defaults kept read-only domain=prefs reason=not-a-file")));
    EXPECT_THAT(entriesOf(dir.path()), ElementsAre(QStringLiteral("prefs.json")));
}

TEST_F(UserDefaultsTest, ALaterReleasesFileIsReadButKeptAsItIs)
{
    const QByteArray later = R"({"version": 2, "values": {"count": {"type": "integer", "value": 7}}, "extra": 1})";
    writeFile(path(), later);
    vl::support::ScopedLogCapture capture;
    UserDefaults defaults(path());
    EXPECT_EQ(defaults.integerValue(QStringLiteral("count")), 7);
    defaults.set(QStringLiteral("count"), 8);
    EXPECT_FALSE(defaults.synchronize());

    EXPECT_EQ(readFile(path()), later);
    EXPECT_THAT(entriesOf(dir.path()), ElementsAre(QStringLiteral("prefs.json")));
    EXPECT_THAT(capture.messages(QStringLiteral("user-defaults")),
                ElementsAre(QStringLiteral("user defaults kept read-only domain=prefs reason=newer-version readable=1"),
                            QStringLiteral("user defaults not written domain=prefs reason=read-only")));

    // A later release's file whose values this release cannot read is kept all the same.
    const QByteArray unknownForm = R"({"version": 3, "values": [1, 2]})";
    writeFile(path(), unknownForm);
    EXPECT_FALSE(defaults.reload());
    defaults.set(QStringLiteral("count"), 9);
    EXPECT_EQ(readFile(path()), unknownForm);
}

TEST_F(UserDefaultsTest, AnOversizedFileIsSetAsideUnreadAndUntouched)
{
    QByteArray huge = R"({"version": 1, "values": {"pad": {"type": "string", "value": ")";
    huge.append(QByteArray(9 << 20, 'x'));
    huge.append(R"("}}})");
    writeFile(path(), huge);
    vl::support::ScopedLogCapture capture;
    UserDefaults defaults(path());

    EXPECT_THAT(defaults.keys(), IsEmpty());
    const QStringList entries = entriesOf(dir.path());
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(readFile(dir.filePath(entries.at(0))), huge);
    EXPECT_THAT(capture.messages(QStringLiteral("user-defaults")),
                ElementsAre(QStringLiteral("user defaults set aside domain=prefs reason=too-large file=%1")
                                .arg(entries.at(0))));
}

TEST_F(UserDefaultsTest, ALinkedSettingsFileStaysALinkAndSavesReachItsTarget)
{
    // A dotfiles checkout: the settings file is a relative link into another folder.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("dotfiles")));
    const QString target = dir.filePath(QStringLiteral("dotfiles/prefs.json"));
    writeFile(target, R"({"version": 1, "values": {}})");
    ASSERT_TRUE(QFile::link(QStringLiteral("dotfiles/prefs.json"), path()));

    UserDefaults defaults(path());
    defaults.set(QStringLiteral("count"), 3);

    EXPECT_TRUE(QFileInfo(path()).isSymLink());
    EXPECT_EQ(UserDefaults(target).integerValue(QStringLiteral("count")), 3);
    EXPECT_THAT(entriesOf(dir.filePath(QStringLiteral("dotfiles"))), ElementsAre(QStringLiteral("prefs.json")));

    // A loop of links leads nowhere: it is kept, and that is said.
    const QString looped = path(QStringLiteral("loop.json"));
    ASSERT_TRUE(QFile::link(QStringLiteral("loop.json"), looped));
    vl::support::ScopedLogCapture capture;
    UserDefaults loop(looped);
    loop.set(QStringLiteral("count"), 1);
    EXPECT_TRUE(QFileInfo(looped).isSymLink());
    EXPECT_THAT(capture.messages(QStringLiteral("user-defaults")),
                ElementsAre(QStringLiteral("user defaults kept read-only domain=loop reason=unreadable code=%1").arg(ELOOP),
                            QStringLiteral("user defaults not written domain=loop reason=read-only")));
}

TEST_F(UserDefaultsTest, TemporaryFilesOfKilledSavesAreSweptWhenTheFileIsRead)
{
    writeFile(path(), R"({"version": 1, "values": {}})");
    const QString stale = path(QStringLiteral(".prefs.json.0B7E8B0A-3C57-4E64-9A8B-3D2C1B0A9F8E.tmp"));
    const QString fresh = path(QStringLiteral(".prefs.json.1B7E8B0A-3C57-4E64-9A8B-3D2C1B0A9F8E.tmp"));
    const QString foreign = path(QStringLiteral(".other.json.2B7E8B0A-3C57-4E64-9A8B-3D2C1B0A9F8E.tmp"));
    const QString notOurs = path(QStringLiteral(".prefs.json.notes.tmp"));
    for (const QString& file : {stale, fresh, foreign, notOurs})
        writeFile(file, "partial");
    // Killed saves happened a while ago; a save of this very moment may still be going on.
    const QDateTime past = QDateTime::currentDateTime().addSecs(-3600);
    for (const QString& file : {stale, foreign, notOurs}) {
        QFile handle(file);
        ASSERT_TRUE(handle.open(QIODevice::ReadWrite));
        ASSERT_TRUE(handle.setFileTime(past, QFileDevice::FileModificationTime));
    }

    UserDefaults defaults(path());
    EXPECT_FALSE(QFile::exists(stale));
    EXPECT_TRUE(QFile::exists(fresh));
    EXPECT_TRUE(QFile::exists(foreign));
    EXPECT_TRUE(QFile::exists(notOurs));
}

TEST_F(UserDefaultsTest, AFailedWriteIsReportedAndRetried)
{
    const QString blocker = dir.filePath(QStringLiteral("Vellumet"));
    writeFile(blocker, "not a folder");
    const QString file = blocker + QStringLiteral("/prefs.json");
    vl::support::ScopedLogCapture capture;
    UserDefaults defaults(file);
    defaults.set(QStringLiteral("count"), 2);

    EXPECT_EQ(defaults.integerValue(QStringLiteral("count")), 2);
    EXPECT_THAT(capture.messages(QStringLiteral("user-defaults")),
                ElementsAre(QStringLiteral("user defaults not written domain=prefs code=%1").arg(ENOTDIR)));
    EXPECT_FALSE(defaults.synchronize());

    ASSERT_TRUE(QFile::remove(blocker));
    EXPECT_TRUE(defaults.synchronize());
    EXPECT_EQ(UserDefaults(file).integerValue(QStringLiteral("count")), 2);
    EXPECT_EQ(QFileInfo(blocker).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
}

TEST_F(UserDefaultsTest, WritesLeaveNoTemporaryFilesBehind)
{
    UserDefaults defaults(path());
    for (int i = 0; i < 5; ++i)
        defaults.set(QStringLiteral("count"), i);
    EXPECT_THAT(entriesOf(dir.path()), ElementsAre(QStringLiteral("prefs.json")));
    EXPECT_EQ(QFileInfo(path()).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
}

// ---- shared domains -------------------------------------------------------------------------------

class SharedDomainsTest : public UserDefaultsTest {
protected:
    void SetUp() override
    {
        UserDefaultsTest::SetUp();
        BundleInfo::setMainForTesting(BundleInfo::fromValues({{BundleInfo::bundleIdentifierKey, QStringLiteral("app.vellumet")}}));
        UserDefaults::setConfigFolderOverride(dir.filePath(QStringLiteral("config")));
        UserDefaults::resetSharedInstances();
    }
    void TearDown() override
    {
        UserDefaults::resetSharedInstances();
        UserDefaults::setConfigFolderOverride({});
        BundleInfo::setMainForTesting(std::nullopt);
    }
};

TEST_F(SharedDomainsTest, DomainsAreSeparateFilesAndSharedObjects)
{
    UserDefaults& dock = UserDefaults::domain(QStringLiteral("com.apple.dock"));
    UserDefaults& standard = UserDefaults::standard();
    EXPECT_EQ(&dock, &UserDefaults::domain(QStringLiteral("com.apple.dock")));
    EXPECT_EQ(&standard, &UserDefaults::domain(QStringLiteral("app.vellumet")));
    EXPECT_NE(&dock, &standard);

    dock.set(QStringLiteral("appswitcher-all-displays"), true);
    standard.set(QStringLiteral("showInDockAndSwitcher"), false);
    EXPECT_FALSE(standard.contains(QStringLiteral("appswitcher-all-displays")));
    EXPECT_FALSE(dock.contains(QStringLiteral("showInDockAndSwitcher")));

    const QString config = dir.filePath(QStringLiteral("config"));
    // A simulated system domain lives in memory: only the application's own file is written.
    EXPECT_TRUE(dock.filePath().isEmpty());
    EXPECT_THAT(entriesOf(config), ElementsAre(QStringLiteral("app.vellumet.json")));
    EXPECT_TRUE(dock.synchronize());
    EXPECT_TRUE(dock.reload());
    EXPECT_TRUE(dock.boolValue(QStringLiteral("appswitcher-all-displays")));

    UserDefaults::resetSharedInstances();
    EXPECT_FALSE(UserDefaults::domain(QStringLiteral("com.apple.dock")).contains(QStringLiteral("appswitcher-all-displays")));
    EXPECT_TRUE(UserDefaults::standard().contains(QStringLiteral("showInDockAndSwitcher")));
}

TEST_F(SharedDomainsTest, SimulatedSystemDomainsKeepNoAppleNamedFiles)
{
    const QString config = dir.filePath(QStringLiteral("config"));
    ASSERT_TRUE(QDir().mkpath(config));
    // Earlier builds kept the symbolic hot keys under the system's name, and the Dock as
    // "simulated-dock.json": their values are taken in for the session and the files go.
    {
        UserDefaults(config + QStringLiteral("/com.apple.symbolichotkeys.json")).set(QStringLiteral("moved"), true);
        UserDefaults(config + QStringLiteral("/simulated-dock.json")).set(QStringLiteral("appswitcher-all-displays"), true);
        UserDefaults(config + QStringLiteral("/app.vellumet.json")).set(QStringLiteral("kept"), true);
    }
    UserDefaults& hotKeys = UserDefaults::domain(QStringLiteral("com.apple.symbolichotkeys"));
    EXPECT_TRUE(hotKeys.boolValue(QStringLiteral("moved")));
    EXPECT_TRUE(UserDefaults::domain(QStringLiteral("com.apple.dock")).boolValue(QStringLiteral("appswitcher-all-displays")));
    UserDefaults::domain(QStringLiteral("com.apple.screencapture")).set(QStringLiteral("location"), QStringLiteral("/tmp"));
    EXPECT_EQ(hotKeys.domainName(), QStringLiteral("com.apple.symbolichotkeys")) << "log lines keep the domain's name";
    EXPECT_THAT(entriesOf(config), ElementsAre(QStringLiteral("app.vellumet.json")));
}

TEST_F(SharedDomainsTest, StandardDomainFollowsTheBundleIdentifier)
{
    BundleInfo::setMainForTesting(BundleInfo::fromValues({{BundleInfo::bundleIdentifierKey, QStringLiteral("app.vellumet.beta")}}));
    EXPECT_EQ(UserDefaults::standardDomainName(), QStringLiteral("app.vellumet.beta"));
    EXPECT_EQ(UserDefaults::standard().domainName(), QStringLiteral("app.vellumet.beta"));

    // An identifier that could not be a file name never reaches a path.
    BundleInfo::setMainForTesting(BundleInfo::fromValues({{BundleInfo::bundleIdentifierKey, QStringLiteral("../escape")}}));
    vl::support::ScopedLogCapture capture;
    EXPECT_EQ(UserDefaults::standardDomainName(), QStringLiteral("app.vellumet"));
}

TEST_F(SharedDomainsTest, ConfigFolderComesFromTheEnvironmentWithoutAnOverride)
{
    UserDefaults::setConfigFolderOverride({});
    const QByteArray saved = qgetenv("VL_CONFIG_HOME");
    qputenv("VL_CONFIG_HOME", dir.filePath(QStringLiteral("env")).toUtf8());
    EXPECT_EQ(UserDefaults::filePathForDomain(QStringLiteral("app.vellumet")), dir.filePath(QStringLiteral("env/app.vellumet.json")));
    EXPECT_TRUE(UserDefaults::filePathForDomain(QStringLiteral("com.apple.screencapture")).isEmpty());
    qunsetenv("VL_CONFIG_HOME");
    EXPECT_TRUE(UserDefaults::configFolder().endsWith(QStringLiteral("/Vellumet")));
    if (!saved.isEmpty())
        qputenv("VL_CONFIG_HOME", saved);
}

TEST(SharedDomainsDeathTest, ADomainNameMustBeAPlainFileName)
{
    EXPECT_DEATH(UserDefaults::domain(QStringLiteral("../outside")), "plain file name");
    EXPECT_DEATH(UserDefaults::domain(QStringLiteral(".hidden")), "plain file name");
}
