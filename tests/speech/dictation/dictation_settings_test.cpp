#include "speech/dictation/dictation_settings.h"
#include "speech/dictation/dictation_transcript_assembler.h"

#include "platform/user_defaults.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vl::speech;
using vl::platform::UserDefaults;

TEST(DictationSettingsTest, ReadsTheThreeKeysAsStored)
{
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath("defaults.json"));
    {
        DictationSettings settings(defaults);
        EXPECT_EQ(settings.language(), "auto");
        EXPECT_EQ(settings.durationLimit(), DictationDurationLimit::fiveMinutes);
        EXPECT_EQ(settings.transcriptionEngine(), DictationTranscriptionEngine::appleSpeech);
        EXPECT_TRUE(defaults.keys().isEmpty()) << "reading writes nothing";
    }
    const QList<std::pair<qint64, DictationDurationLimit>> limits{
        {0, DictationDurationLimit::unlimited}, {120, DictationDurationLimit::fiveMinutes}, {3600, DictationDurationLimit::sixtyMinutes}};
    for (const auto& [stored, expected] : limits) {
        defaults.set(DictationSettings::durationLimitKey, stored);
        EXPECT_EQ(DictationSettings(defaults).durationLimit(), expected) << stored;
    }
    struct EngineCase {
        const char* raw;
        DictationTranscriptionEngine engine;
        bool retired;
    };
    for (const EngineCase& c : {EngineCase{"whisperCppTurbo", DictationTranscriptionEngine::whisperCppTurbo, false},
                                EngineCase{"whisperMediumEnglish", DictationTranscriptionEngine::appleSpeech, true},
                                EngineCase{"WhisperCppTurbo", DictationTranscriptionEngine::appleSpeech, false}}) {
        defaults.set(DictationSettings::engineKey, QString(c.raw));
        DictationSettings settings(defaults);
        EXPECT_EQ(settings.transcriptionEngine(), c.engine) << c.raw;
        EXPECT_EQ(settings.storedEngineIsRetired(), c.retired) << c.raw;
    }
    defaults.set(DictationSettings::languageKey, QString());
    EXPECT_EQ(DictationSettings(defaults).language(), "");
}

TEST(DictationSettingsTest, AssignmentsWriteTheirKeyAndNotifyOnlyOnAChange)
{
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath("defaults.json"));
    DictationSettings settings(defaults);
    QSignalSpy limitChanges(&settings, &DictationSettings::durationLimitChanged);
    settings.setDurationLimit(DictationDurationLimit::fiveMinutes);
    EXPECT_EQ(limitChanges.count(), 0);
    EXPECT_EQ(defaults.integerValue(DictationSettings::durationLimitKey), 300);
    settings.setDurationLimit(DictationDurationLimit::unlimited);
    EXPECT_EQ(limitChanges.count(), 1);
    ASSERT_TRUE(defaults.object(DictationSettings::durationLimitKey).has_value());
    EXPECT_EQ(defaults.integerValue(DictationSettings::durationLimitKey), 0);

    QSignalSpy engineChanges(&settings, &DictationSettings::transcriptionEngineChanged);
    UserDefaults other(folder.filePath("defaults.json"));
    defaults.set(DictationSettings::engineKey, QStringLiteral("whisperCppTurbo"));
    defaults.set(DictationSettings::languageKey, QStringLiteral("auto"));
    settings.reload();
    EXPECT_EQ(engineChanges.count(), 1);
    EXPECT_EQ(settings.transcriptionEngine(), DictationTranscriptionEngine::whisperCppTurbo);
    EXPECT_EQ(title(DictationDurationLimit::fifteenMinutes), "15 minutes");
    EXPECT_EQ(title(DictationTranscriptionEngine::appleSpeech), "PocketSphinx");
}

TEST(DictationTranscriptAssemblerTest, AssemblesUtterancesFromTimingAndLength)
{
    using U = DictationTranscriptUpdate;
    struct AssemblyCase {
        const char* name;
        QList<U> updates;
        QString transcript;
    };
    const QList<AssemblyCase> cases{
        {"new assembler", {}, ""},
        {"revision replaces", {{"hello", 0.2, 0.6, false}, {"hello world", 0.2, 1.1, false}}, "hello world"},
        {"gap starts an utterance", {{"hello world", 0.2, 1.1, false}, {"how are you", 1.5, 2.4, false}}, "hello world how are you"},
        {"much shorter untimed", {{"this is a long sentence", 0.2, 1.1, false}, {"ok", 0, 0, false}}, "this is a long sentence ok"},
        {"much shorter overlapping", {{"hello there", 0.2, 1.1, false}, {"hello", 0.3, 0.6, false}}, "hello there hello"},
        {"untimed active is replaced", {{"this is a long sentence", 0, 0, false}, {"ok", 0.1, 0.2, false}}, "ok"},
        {"final commits", {{"done", 0.1, 0.4, true}}, "done"},
        {"same text once", {{"hello there", 0.2, 1.1, false}, {"hi", 1.5, 1.7, false}, {"hi", 1.5, 1.7, true}}, "hello there hi"},
        {"blank ignored", {{"keep", 0.1, 0.2, false}, {"  \n", 0.3, 0.4, true}}, "keep"},
        {"trimmed", {{"  padded  ", 0.1, 0.2, true}, {"\tnext\n", 0.5, 0.6, false}}, "padded next"},
    };
    for (const auto& c : cases) {
        DictationTranscriptAssembler assembler;
        for (const U& update : c.updates)
            assembler.apply(update);
        EXPECT_EQ(assembler.transcript(), c.transcript) << c.name;
    }
    DictationTranscriptAssembler final;
    final.apply({"done", 0.1, 0.4, true});
    EXPECT_FALSE(final.activeUpdate.has_value());
}
