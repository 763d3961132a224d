#pragma once

// The small value types a capability's declaration is made of: category, tint, publisher,
// actions, declared global shortcuts, permission uses and optional permissions, and the running
// system's compatibility value.
#include "core/capability_shortcut.h"
#include "core/mac_permission.h"
#include "core/shortcut_binding.h"
#include "support/enum_names.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace vl::core {

enum class PluginCategory { productivity, writing, media };
constexpr std::array<PluginCategory, 3> allCasesOf(PluginCategory)
{
    return {PluginCategory::productivity, PluginCategory::writing, PluginCategory::media};
}
QString toString(PluginCategory category); // "Productivity", "Writing", "Media"
std::optional<PluginCategory> pluginCategoryFromString(QStringView rawValue);
inline size_t qHash(PluginCategory category, size_t seed = 0) { return ::qHash(toString(category), seed); }

enum class PluginTint { red, orange, yellow, green, teal, blue, indigo, purple, pink, gray };
constexpr std::array<PluginTint, 10> allCasesOf(PluginTint)
{
    using T = PluginTint;
    return {T::red, T::orange, T::yellow, T::green, T::teal, T::blue, T::indigo, T::purple, T::pink, T::gray};
}
QString toString(PluginTint tint);
std::optional<PluginTint> pluginTintFromString(QStringView rawValue);
inline size_t qHash(PluginTint tint, size_t seed = 0) { return ::qHash(toString(tint), seed); }

enum class PluginPublisher { vellumet };
QString displayName(PluginPublisher publisher); // "Vellumet"

struct PluginAction {
    QString id;
    QString title;
    QStringList keywords;
    QString systemImage;
    std::optional<CapabilityShortcut> shortcut;

    friend bool operator==(const PluginAction&, const PluginAction&) = default;
};

size_t qHash(const PluginAction& action, size_t seed = 0);

struct PluginShortcut {
    CapabilityShortcut id = CapabilityShortcut::quickSearch;
    QString title;
    std::optional<ShortcutBinding> defaultBinding;
    std::optional<QString> detail;
    bool needsRecording = false;

    friend bool operator==(const PluginShortcut&, const PluginShortcut&) = default;
};

struct PluginPermissionUse {
    enum class Order { first, inCatalogOrder, last };

    MacPermission permission = MacPermission::accessibility;
    QString lets; // follows "Lets " in the sentence, without a final full stop
    Order order = Order::inCatalogOrder;

    friend bool operator==(const PluginPermissionUse&, const PluginPermissionUse&) = default;
};

struct PluginOptionalPermission {
    MacPermission permission = MacPermission::accessibility;
    QString reason;

    friend bool operator==(const PluginOptionalPermission&, const PluginOptionalPermission&) = default;
};

struct PluginCompatibility {
    int macOSMajorVersion = 0;

    friend bool operator==(const PluginCompatibility&, const PluginCompatibility&) = default;

    // The running system, read once per process from the platform layer.
    static PluginCompatibility current();
    // Screen recording needs major version 15 or later.
    bool supportsRecording() const { return macOSMajorVersion > 14; }
    static constexpr int recordingMinimumMajorVersion = 15;
    // "Recording needs macOS 15".
    static const QString& recordingRequirementText();
};

} // namespace vl::core
