#include "speech/dictation/retired_dictation_models.h"

#include "foundation/file_manager.h"
#include "foundation/vellumet_folder_move.h"
#include "platform/user_defaults.h"
#include "speech/dictation/dictation_model_manager.h"
#include "speech/dictation/dictation_settings.h"
#include "speech/dictation/dictation_settings_actions.h"
#include "speech/dictation/dictation_transcription_coordinator.h"
#include "support/log.h"
#include "support/manual_scheduler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vl::speech;

namespace {

// Fails the removal of paths ending in one name.
class RetiredFailingRemoval final : public vl::foundation::FileManager {
public:
    QString failing;
    int removeItem(const QString& path) override
    {
        if (!failing.isEmpty() && path.endsWith(failing))
            return EACCES;
        return FileManager::removeItem(path);
    }
};

void retiredFile(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("x");
}

} // namespace

TEST(RetiredDictationModelsTest, RenamesThenRemovesEachRetiredFolderInOrder)
{
    QTemporaryDir root;
    for (const QString& name : retiredDictationEngineRawValues())
        retiredFile(root.filePath(name + "/model.bin"));
    retiredFile(root.filePath(".whisperMediumEnglish.removing/left.bin"));
    QStringList renames;
    vl::support::ScopedLogCapture log;
    RetiredFailingRemoval files;
    const int removed = RetiredDictationModels{root.path(), files, [&](const QString& from, const QString& to) {
                                                   renames << QFileInfo(from).fileName() + ">" + QFileInfo(to).fileName();
                                                   return ::rename(QFile::encodeName(from), QFile::encodeName(to)) == 0 ? 0 : errno;
                                               }}.run();
    EXPECT_EQ(removed, 3);
    EXPECT_EQ(renames, (QStringList{"whisperMediumEnglish>.whisperMediumEnglish.removing",
                                    "whisperMediumMultilingual>.whisperMediumMultilingual.removing",
                                    "whisperTurboCompressed>.whisperTurboCompressed.removing"}));
    EXPECT_TRUE(QDir(root.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    const QStringList lines = log.sink().messages("dictation");
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().startsWith("retired dictation models removed=3 ms=")) << lines.first().toStdString();

    // Only a leftover removal folder: removed, not counted, nothing logged.
    retiredFile(root.filePath(".whisperTurboCompressed.removing/x"));
    log.sink().clear();
    EXPECT_EQ((RetiredDictationModels{root.path(), files, &vl::foundation::VellumetFolderMove::renameExclusively}.run()), 0);
    EXPECT_FALSE(QFileInfo::exists(root.filePath(".whisperTurboCompressed.removing")));
    EXPECT_TRUE(log.sink().messages("dictation").isEmpty());

    // A removal folder that cannot go: one failure, and that name's retired folder stays.
    retiredFile(root.filePath(".whisperMediumEnglish.removing/x"));
    retiredFile(root.filePath("whisperMediumEnglish/model.bin"));
    files.failing = ".whisperMediumEnglish.removing";
    EXPECT_EQ((RetiredDictationModels{root.path(), files, &vl::foundation::VellumetFolderMove::renameExclusively}.run()), 0);
    EXPECT_TRUE(QFileInfo::exists(root.filePath("whisperMediumEnglish/model.bin")));
    EXPECT_EQ(log.sink().messages("dictation").filter("failed stage=dictation-retired-models-remove").size(), 1);
    EXPECT_EQ((RetiredDictationModels{root.filePath("absent"), files, &vl::foundation::VellumetFolderMove::renameExclusively}.run()), 0);
}

TEST(RetiredDictationModelsTest, ARemovalThroughALinkLeavesItsTargetAlone)
{
    QTemporaryDir root;
    QTemporaryDir target;
    retiredFile(target.filePath("precious.bin"));
    ASSERT_TRUE(QFile::link(target.path(), root.filePath("whisperTurboCompressed")));
    EXPECT_EQ((RetiredDictationModels{root.path(), vl::foundation::FileManager::standard(), &vl::foundation::VellumetFolderMove::renameExclusively}.run()), 1);
    EXPECT_TRUE(QFile::exists(target.filePath("precious.bin")));
}

TEST(RetiredDictationModelsTest, AStoredRetiredEngineIsReplacedAndSettingsActionsKeepTheRuntimeInStep)
{
    QTemporaryDir root;
    vl::platform::UserDefaults defaults(root.filePath("defaults.json"));
    defaults.set(DictationSettings::engineKey, QStringLiteral("whisperTurboCompressed"));
    DictationSettings settings(defaults);
    DictationModelManager models(root.filePath("models"), vl::foundation::FileManager::standard(), nullptr);
    models.refreshInstallationStates();
    reconcileWithInstalledModels(settings, models);
    EXPECT_EQ(defaults.string(DictationSettings::engineKey), "appleSpeech");
    EXPECT_FALSE(settings.storedEngineIsRetired());

    defaults.set(DictationSettings::engineKey, QStringLiteral("whisperCppTurbo"));
    settings.reload();
    reconcileWithInstalledModels(settings, models);
    EXPECT_EQ(settings.transcriptionEngine(), DictationTranscriptionEngine::whisperCppTurbo) << "a missing model leaves it selected";

    vl::support::ManualScheduler scheduler;
    int releases = 0;
    DictationTranscriptionCoordinator coordinator(
        [&] { return settings.transcriptionEngine(); }, models, nullptr, [] { return true; },
        [](QString) -> QCoro::Task<std::shared_ptr<UnloadableCompletedAudioTranscribing>> {
            std::shared_ptr<UnloadableCompletedAudioTranscribing> none;
            co_return none;
        },
        std::make_shared<SchedulerDictationRuntimeIdleScheduler>(scheduler), 300, [] { return QStringLiteral("en-US"); });
    DictationSettingsActions actions(settings, nullptr, models, coordinator);
    EXPECT_EQ(actions.effectiveEngine(), DictationTranscriptionEngine::appleSpeech);
    actions.selectEngine(DictationTranscriptionEngine::whisperCppTurbo);
    EXPECT_EQ(settings.transcriptionEngine(), DictationTranscriptionEngine::whisperCppTurbo);
    actions.selectEngine(DictationTranscriptionEngine::appleSpeech);
    EXPECT_EQ(settings.transcriptionEngine(), DictationTranscriptionEngine::appleSpeech);
    Q_UNUSED(releases);
    retiredFile(root.filePath("models/whisperCppTurbo/model-location.txt"));
    actions.deleteModel(DictationTranscriptionEngine::whisperCppTurbo);
    EXPECT_FALSE(QFileInfo::exists(root.filePath("models/whisperCppTurbo")));
    EXPECT_EQ(settings.transcriptionEngine(), DictationTranscriptionEngine::appleSpeech);
}
