#include "core/capability_shortcut.h"
#include "core/capability_shortcut_coding.h"

namespace vl::core {

QString toString(CapabilityShortcut shortcut)
{
    using S = CapabilityShortcut;
    switch (shortcut) {
    case S::quickSearch: return QStringLiteral("quickSearch");
    case S::clipboardHistory: return QStringLiteral("clipboardHistory");
    case S::dictation: return QStringLiteral("dictation");
    case S::cancelDictation: return QStringLiteral("cancelDictation");
    case S::screenshotScreen: return QStringLiteral("screenshotScreen");
    case S::screenshotScreenAndEdit: return QStringLiteral("screenshotScreenAndEdit");
    case S::screenshotAreaAndEdit: return QStringLiteral("screenshotArea");
    case S::snippets: return QStringLiteral("snippets");
    case S::timer: return QStringLiteral("timer");
    case S::emojiPicker: return QStringLiteral("emojiPicker");
    case S::translation: return QStringLiteral("translation");
    case S::keystrokes: return QStringLiteral("keystrokes");
    case S::screencast: return QStringLiteral("screencast");
    case S::screencastPause: return QStringLiteral("screencastPause");
    case S::screencastStop: return QStringLiteral("screencastStop");
    case S::screencastDiscard: return QStringLiteral("screencastDiscard");
    case S::screencastDraw: return QStringLiteral("screencastDraw");
    }
    return {};
}

std::optional<CapabilityShortcut> capabilityShortcutFromString(QStringView rawValue)
{
    return support::fromString<CapabilityShortcut>(rawValue);
}

const std::set<CapabilityShortcut>& initiallyKnownCapabilityShortcuts()
{
    static const std::set<CapabilityShortcut> known{CapabilityShortcut::quickSearch,
                                                    CapabilityShortcut::clipboardHistory,
                                                    CapabilityShortcut::dictation};
    return known;
}

} // namespace vl::core

vl::core::CapabilityShortcut vl::support::Coding<vl::core::CapabilityShortcut>::decode(const Decoder& d)
{
    const QString text = d.string();
    if (auto value = vl::core::capabilityShortcutFromString(text))
        return *value;
    d.failCorrupted(QStringLiteral("Cannot initialize CapabilityShortcut from invalid String value %1").arg(text));
}
