#pragma once

// The error of a failed file operation: a system error number, or one of the two file-write codes
// through which the atomic writer reports a failure without further detail.
#include "foundation/platform_error.h"

#include <string>

namespace vl::foundation {

class FileError final : public DomainError {
public:
    // The file framework's codes: the file could not be created for lack of permission, or the
    // write failed for an unknown reason.
    static constexpr qint64 writeNoPermissionCode = 513;
    static constexpr qint64 writeUnknownCode = 512;

    explicit FileError(PlatformError error);

    static FileError posix(int errorNumber);
    // The system error number that caused it is kept as the underlying error when there is one.
    static FileError writeNoPermission(int cause = 0);
    static FileError writeUnknown(int cause = 0);

    const QString& domain() const { return m_error.domain; }
    qint64 code() const { return m_error.code; }
    PlatformError platformError() const override { return m_error; }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    PlatformError m_error;
    std::string m_what;
};

} // namespace vl::foundation
