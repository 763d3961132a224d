#pragma once

// What the program knows about its five privacy permissions without asking the system: their
// titles, how a missing one is obtained, and how set-up presents that to the user. The states
// themselves come from the permission coordinator. Including this header gives the whole
// permission model: the settings pages, the Permissions page rows and the readiness snapshot.
#include "core/mac_permission.h"
#include "core/permission_authorization_state.h"
#include "core/permission_readiness_snapshot.h"
#include "core/permission_settings_presentation.h"
#include "core/system_settings_page.h"

#include <QString>

#include <vector>

namespace vl::core {

// What it takes to obtain a permission.
enum class PermissionRecoveryAction { none, request, openSystemSettings };

// How set-up helps the user obtain it.
enum class PermissionRecoveryPresentation {
    none,            // nothing to show
    nativePrompt,    // the system's own request dialog
    applicationDrag, // a floating panel to drag the application into the permission's list
    enableSwitch,    // the user turns on the switch beside the application
};

// "Accessibility", "Key and Pointer Reading", "Microphone", "Speech Recognition", "Screen Recording".
QString title(MacPermission permission);

// The titles in the given order as one English phrase: "A", "A and B", "A, B, and C".
QString listText(const std::vector<MacPermission>& permissions);

// The anchor of the permission's page in the system's privacy settings.
QString privacyAnchor(MacPermission permission);

// True for the permissions the user grants by dragging the application into a list in System
// Settings (accessibility and input monitoring); the others have a switch beside the application.
bool usesApplicationDrag(MacPermission permission);

PermissionRecoveryPresentation recoveryPresentation(MacPermission permission, PermissionRecoveryAction action);

// The coordinator's choice: nothing for a granted permission; the system's prompt for the two
// permissions that have one, while they were never asked; System Settings otherwise.
PermissionRecoveryAction recoveryAction(MacPermission permission, PermissionAuthorizationState state);

} // namespace vl::core
