#pragma once

// The errors of dictation as callers see them: the domain "Vellumet.Dictation" with a numeric code
// and the message a user reads, and the cancellation that ends work the user abandoned (never a
// failure: callers show nothing for it).
#include "foundation/platform_error.h"

#include <QString>

#include <exception>
#include <string>

namespace vl::speech {

class DictationError final : public foundation::DomainError {
public:
    static inline const QString domain = QStringLiteral("Vellumet.Dictation");

    DictationError(qint64 code, QString message);

    qint64 code() const { return m_code; }
    const QString& localizedDescription() const { return m_message; }
    foundation::PlatformError platformError() const override { return {domain, m_code, std::nullopt}; }
    const char* what() const noexcept override { return m_what.c_str(); }

    // The engines' and the coordinator's errors.
    static DictationError noSpeechDetected();                        // 1
    static DictationError onDeviceSpeechUnavailable(const QString& locale); // 5
    static DictationError tookTooLong();                             // 6
    static DictationError modelNotLoaded();                          // 7
    static DictationError whisperFailed(int returnCode);             // 8
    static DictationError modelChangedWhileLoading();                // 9
    static DictationError permissionsRequired();                     // 10

private:
    qint64 m_code;
    QString m_message;
    std::string m_what;
};

// A cancelled or superseded request.
class CancellationError final : public foundation::DomainError {
public:
    foundation::PlatformError platformError() const override { return {QStringLiteral("Swift.CancellationError"), 1, std::nullopt}; }
    const char* what() const noexcept override { return "cancelled"; }
};

// A foundation file error with a code of the file framework (4: no such file, 259: corrupt file,
// 1570: a mandatory value is missing), with the message the platform gives it.
class FileFrameworkError final : public foundation::DomainError {
public:
    static constexpr qint64 noSuchFile = 4;
    static constexpr qint64 readCorruptFile = 259;
    static constexpr qint64 missingMandatoryProperty = 1570;

    explicit FileFrameworkError(qint64 code);
    qint64 code() const { return m_code; }
    QString localizedDescription() const;
    foundation::PlatformError platformError() const override
    {
        return {foundation::PlatformError::fileDomain, m_code, std::nullopt};
    }
    const char* what() const noexcept override { return "file error"; }

private:
    qint64 m_code;
};

// The text a user reads for any error: a dictation error's message, a file error's description,
// or a generic text naming the domain and code.
QString localizedDescription(const std::exception& error);
bool isCancellation(const std::exception& error);
bool isCancellation(const std::exception_ptr& error);

} // namespace vl::speech
