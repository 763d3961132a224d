#include "foundation/failure_log.h"

namespace vl::foundation {

namespace {

constexpr qint64 fileReadNoSuchFileCode = 260;
constexpr qint64 noSuchEntry = 2;

} // namespace

FailureLog::FailureLog(QString category)
    : m_logger(std::move(category))
{
}

void FailureLog::record(const QString& stage, const PlatformError& error) const
{
    m_logger.error(support::publicValue(QStringLiteral("failed stage=%1 domain=%2 code=%3")
                                            .arg(stage, error.domain)
                                            .arg(error.code)));
}

void FailureLog::record(const QString& stage, const std::exception& error) const
{
    record(stage, PlatformError::of(error));
}

void FailureLog::recordCount(const QString& stage, qint64 count) const
{
    m_logger.error(support::publicValue(QStringLiteral("failed stage=%1 count=%2").arg(stage).arg(count)));
}

void FailureLog::recordCode(const QString& stage, qint64 code) const
{
    m_logger.error(support::publicValue(QStringLiteral("failed stage=%1 code=%2").arg(stage).arg(code)));
}

bool FailureLog::isFileNotFound(const PlatformError& error)
{
    if (error.domain == PlatformError::fileDomain && error.code == fileReadNoSuchFileCode)
        return true;
    if (error.domain == PlatformError::posixDomain && error.code == noSuchEntry)
        return true;
    // One level of cause only: deeper chains are not what a missing file looks like.
    return error.underlying && error.underlying->domain == PlatformError::posixDomain
           && error.underlying->code == noSuchEntry;
}

bool FailureLog::isFileNotFound(const std::exception& error)
{
    return isFileNotFound(PlatformError::of(error));
}

} // namespace vl::foundation
