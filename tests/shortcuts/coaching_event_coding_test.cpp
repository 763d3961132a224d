#include "shortcuts/coaching_event_coding.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

namespace vl::shortcuts {
namespace {

using support::DecodingError;

CoachingEvent decodeText(const char* json)
{
    return support::decodeJson<CoachingEvent>(QByteArray(json));
}

const char* const kBase = R"({"id":"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0","occurredAt":10.5,)"
                          R"("applicationName":"Files","actionTitle":"New Window","shortcut":"⌘N")";

QByteArray withTail(const QByteArray& tail)
{
    return QByteArray(kBase) + tail + "}";
}

TEST(CoachingEventCodingTest, RecordWithoutProvenanceOrReadMarkIsLegacyAndUnread)
{
    const CoachingEvent event = support::decodeJson<CoachingEvent>(withTail(""));
    EXPECT_EQ(event.applicationName, "Files");
    EXPECT_EQ(event.occurredAt, support::fromReferenceSeconds(10.5));
    EXPECT_TRUE(std::holds_alternative<LegacyUnknownProvenance>(event.shortcutProvenance));
    EXPECT_FALSE(event.isRead);
    EXPECT_FALSE(event.rawShortcutEvidence);
    // Null reads as absent too.
    const CoachingEvent nulls = support::decodeJson<CoachingEvent>(
        withTail(R"(,"rawShortcutEvidence":null,"shortcutProvenance":null,"isRead":null)"));
    EXPECT_TRUE(std::holds_alternative<LegacyUnknownProvenance>(nulls.shortcutProvenance));
    EXPECT_FALSE(nulls.isRead);
}

struct ProvenanceCase {
    const char* json;
    // Empty: decodes.
    const char* failure;
    ShortcutProvenance expected;
};

class ProvenanceDecodingTest : public testing::TestWithParam<ProvenanceCase> {};

TEST_P(ProvenanceDecodingTest, DecodesOrFails)
{
    const ProvenanceCase& c = GetParam();
    const QByteArray json = withTail(QByteArray(R"(,"shortcutProvenance":)") + c.json);
    if (*c.failure) {
        try {
            support::decodeJson<CoachingEvent>(json);
            FAIL() << "decoded " << c.json;
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.debugDescription(), QString::fromUtf8(c.failure)) << c.json;
        }
    } else {
        EXPECT_EQ(support::decodeJson<CoachingEvent>(json).shortcutProvenance, c.expected) << c.json;
    }
}

const char* const kInvalidKeys = "Invalid number of keys found, expected one.";

INSTANTIATE_TEST_SUITE_P(
    Cases, ProvenanceDecodingTest,
    testing::Values(
        ProvenanceCase{R"({"liveAX":{}})", "", LiveAXProvenance{}},
        ProvenanceCase{R"({"liveAX":{"extra":1}})", "", LiveAXProvenance{}},
        ProvenanceCase{R"({"legacyUnknown":{},"other":3})", "", LegacyUnknownProvenance{}},
        ProvenanceCase{R"({"characterizedDefault":{"adapterID":"a","compatibleApplicationVersion":"156"}})", "",
                       CharacterizedDefaultProvenance{"a", "156"}},
        ProvenanceCase{R"({})", kInvalidKeys, {}},
        ProvenanceCase{R"({"other":{}})", kInvalidKeys, {}},
        ProvenanceCase{R"({"liveAX":{},"legacyUnknown":{}})", kInvalidKeys, {}},
        ProvenanceCase{R"({"characterizedDefault":{"adapterID":"x"}})",
                       "No value associated with key \"compatibleApplicationVersion\".", {}}));

TEST(CoachingEventCodingTest, MissingCharacterizedVersionNamesTheKey)
{
    try {
        support::decodeJson<CoachingEvent>(
            withTail(R"(,"shortcutProvenance":{"characterizedDefault":{"adapterID":"x"}})"));
        FAIL();
    } catch (const DecodingError& error) {
        EXPECT_EQ(error.category(), DecodingError::Category::keyNotFound);
        EXPECT_EQ(error.codingPath().last(), "compatibleApplicationVersion");
    }
}

TEST(CoachingEventCodingTest, MissingRequiredKeyFailsNamingIt)
{
    for (const char* key : {"id", "occurredAt", "applicationName", "actionTitle", "shortcut"}) {
        QJsonObject object = QJsonDocument::fromJson(withTail("")).object();
        object.remove(QString::fromUtf8(key));
        try {
            support::decodeValue<CoachingEvent>(object);
            FAIL() << key;
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.category(), DecodingError::Category::keyNotFound) << key;
            EXPECT_EQ(error.codingPath().join('.'), QString::fromUtf8(key));
        }
    }
    EXPECT_THROW(decodeText(R"({"id":"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0","occurredAt":"x",)"
                            R"("applicationName":"a","actionTitle":"b","shortcut":"⌘N"})"),
                 DecodingError);
}

TEST(CoachingEventCodingTest, EveryProvenanceSurvivesARoundTrip)
{
    core::AXShortcutEvidence evidence;
    evidence.commandCharacter = QStringLiteral("N");
    evidence.modifiers = 0;
    const std::vector<ShortcutProvenance> provenances{LiveAXProvenance{}, LegacyUnknownProvenance{},
                                                      CharacterizedDefaultProvenance{"chromium-linux-tab-defaults", "156"}};
    for (const ShortcutProvenance& provenance : provenances) {
        const bool live = std::holds_alternative<LiveAXProvenance>(provenance);
        const CoachingEvent event{QUuid::createUuid(), support::fromReferenceSeconds(800000000.25), "Text Editor",
                                  "New Window", "⌘N", live ? std::optional(evidence) : std::nullopt, provenance, true};
        const QJsonValue json = support::encode(event);
        EXPECT_EQ(json.toObject().contains("rawShortcutEvidence"), live);
        EXPECT_EQ(support::decodeValue<CoachingEvent>(json), event);
    }
}

TEST(CoachingEventCodingTest, EncodingWritesEveryKeyInItsForm)
{
    const CoachingEvent event = exampleCoachingEvent();
    const QJsonObject object = support::encode(event).toObject();
    EXPECT_EQ(object.keys(), (QStringList{"actionTitle", "applicationName", "id", "isRead", "occurredAt", "shortcut",
                                          "shortcutProvenance"}));
    EXPECT_EQ(object.value("id").toString(), event.id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_TRUE(object.value("occurredAt").isDouble());
    EXPECT_EQ(object.value("shortcutProvenance").toObject(), (QJsonObject{{"legacyUnknown", QJsonObject()}}));
}

TEST(CoachingEventCodingTest, ExampleIsTheSameEventOnEveryUse)
{
    const CoachingEvent& first = exampleCoachingEvent();
    EXPECT_EQ(first, exampleCoachingEvent());
    EXPECT_EQ(&first, &exampleCoachingEvent());
    EXPECT_EQ(first.applicationName, "Files");
    EXPECT_EQ(first.actionTitle, "New Window");
    EXPECT_EQ(first.shortcut, "⌘N");
    EXPECT_FALSE(first.isRead);
    EXPECT_TRUE(std::holds_alternative<LegacyUnknownProvenance>(first.shortcutProvenance));
}

} // namespace
} // namespace vl::shortcuts
