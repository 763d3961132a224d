#include "core/capability.h"
#include "core/capability_coding.h"

namespace vl::core {

QString toString(Capability capability)
{
    switch (capability) {
    case Capability::quickSearch: return QStringLiteral("quickSearch");
    case Capability::clipboardHistory: return QStringLiteral("clipboardHistory");
    case Capability::dictation: return QStringLiteral("dictation");
    case Capability::windowManagement: return QStringLiteral("windowManagement");
    case Capability::keyboardShortcutter: return QStringLiteral("keyboardShortcutter");
    case Capability::screenshotTools: return QStringLiteral("screenshotTools");
    case Capability::snippets: return QStringLiteral("snippets");
    case Capability::timer: return QStringLiteral("timer");
    case Capability::emojiPicker: return QStringLiteral("emojiPicker");
    case Capability::translation: return QStringLiteral("translation");
    case Capability::keystrokes: return QStringLiteral("keystrokes");
    }
    return {};
}

std::optional<Capability> capabilityFromString(QStringView rawValue)
{
    return support::fromString<Capability>(rawValue);
}

const std::set<Capability>& initiallyKnownCapabilities()
{
    static const std::set<Capability> known{Capability::quickSearch, Capability::clipboardHistory,
                                            Capability::dictation, Capability::windowManagement,
                                            Capability::keyboardShortcutter};
    return known;
}

} // namespace vl::core

vl::core::Capability vl::support::Coding<vl::core::Capability>::decode(const Decoder& d)
{
    const QString text = d.string();
    if (auto value = vl::core::capabilityFromString(text))
        return *value;
    d.failCorrupted(QStringLiteral("Cannot initialize Capability from invalid String value %1").arg(text));
}
