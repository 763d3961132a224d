#pragma once

// What the coach's detector needs before it can watch the pointer, and who tells which of it is
// missing.
#include <functional>
#include <vector>

namespace vl::platform {
class PermissionSystem;
}

namespace vl::coach {

enum class RequiredPermission { accessibility, inputMonitoring };

class DetectorPermissionProviding {
public:
    virtual ~DetectorPermissionProviding() = default;
    // Accessibility before input monitoring; empty when both are granted.
    virtual std::vector<RequiredPermission> missingPermissions() const = 0;
};

// The desktop's answer. Accessibility also needs the desktop-wide accessibility switch
// (org.a11y.Status.IsEnabled): without it toolkits like Qt publish nothing to read.
class SystemDetectorPermissions final : public DetectorPermissionProviding {
public:
    // Without a permission system both permissions count as missing.
    SystemDetectorPermissions(platform::PermissionSystem* permissions, std::function<bool()> accessibilityEnabled);
    std::vector<RequiredPermission> missingPermissions() const override;

private:
    platform::PermissionSystem* m_permissions;
    std::function<bool()> m_accessibilityEnabled;
};

} // namespace vl::coach
