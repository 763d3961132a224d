#pragma once

// The system step that makes changed system keyboard shortcuts (symbolic hot keys) take effect at
// once. On the Mac a system tool re-reads the shortcut preferences; on Linux the program's stand-in
// domain takes no keys from the desktop, so the step only records that it was asked for.
#include <QString>

#include <exception>
#include <string>

namespace vl::platform {

class SystemSettingsActivationError : public std::exception {
public:
    enum class Kind {
        // The tool could not be started at all.
        launchFailed,
        // The tool ran and exited with a non-zero status.
        exitedWithFailure,
        // The tool was ended by a signal.
        terminatedBySignal,
    };

    SystemSettingsActivationError(Kind kind, QString detail = {});

    Kind kind() const { return m_kind; }
    const QString& detail() const { return m_detail; }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    Kind m_kind;
    QString m_detail;
    std::string m_what;
};

class SystemSettingsActivating {
public:
    virtual ~SystemSettingsActivating() = default;

    // Applies the changed shortcuts; blocks until done. Throws SystemSettingsActivationError.
    virtual void activateSettings() = 0;
};

} // namespace vl::platform
