#include "speech/whisper/whisper_cpp_model.h"

#include "platform/bundle_info.h"

#include <QFile>
#include <QFileInfo>

namespace vl::speech {

WhisperCppModel WhisperCppModel::largeV3Turbo(const platform::BundleInfo& bundle)
{
    const QString source = bundle.value(sourceKey).value_or(QString());
    return {largeV3TurboIdentifier, largeV3TurboFileName, source.isEmpty() ? QUrl() : QUrl(source),
            largeV3TurboByteCount, bundle.value(digestKey).value_or(QString()).toLower()};
}

QList<WhisperCppModel> WhisperCppModel::catalogue(const platform::BundleInfo& bundle)
{
    return {largeV3Turbo(bundle)};
}

std::optional<QString> WhisperCppModel::modelFile(const QString& folder, const QList<WhisperCppModel>& catalogue)
{
    for (const auto& model : catalogue) {
        const QString file = folder + QLatin1Char('/') + model.fileName;
        if (QFileInfo::exists(file))
            return file;
    }
    return std::nullopt;
}

bool WhisperCppModel::hasModelFileMagic(const QString& file)
{
    QFile handle(file);
    if (!handle.open(QIODevice::ReadOnly))
        return false;
    return handle.read(4) == QByteArray("lmgg", 4);
}

WhisperCppModelDownloadError::WhisperCppModelDownloadError(Kind kind, int statusCode)
    : m_kind(kind), m_statusCode(statusCode), m_what(localizedDescription().toStdString())
{
}

QString WhisperCppModelDownloadError::localizedDescription() const
{
    switch (m_kind) {
    case Kind::badResponse:
        return QStringLiteral("The model download failed (HTTP %1).").arg(m_statusCode);
    case Kind::unknownModel:
        return QStringLiteral("This model can’t be downloaded.");
    case Kind::wrongSize:
    case Kind::checksumMismatch:
        return QStringLiteral("The downloaded model was incomplete or damaged. Try again.");
    }
    return {};
}

foundation::PlatformError WhisperCppModelDownloadError::platformError() const
{
    return {QStringLiteral("Vellumet.WhisperCppModelDownloadError"), qint64(m_kind), std::nullopt};
}

} // namespace vl::speech
