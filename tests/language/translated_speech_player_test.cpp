// Reading a translation aloud: voice choice, the generation rule over a renderer the test answers,
// the per-user speech folder, and one real render through eSpeak NG.
#include "language/espeak_speech_renderer.h"
#include "language/translated_speech_folder.h"
#include "language/translated_speech_player.h"

#include "common/test_support.h"
#include "platform/audio/simulated_audio_player.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using vl::language::SpeechRenderJob;
using vl::language::SpeechRenderOutcome;
using vl::language::SpeechRendering;
using vl::language::TranslatedSpeechFolder;
using vl::language::TranslatedSpeechPlayer;
using vl::language::TranslationSpeechVoiceDescriptor;

// Writes the file at once and answers when the test says so.
class ManualRenderer final : public SpeechRendering {
public:
    struct Pending {
        QString path;
        Completion completion;
        std::shared_ptr<SpeechRenderJob> job;
    };

    std::vector<TranslationSpeechVoiceDescriptor> voices() override { return list; }
    std::shared_ptr<SpeechRenderJob> render(const QString& text, const QString& voiceIdentifier, const QString& path,
                                            Completion completion) override
    {
        (void)text;
        voicesUsed.push_back(voiceIdentifier);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("RIFF....WAVE");
        auto job = std::make_shared<SpeechRenderJob>();
        pending.push_back({path, std::move(completion), job});
        return job;
    }
    void answer(size_t index, SpeechRenderOutcome outcome) { pending.at(index).completion(outcome); }

    std::vector<TranslationSpeechVoiceDescriptor> list{{QStringLiteral("gmw/en"), QStringLiteral("en-gb")},
                                                       {QStringLiteral("roa/es"), QStringLiteral("es")}};
    std::vector<Pending> pending;
    QStringList voicesUsed;
};

class TranslatedSpeechPlayerTest : public ::testing::Test {
protected:
    TranslatedSpeechPlayerTest()
    {
        TranslatedSpeechPlayer::Environment environment;
        environment.renderer = &renderer;
        environment.makePlayer = [this] {
            auto made = std::make_unique<vl::platform::SimulatedAudioPlayer>();
            made->refusesToPlay = refusesToPlay;
            audio = made.get();
            return made;
        };
        environment.folder = [this] { return TranslatedSpeechFolder::prepare(folder.filePath(QStringLiteral("run/Vellumet/TranslatedAudio"))); };
        player = std::make_unique<TranslatedSpeechPlayer>(std::move(environment));
    }

    // Speaks and returns a slot that receives the answer.
    std::shared_ptr<std::optional<std::optional<QString>>> speak(const QString& text, const QString& language)
    {
        auto answer = std::make_shared<std::optional<std::optional<QString>>>();
        player->speak(text, language, [answer](const std::optional<QString>& problem) { *answer = problem; });
        return answer;
    }

    QTemporaryDir folder;
    ManualRenderer renderer;
    bool refusesToPlay = false;
    vl::platform::SimulatedAudioPlayer* audio = nullptr;
    std::unique_ptr<TranslatedSpeechPlayer> player;
};

TEST(TranslatedSpeechVoiceTest, ChoosesTheExactLanguageFirstThenTheLanguageCode)
{
    const std::vector<TranslationSpeechVoiceDescriptor> voices{
        {QStringLiteral("caribbean"), QStringLiteral("en-029")}, {QStringLiteral("british"), QStringLiteral("en-gb")},
        {QStringLiteral("plain"), QStringLiteral("en")},         {QStringLiteral("mandarin"), QStringLiteral("cmn")},
        {QStringLiteral("mandarin"), QStringLiteral("zh-cmn")},  {QStringLiteral("mandarin"), QStringLiteral("zh")},
        {QStringLiteral("taiwan"), QStringLiteral("zh-TW")},    {QStringLiteral("yue"), QStringLiteral("zh-yue")},
    };
    const struct {
        const char* language;
        std::optional<QString> voice;
    } cases[] = {
        {"en", QStringLiteral("plain")},       {"en-GB", QStringLiteral("british")},
        {"en-US", QStringLiteral("caribbean")}, // no exact match: the first English voice
        {"zh-Hant", QStringLiteral("taiwan")}, {"zh-Hans", QStringLiteral("mandarin")}, // second pass for zh-CN
        {"ja", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TranslatedSpeechPlayer::voiceIdentifier(QString::fromUtf8(c.language), voices), c.voice) << c.language;
    const std::vector<TranslationSpeechVoiceDescriptor> noTaiwan{{QStringLiteral("mandarin"), QStringLiteral("zh")}};
    EXPECT_EQ(TranslatedSpeechPlayer::voiceIdentifier(QStringLiteral("zh-Hant"), noTaiwan), QStringLiteral("mandarin"));
}

TEST_F(TranslatedSpeechPlayerTest, OnlyTheNewestRequestChangesThePlayer)
{
    const auto first = speak(QStringLiteral("Hola"), QStringLiteral("es"));
    EXPECT_TRUE(player->isBusy());
    const auto second = speak(QStringLiteral("Adiós"), QStringLiteral("es"));
    ASSERT_EQ(renderer.pending.size(), 2u);
    EXPECT_TRUE(renderer.pending[0].job->stop) << "the first render is halted";
    EXPECT_EQ(renderer.voicesUsed, (QStringList{QStringLiteral("roa/es"), QStringLiteral("roa/es")}));

    // The halted render finishes late anyway: nothing of it stays.
    renderer.answer(0, {2.0, false, {}});
    ASSERT_TRUE(first->has_value());
    EXPECT_FALSE(first->value());
    EXPECT_FALSE(QFileInfo::exists(renderer.pending[0].path));
    EXPECT_FALSE(player->audioPath());
    EXPECT_EQ(audio, nullptr);

    renderer.answer(1, {1.25, false, {}});
    ASSERT_TRUE(second->has_value());
    EXPECT_FALSE(second->value()) << "speech started";
    EXPECT_EQ(player->audioPath(), renderer.pending[1].path);
    EXPECT_EQ(player->duration(), 1.25);
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->openedPath(), renderer.pending[1].path);
    EXPECT_TRUE(player->isBusy());
    // The file is in the user's own folder, named by an upper-case UUID.
    const QFileInfo file(*player->audioPath());
    EXPECT_TRUE(file.fileName().endsWith(QStringLiteral(".wav")));
    EXPECT_EQ(file.fileName(), file.fileName().toUpper().replace(QStringLiteral(".WAV"), QStringLiteral(".wav")));

    audio->finishPlayback();
    EXPECT_FALSE(player->isBusy());
    player->stop();
    EXPECT_FALSE(QFileInfo::exists(file.filePath())) << "stop removes the file";
}

