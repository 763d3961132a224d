#pragma once

// The one place that knows whether the whisper.cpp model is on disk, where, and how its download
// is going. The installed model is found through "model-location.txt" in the engine folder, which
// must name a folder inside the engine folder holding the model file of the catalogue's size.
// Nothing but the files is persisted: every start derives the states from the disk. Main thread.
#include "speech/dictation/dictation_settings.h"
#include "speech/whisper/whisper_cpp_model_downloader.h"
#include "support/cancellation_token.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QObject>
#include <QString>

#include <optional>
#include <variant>

namespace vl::foundation {
class FileManager;
}

namespace vl::speech {

struct DictationModelInstallationState {
    enum class Kind { downloading, failed, notInstalled, installed };
    Kind kind = Kind::notInstalled;
    double progress = 0;
    QString message;

    static DictationModelInstallationState downloading(double progress) { return {Kind::downloading, progress, {}}; }
    static DictationModelInstallationState failed(QString message) { return {Kind::failed, 0, std::move(message)}; }
    static DictationModelInstallationState notInstalled() { return {}; }
    static DictationModelInstallationState installed() { return {Kind::installed, 0, {}}; }

    friend bool operator==(const DictationModelInstallationState& a, const DictationModelInstallationState& b)
    {
        if (a.kind != b.kind)
            return false;
        if (a.kind == Kind::downloading)
            return a.progress == b.progress;
        if (a.kind == Kind::failed)
            return a.message == b.message;
        return true;
    }
};

class DictationModelManager : public QObject {
    Q_OBJECT
public:
    static inline const QString locationFileName = QStringLiteral("model-location.txt");

    DictationModelManager(QString modelsRoot, foundation::FileManager& fileManager,
                          std::shared_ptr<DictationModelDownloading> downloader, QObject* parent = nullptr);

    const QMap<DictationTranscriptionEngine, DictationModelInstallationState>& states() const { return m_states; }
    const QString& modelsRoot() const { return m_modelsRoot; }
    foundation::FileManager& fileManager() const { return m_files; }
    QString engineFolder(DictationTranscriptionEngine engine) const;

    std::optional<QString> installedModelURL(DictationTranscriptionEngine engine) const;
    DictationModelInstallationState installationState(DictationTranscriptionEngine engine) const;
    void refreshInstallationStates();
    // Never throws; the outcome is the engine's new state. A download while one runs returns at once.
    QCoro::Task<void> download(DictationTranscriptionEngine engine, support::CancellationToken cancellation = {});
    // Throws FileError when the removal fails; a link is removed as a link.
    void deleteModel(DictationTranscriptionEngine engine);
    void reportProgress(DictationTranscriptionEngine engine, double fraction);
    // This build cannot run the engine (no whisper.cpp): it never counts as installed and nothing
    // is downloaded.
    void markUnavailable();
    bool isAvailable() const { return m_available; }

    // The models root of the product folder (or the old "DictationModels" folder when the launch
    // move left it there).
    static QString defaultModelsRoot();

Q_SIGNALS:
    void statesChanged();

private:
    void setState(DictationTranscriptionEngine engine, DictationModelInstallationState state);

    QString m_modelsRoot;
    foundation::FileManager& m_files;
    std::shared_ptr<DictationModelDownloading> m_downloader;
    QMap<DictationTranscriptionEngine, DictationModelInstallationState> m_states;
    bool m_available = true;
};

} // namespace vl::speech
