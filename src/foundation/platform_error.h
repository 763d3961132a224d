#pragma once

// An error as the rest of the program reports it: a domain text and an integer code, never the
// error's description (which may hold paths or other private text). Failure logs, store log lines
// and the missing-file test all look at errors in this form.
#include <QString>

#include <exception>
#include <optional>

namespace vl::foundation {

struct ErrorCode {
    QString domain;
    qint64 code = 0;
    friend bool operator==(const ErrorCode&, const ErrorCode&) = default;
};

struct PlatformError {
    // The error domains stored reports use: file errors of the application framework and system
    // error numbers.
    static inline const QString fileDomain = QStringLiteral("NSCocoaErrorDomain");
    static inline const QString posixDomain = QStringLiteral("NSPOSIXErrorDomain");

    QString domain;
    qint64 code = 0;
    // At most one level of cause, as the missing-file test reads it.
    std::optional<ErrorCode> underlying;

    static PlatformError posix(int errorNumber) { return {posixDomain, errorNumber, std::nullopt}; }
    // Any exception in this form: errors that carry a domain give theirs; coding errors give the
    // file-framework codes of reading (4864) and writing (4866) corrupt data; anything else is
    // named after its type, with code 1.
    static PlatformError of(const std::exception& error);

    friend bool operator==(const PlatformError&, const PlatformError&) = default;
};

// The base of the program's own exceptions that carry a domain and code.
class DomainError : public std::exception {
public:
    virtual PlatformError platformError() const = 0;
};

} // namespace vl::foundation
