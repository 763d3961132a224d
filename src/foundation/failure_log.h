#pragma once

// How a feature records a failed step that the user need not see: one error-level line naming the
// step by a short kebab-case stage ("dictation-start") and the error by its domain and code, never
// by its description, which can hold paths and other private text. The whole line is public.
#include "foundation/platform_error.h"
#include "support/log.h"

#include <QString>

#include <exception>

namespace vl::foundation {

class FailureLog {
public:
    // Owners make one per component, as a process-wide constant, with their own log category.
    explicit FailureLog(QString category);

    // "failed stage=<stage> domain=<domain> code=<code>"
    void record(const QString& stage, const PlatformError& error) const;
    void record(const QString& stage, const std::exception& error) const;
    // "failed stage=<stage> count=<count>"
    void recordCount(const QString& stage, qint64 count) const;
    // "failed stage=<stage> code=<code>"
    void recordCode(const QString& stage, qint64 code) const;

    // Whether the error means that a file does not exist: the file framework's 260 (no file to
    // read), the system's 2 (no such entry), or an error whose direct cause is the system's 2.
    static bool isFileNotFound(const PlatformError& error);
    static bool isFileNotFound(const std::exception& error);

    const support::Log& logger() const { return m_logger; }

private:
    support::Log m_logger;
};

} // namespace vl::foundation
