#pragma once

// The five privacy permissions, in case order, which is the order of every permission list.
#include "support/enum_names.h"

#include <QHash>
#include <QString>

#include <array>
#include <optional>

namespace vl::core {

enum class MacPermission {
    accessibility,
    inputMonitoring,
    microphone,
    speechRecognition,
    screenRecording,
};

constexpr std::array<MacPermission, 5> allCasesOf(MacPermission)
{
    return {MacPermission::accessibility, MacPermission::inputMonitoring, MacPermission::microphone,
            MacPermission::speechRecognition, MacPermission::screenRecording};
}

QString toString(MacPermission permission);
std::optional<MacPermission> macPermissionFromString(QStringView rawValue);

inline size_t qHash(MacPermission permission, size_t seed = 0)
{
    return ::qHash(toString(permission), seed);
}

} // namespace vl::core
