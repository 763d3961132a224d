#include "platform/system_shortcuts/system_settings_activating.h"

namespace vl::platform {

namespace {

const char* kindText(SystemSettingsActivationError::Kind kind)
{
    switch (kind) {
    case SystemSettingsActivationError::Kind::launchFailed: return "launchFailed";
    case SystemSettingsActivationError::Kind::exitedWithFailure: return "exitedWithFailure";
    case SystemSettingsActivationError::Kind::terminatedBySignal: return "terminatedBySignal";
    }
    return "";
}

} // namespace

SystemSettingsActivationError::SystemSettingsActivationError(Kind kind, QString detail)
    : m_kind(kind)
    , m_detail(std::move(detail))
    , m_what(std::string("settings activation failed: ") + kindText(kind)
             + (m_detail.isEmpty() ? std::string() : " " + m_detail.toStdString()))
{
}

} // namespace vl::platform