TEST_F(TranslatedSpeechPlayerTest, StopDuringRenderingLeavesNoTrace)
{
    speak(QStringLiteral("Hola"), QStringLiteral("es"));
    const int generation = player->generation();
    player->stop();
    EXPECT_GT(player->generation(), generation);
    EXPECT_FALSE(player->isPreparing());
    EXPECT_FALSE(player->isBusy());
    renderer.answer(0, {1.0, false, {}});
    EXPECT_FALSE(player->audioPath());
    EXPECT_FALSE(player->lastError());
    EXPECT_FALSE(QFileInfo::exists(renderer.pending[0].path));
}

TEST_F(TranslatedSpeechPlayerTest, ProblemsAreWorded)
{
    const auto noVoice = speak(QStringLiteral("こんにちは"), QStringLiteral("ja"));
    ASSERT_TRUE(vl::test::waitUntil([&] { return noVoice->has_value(); }));
    EXPECT_EQ(noVoice->value(), TranslatedSpeechPlayer::noVoiceMessage());
    EXPECT_TRUE(renderer.pending.empty());

    const auto empty = speak(QStringLiteral("Hola"), QStringLiteral("es"));
    renderer.answer(0, {std::nullopt, false, QStringLiteral("no audio")});
    EXPECT_EQ(empty->value(), TranslatedSpeechPlayer::renderFailedMessage());
    EXPECT_FALSE(QFileInfo::exists(renderer.pending[0].path));
    EXPECT_FALSE(player->isPreparing());

    refusesToPlay = true;
    const auto unplayable = speak(QStringLiteral("Hola"), QStringLiteral("es"));
    renderer.answer(1, {1.0, false, {}});
    EXPECT_EQ(unplayable->value(), TranslatedSpeechPlayer::unplayableMessage());
}

