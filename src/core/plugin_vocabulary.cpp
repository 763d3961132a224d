#include "core/plugin_vocabulary.h"

#include "platform/system_version.h"

namespace vl::core {

QString toString(PluginCategory category)
{
    switch (category) {
    case PluginCategory::productivity: return QStringLiteral("Productivity");
    case PluginCategory::writing: return QStringLiteral("Writing");
    case PluginCategory::media: return QStringLiteral("Media");
    }
    return {};
}

std::optional<PluginCategory> pluginCategoryFromString(QStringView rawValue)
{
    return support::fromString<PluginCategory>(rawValue);
}

QString toString(PluginTint tint)
{
    switch (tint) {
    case PluginTint::red: return QStringLiteral("red");
    case PluginTint::orange: return QStringLiteral("orange");
    case PluginTint::yellow: return QStringLiteral("yellow");
    case PluginTint::green: return QStringLiteral("green");
    case PluginTint::teal: return QStringLiteral("teal");
    case PluginTint::blue: return QStringLiteral("blue");
    case PluginTint::indigo: return QStringLiteral("indigo");
    case PluginTint::purple: return QStringLiteral("purple");
    case PluginTint::pink: return QStringLiteral("pink");
    case PluginTint::gray: return QStringLiteral("gray");
    }
    return {};
}

std::optional<PluginTint> pluginTintFromString(QStringView rawValue)
{
    return support::fromString<PluginTint>(rawValue);
}

QString displayName(PluginPublisher publisher)
{
    switch (publisher) {
    case PluginPublisher::vellumet: return QStringLiteral("Vellumet");
    }
    return {};
}

size_t qHash(const PluginAction& action, size_t seed)
{
    // An absent shortcut hashes apart from every present one.
    return qHashMulti(seed, action.id, action.title, action.keywords, action.systemImage,
                      action.shortcut.has_value(), action.shortcut ? qHash(*action.shortcut) : size_t(0));
}

PluginCompatibility PluginCompatibility::current()
{
    // The running system does not change under a process; every requirement check compares
    // against this one reading.
    static const PluginCompatibility value{platform::macOSMajorVersion()};
    return value;
}

const QString& PluginCompatibility::recordingRequirementText()
{
    static const QString text = QStringLiteral("Recording needs system version ") + QString::number(recordingMinimumMajorVersion);
    return text;
}

} // namespace vl::core
