#pragma once

// Where the system stands on one privacy permission, as the permission coordinator reports it.
// The raw value doubles as the text shown to the user.
#include "support/enum_names.h"

#include <QHash>
#include <QString>

#include <array>
#include <optional>

namespace vl::core {

enum class PermissionAuthorizationState {
    notDetermined, // "Not Requested": never asked
    required,      // "Required": needed and not confirmed; also assumed when nothing is recorded
    denied,        // "Denied"
    restricted,    // "Restricted": blocked by a policy the user cannot change
    granted,       // "Granted"
};

constexpr std::array<PermissionAuthorizationState, 5> allCasesOf(PermissionAuthorizationState)
{
    using S = PermissionAuthorizationState;
    return {S::notDetermined, S::required, S::denied, S::restricted, S::granted};
}

QString toString(PermissionAuthorizationState state);
// Exact, case-sensitive match against the five display texts.
std::optional<PermissionAuthorizationState> permissionAuthorizationStateFromString(QStringView rawValue);

constexpr bool isGranted(PermissionAuthorizationState state)
{
    return state == PermissionAuthorizationState::granted;
}

inline size_t qHash(PermissionAuthorizationState state, size_t seed = 0)
{
    return ::qHash(toString(state), seed);
}

} // namespace vl::core