TEST(TranslatedSpeechFolderTest, IsTheUsersOwnAndRefusesWhatIsNot)
{
    QTemporaryDir root;
    EXPECT_EQ(TranslatedSpeechFolder::standardPath(root.path(), QStringLiteral("/cache/Vellumet")),
              root.filePath(QStringLiteral("Vellumet/TranslatedAudio")));
    EXPECT_EQ(TranslatedSpeechFolder::standardPath(QString(), QStringLiteral("/cache/Vellumet")),
              QStringLiteral("/cache/Vellumet/TranslatedAudio"));

    // Made 0700 at both levels, also when a level existed with wider rights.
    const QString product = root.filePath(QStringLiteral("a/Vellumet"));
    ASSERT_TRUE(QDir().mkpath(product));
    ::chmod(QFile::encodeName(product).constData(), 0755);
    const auto made = TranslatedSpeechFolder::prepare(product + QStringLiteral("/TranslatedAudio"));
    ASSERT_TRUE(made);
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(*made).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::lstat(QFile::encodeName(product).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // A link planted where the folder goes is refused, and so is a folder someone else owns.
    const QString elsewhere = root.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("b/Vellumet"))));
    ASSERT_TRUE(QFile::link(elsewhere, root.filePath(QStringLiteral("b/Vellumet/TranslatedAudio"))));
    EXPECT_FALSE(TranslatedSpeechFolder::prepare(root.filePath(QStringLiteral("b/Vellumet/TranslatedAudio"))));
    ASSERT_TRUE(QFile::link(elsewhere, root.filePath(QStringLiteral("c"))));
    EXPECT_FALSE(TranslatedSpeechFolder::prepare(root.filePath(QStringLiteral("c/TranslatedAudio"))));
    if (::getuid() == 0) {
        const QString foreign = root.filePath(QStringLiteral("d/Vellumet"));
        ASSERT_TRUE(QDir().mkpath(foreign + QStringLiteral("/TranslatedAudio")));
        ASSERT_EQ(::chown(QFile::encodeName(foreign + QStringLiteral("/TranslatedAudio")).constData(), 65534, 65534), 0);
        EXPECT_FALSE(TranslatedSpeechFolder::prepare(foreign + QStringLiteral("/TranslatedAudio")));
    }

    // Files of an earlier run go; other entries and what a link points to stay.
    QFile old(QDir(*made).filePath(QStringLiteral("OLD.wav")));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.close();
    QFile target(root.filePath(QStringLiteral("keep.wav")));
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.close();
    ASSERT_TRUE(QFile::link(target.fileName(), QDir(*made).filePath(QStringLiteral("LINK.wav"))));
    QFile note(QDir(*made).filePath(QStringLiteral("note.txt")));
    ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    note.close();
    TranslatedSpeechFolder::removeRenderedFiles(*made);
    EXPECT_EQ(QDir(*made).entryList(QDir::Files | QDir::System), QStringList{QStringLiteral("note.txt")});
    EXPECT_TRUE(QFileInfo::exists(target.fileName()));
}

TEST(EspeakSpeechRendererTest, RendersAWaveFileOfTheUsersOwn)
{
    vl::language::EspeakSpeechRenderer renderer;
    const auto voices = renderer.voices();
    ASSERT_FALSE(voices.empty());
    for (const auto& voice : voices)
        EXPECT_FALSE(voice.identifier.startsWith(QStringLiteral("mb/"))) << voice.identifier.toStdString();
    const auto english = TranslatedSpeechPlayer::voiceIdentifier(QStringLiteral("en"), voices);
    ASSERT_TRUE(english);
    EXPECT_EQ(*english, QStringLiteral("gmw/en")) << "the plain English voice, not the first English one listed";
    EXPECT_TRUE(TranslatedSpeechPlayer::voiceIdentifier(QStringLiteral("zh-Hans"), voices));
    const auto spanish = TranslatedSpeechPlayer::voiceIdentifier(QStringLiteral("es"), voices);
    ASSERT_TRUE(spanish);

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("A.wav"));
    std::optional<SpeechRenderOutcome> outcome;
    const auto job = renderer.render(QStringLiteral("El gato está durmiendo en el sofá rojo."), *spanish, path,
                                     [&](const SpeechRenderOutcome& o) { outcome = o; });
    ASSERT_TRUE(vl::test::waitUntil([&] { return outcome.has_value(); }, std::chrono::milliseconds(20000)));
    ASSERT_TRUE(outcome->duration) << outcome->error.toStdString();
    EXPECT_GT(*outcome->duration, 1.0);
    EXPECT_GE(job->firstBufferMilliseconds.load(), 0);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("RIFF"));
    EXPECT_EQ(bytes.mid(8, 4), QByteArray("WAVE"));
    EXPECT_EQ(bytes.size(), 44 + qint64(*outcome->duration * 22050) * 2);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Never over an existing entry, and a stopped render says so.
    std::optional<SpeechRenderOutcome> again;
    renderer.render(QStringLiteral("Hola"), *spanish, path, [&](const SpeechRenderOutcome& o) { again = o; });
    ASSERT_TRUE(vl::test::waitUntil([&] { return again.has_value(); }, std::chrono::milliseconds(20000)));
    EXPECT_FALSE(again->duration);
    // A long render holds the worker, so the next one is stopped before it begins.
    std::optional<SpeechRenderOutcome> long_;
    renderer.render(QStringLiteral("Una frase bastante larga para que el trabajador esté ocupado un buen rato mientras "
                                   "la siguiente espera su turno en la cola, y luego otra frase más para estar seguros."),
                    *spanish, folder.filePath(QStringLiteral("C.wav")), [&](const SpeechRenderOutcome& o) { long_ = o; });
    std::optional<SpeechRenderOutcome> stopped;
    const auto halted = renderer.render(QStringLiteral("Una frase bastante larga para que haya tiempo de pararla."), *spanish,
                                        folder.filePath(QStringLiteral("B.wav")),
                                        [&](const SpeechRenderOutcome& o) { stopped = o; });
    halted->stop = true;
    ASSERT_TRUE(vl::test::waitUntil([&] { return stopped.has_value(); }, std::chrono::milliseconds(20000)));
    EXPECT_TRUE(stopped->cancelled);
}

} // namespace
