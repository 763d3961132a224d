#include "speech/dictation_error.h"

namespace vl::speech {

DictationError::DictationError(qint64 code, QString message)
    : m_code(code), m_message(std::move(message)),
      m_what(QStringLiteral("%1 %2: %3").arg(domain).arg(code).arg(m_message).toStdString())
{
}

DictationError DictationError::noSpeechDetected()
{
    return {1, QStringLiteral("No speech was detected.")};
}

DictationError DictationError::onDeviceSpeechUnavailable(const QString& locale)
{
    return {5, QStringLiteral("On-device speech is unavailable for ") + locale + QStringLiteral(".")};
}

DictationError DictationError::tookTooLong()
{
    return {6, QStringLiteral("Transcription took too long. The audio recording was preserved.")};
}

DictationError DictationError::modelNotLoaded()
{
    return {7, QStringLiteral("The transcription model couldn’t be loaded.")};
}

DictationError DictationError::whisperFailed(int returnCode)
{
    return {8, QStringLiteral("Transcription failed (whisper.cpp ") + QString::number(returnCode) + QStringLiteral(").")};
}

DictationError DictationError::modelChangedWhileLoading()
{
    return {9, QStringLiteral("The transcription model changed while it was loading.")};
}

DictationError DictationError::permissionsRequired()
{
    return {10, QStringLiteral("Microphone and Speech Recognition permissions are required.")};
}

FileFrameworkError::FileFrameworkError(qint64 code) : m_code(code) {}

QString FileFrameworkError::localizedDescription() const
{
    switch (m_code) {
    case noSuchFile:
        return QStringLiteral("The file doesn’t exist.");
    case readCorruptFile:
        return QStringLiteral("The file couldn’t be opened because it isn’t in the correct format.");
    case missingMandatoryProperty:
        return QStringLiteral("The operation couldn’t be completed. A required value is missing.");
    default:
        return QStringLiteral("The operation couldn’t be completed. (%1 error %2.)")
            .arg(foundation::PlatformError::fileDomain)
            .arg(m_code);
    }
}

QString localizedDescription(const std::exception& error)
{
    if (const auto* dictation = dynamic_cast<const DictationError*>(&error))
        return dictation->localizedDescription();
    if (const auto* file = dynamic_cast<const FileFrameworkError*>(&error))
        return file->localizedDescription();
    const foundation::PlatformError platform = foundation::PlatformError::of(error);
    return QStringLiteral("The operation couldn’t be completed. (%1 error %2.)").arg(platform.domain).arg(platform.code);
}

bool isCancellation(const std::exception& error)
{
    return dynamic_cast<const CancellationError*>(&error) != nullptr;
}

bool isCancellation(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError&) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace vl::speech
