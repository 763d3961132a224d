#include "speech/dictation/dictation_model_manager.h"

#include "foundation/atomic_file.h"
#include "foundation/file_error.h"
#include "foundation/file_manager.h"
#include "foundation/product_paths.h"
#include "speech/dictation_error.h"

#include <QDir>
#include <QPointer>

#include <sys/stat.h>

namespace vl::speech {

DictationModelManager::DictationModelManager(QString modelsRoot, foundation::FileManager& fileManager,
                                             std::shared_ptr<DictationModelDownloading> downloader, QObject* parent)
    : QObject(parent), m_modelsRoot(std::move(modelsRoot)), m_files(fileManager), m_downloader(std::move(downloader))
{
}

QString DictationModelManager::defaultModelsRoot()
{
    return foundation::currentPath(foundation::VellumetFolderItem::dictationModels, foundation::ProductPaths::current());
}

QString DictationModelManager::engineFolder(DictationTranscriptionEngine engine) const
{
    return m_modelsRoot + QLatin1Char('/') + toString(engine);
}

std::optional<QString> DictationModelManager::installedModelURL(DictationTranscriptionEngine engine) const
{
    if (engine != DictationTranscriptionEngine::whisperCppTurbo || !m_available)
        return std::nullopt;
    const QString engineRoot = engineFolder(engine);
    QByteArray bytes;
    if (m_files.readFile(engineRoot + QLatin1Char('/') + locationFileName, &bytes) != 0)
        return std::nullopt;
    const QString path = QString::fromUtf8(bytes).trimmed();
    if (path.isEmpty())
        return std::nullopt;
    const QString standard = QDir::cleanPath(path);
    const QString prefix = QDir::cleanPath(engineRoot) + QLatin1Char('/');
    if (!QDir::isAbsolutePath(standard) || !standard.startsWith(prefix) || standard.size() <= prefix.size())
        return std::nullopt;
    // The model file must be a regular file of the catalogue's size: a model whose size differs is
    // neither installed nor opened.
    struct stat status {};
    if (::stat(QFile::encodeName(standard + QLatin1Char('/') + largeV3TurboFileName).constData(), &status) != 0
        || !S_ISREG(status.st_mode) || status.st_size != largeV3TurboByteCount)
        return std::nullopt;
    return path;
}

DictationModelInstallationState DictationModelManager::installationState(DictationTranscriptionEngine engine) const
{
    if (engine == DictationTranscriptionEngine::appleSpeech)
        return DictationModelInstallationState::installed();
    return m_states.value(engine, DictationModelInstallationState::notInstalled());
}

void DictationModelManager::setState(DictationTranscriptionEngine engine, DictationModelInstallationState state)
{
    if (m_states.contains(engine) && m_states.value(engine) == state)
        return;
    m_states.insert(engine, state);
    Q_EMIT statesChanged();
}

void DictationModelManager::refreshInstallationStates()
{
    for (const auto engine : allDictationEngines()) {
        if (engine == DictationTranscriptionEngine::appleSpeech)
            continue;
        setState(engine, installedModelURL(engine) ? DictationModelInstallationState::installed()
                                                   : DictationModelInstallationState::notInstalled());
    }
}

void DictationModelManager::reportProgress(DictationTranscriptionEngine engine, double fraction)
{
    const auto current = m_states.value(engine);
    if (!m_states.contains(engine) || current.kind != DictationModelInstallationState::Kind::downloading)
        return;
    const double clamped = std::clamp(fraction, 0.0, 1.0);
    setState(engine, DictationModelInstallationState::downloading(std::max(current.progress, clamped)));
}

QCoro::Task<void> DictationModelManager::download(DictationTranscriptionEngine engine,
                                                  support::CancellationToken cancellation)
{
    if (engine != DictationTranscriptionEngine::whisperCppTurbo || !m_available || !m_downloader)
        co_return;
    // One download at a time: a second would share the engine folder and the partial file.
    if (installationState(engine).kind == DictationModelInstallationState::Kind::downloading)
        co_return;
    setState(engine, DictationModelInstallationState::downloading(0));
    QPointer<DictationModelManager> self(this);
    const QString folder = engineFolder(engine);
    std::exception_ptr failure;
    try {
        if (const int error = m_files.createFolderWithIntermediates(folder))
            throw foundation::FileError::posix(error);
        auto downloader = m_downloader;
        auto downloading = downloader->download(
            largeV3TurboIdentifier, folder,
            [self, engine](double fraction) {
                QMetaObject::invokeMethod(
                    self.data(),
                    [self, engine, fraction] {
                        if (self)
                            self->reportProgress(engine, fraction);
                    },
                    Qt::QueuedConnection);
            },
            cancellation);
        const QString installed = co_await std::move(downloading);
        if (!self)
            co_return;
        foundation::writeFileAtomically(QDir::cleanPath(installed).toUtf8(),
                                        folder + QLatin1Char('/') + locationFileName, m_files);
        setState(engine, DictationModelInstallationState::installed());
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure || !self)
        co_return;
    if (isCancellation(failure)) {
        m_files.removeItem(folder);
        setState(engine, DictationModelInstallationState::notInstalled());
        co_return;
    }
    QString message;
    try {
        std::rethrow_exception(failure);
    } catch (const WhisperCppModelDownloadError& error) {
        message = error.localizedDescription();
    } catch (const NetworkError& error) {
        message = error.localizedDescription();
    } catch (const std::exception& error) {
        message = localizedDescription(error);
    }
    setState(engine, DictationModelInstallationState::failed(message));
}

void DictationModelManager::markUnavailable()
{
    m_available = false;
    refreshInstallationStates();
}

void DictationModelManager::deleteModel(DictationTranscriptionEngine engine)
{
    if (engine != DictationTranscriptionEngine::whisperCppTurbo)
        return;
    const QString folder = engineFolder(engine);
    struct stat status {};
    if (m_files.status(folder, &status) == 0) {
        // removeItem never follows a link: a linked engine folder loses the link, not its target.
        if (const int error = m_files.removeItem(folder))
            throw foundation::FileError::posix(error);
    }
    setState(engine, DictationModelInstallationState::notInstalled());
}

} // namespace vl::speech
