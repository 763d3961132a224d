#include "foundation/file_error.h"

namespace vl::foundation {

namespace {

PlatformError withCause(qint64 code, int cause)
{
    PlatformError error{PlatformError::fileDomain, code, std::nullopt};
    if (cause != 0)
        error.underlying = ErrorCode{PlatformError::posixDomain, cause};
    return error;
}

} // namespace

FileError::FileError(PlatformError error)
    : m_error(std::move(error))
    , m_what(QStringLiteral("file error domain=%1 code=%2").arg(m_error.domain).arg(m_error.code).toStdString())
{
}

FileError FileError::posix(int errorNumber)
{
    return FileError(PlatformError::posix(errorNumber));
}

FileError FileError::writeNoPermission(int cause)
{
    return FileError(withCause(writeNoPermissionCode, cause));
}

FileError FileError::writeUnknown(int cause)
{
    return FileError(withCause(writeUnknownCode, cause));
}

} // namespace vl::foundation
