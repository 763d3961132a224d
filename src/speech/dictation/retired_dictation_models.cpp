#include "speech/dictation/retired_dictation_models.h"

#include "foundation/failure_log.h"
#include "foundation/file_error.h"
#include "foundation/file_manager.h"
#include "foundation/vellumet_folder_move.h"
#include "speech/dictation/dictation_model_manager.h"
#include "speech/dictation/dictation_settings.h"

#include <QElapsedTimer>

#include <algorithm>
#include <sys/stat.h>

namespace vl::speech {

int RetiredDictationModels::run() const
{
    QElapsedTimer clock;
    clock.start();
    const foundation::FailureLog failures(QStringLiteral("dictation"));
    QStringList names = retiredDictationEngineRawValues();
    std::sort(names.begin(), names.end());
    int removed = 0;
    for (const QString& name : names) {
        const QString retired = modelsRoot + QLatin1Char('/') + name;
        const QString removal = modelsRoot + QStringLiteral("/.") + name + QStringLiteral(".removing");
        struct stat status {};
        if (fileManager.status(removal, &status) == 0) {
            if (const int error = fileManager.removeItem(removal)) {
                failures.record(QStringLiteral("dictation-retired-models-remove"), foundation::FileError::posix(error));
                continue;
            }
        }
        if (fileManager.status(retired, &status) != 0)
            continue;
        if (const int error = rename(retired, removal)) {
            failures.recordCode(QStringLiteral("dictation-retired-models-rename"), error);
            continue;
        }
        if (const int error = fileManager.removeItem(removal)) {
            failures.record(QStringLiteral("dictation-retired-models-remove"), foundation::FileError::posix(error));
            continue;
        }
        ++removed;
    }
    if (removed > 0)
        support::Log(QStringLiteral("dictation"))
            .info(QStringLiteral("retired dictation models removed=%1 ms=%2").arg(removed).arg(clock.elapsed()));
    return removed;
}

void reconcileWithInstalledModels(DictationSettings& settings, DictationModelManager& models)
{
    RetiredDictationModels{models.modelsRoot(), foundation::FileManager::standard(),
                           &foundation::VellumetFolderMove::renameExclusively}
        .run();
    if (!settings.storedEngineIsRetired())
        return;
    const bool installed = models.installationState(DictationTranscriptionEngine::whisperCppTurbo).kind
        == DictationModelInstallationState::Kind::installed;
    settings.setTranscriptionEngine(installed ? DictationTranscriptionEngine::whisperCppTurbo
                                              : DictationTranscriptionEngine::appleSpeech);
}

} // namespace vl::speech
