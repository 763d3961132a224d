#pragma once

// Whether the Quick Search binding collides with Spotlight's own shortcut (system hot key 64),
// and switching Spotlight's shortcut off when it does.
#include "shortcuts/symbolic_hot_key_preferences.h"

#include <QString>

namespace vl::shortcuts {

struct SpotlightShortcutConflictStatus {
    enum class Kind { unavailable, noConflict, conflict };

    Kind kind = Kind::noConflict;
    // What the user can do by hand; `unavailable` only.
    QString manualRecovery;

    static SpotlightShortcutConflictStatus unavailable(QString manualRecovery)
    {
        return {Kind::unavailable, std::move(manualRecovery)};
    }
    static SpotlightShortcutConflictStatus noConflict() { return {Kind::noConflict, {}}; }
    static SpotlightShortcutConflictStatus conflict() { return {Kind::conflict, {}}; }

    friend bool operator==(const SpotlightShortcutConflictStatus&, const SpotlightShortcutConflictStatus&) = default;
};

struct SpotlightShortcutRelease {
    enum class Kind { turnedOff, unchanged, failed };

    Kind kind = Kind::unchanged;
    // `failed` only.
    QString manualRecovery;

    static SpotlightShortcutRelease turnedOff() { return {Kind::turnedOff, {}}; }
    static SpotlightShortcutRelease unchanged() { return {Kind::unchanged, {}}; }
    static SpotlightShortcutRelease failed(QString manualRecovery) { return {Kind::failed, std::move(manualRecovery)}; }

    friend bool operator==(const SpotlightShortcutRelease&, const SpotlightShortcutRelease&) = default;
};

class SpotlightShortcutConflictResolving {
public:
    virtual ~SpotlightShortcutConflictResolving() = default;

    // Reads the dictionary itself and switches Spotlight's shortcut off when it collides.
    virtual SpotlightShortcutRelease turnOffSpotlightShortcut(quint32 keyCode, quint32 carbonModifiers) = 0;
    // The status of a dictionary already read.
    virtual SpotlightShortcutConflictStatus status(const HotKeyDictionary& hotKeys, quint32 keyCode,
                                                   quint32 carbonModifiers) const = 0;
    // The dictionary, through the resolver's preferences; throws.
    virtual HotKeyDictionary readHotKeys() = 0;
};

class SpotlightShortcutConflictResolver final : public SpotlightShortcutConflictResolving {
public:
    // "Open Settings → Keyboard → Keyboard Shortcuts, turn off the desktop search’s shortcut, then
    // return to Vellumet."
    static const QString spotlightGuidance;
    // What to do when the desktop refused the Quick Search shortcut: another program holds it.
    static const QString conflictGuidance;
    // Spotlight's system hot key.
    static const QString spotlightHotKey; // "64"

    explicit SpotlightShortcutConflictResolver(SymbolicHotKeyPreferences& preferences)
        : m_preferences(preferences)
    {
    }

    SpotlightShortcutRelease turnOffSpotlightShortcut(quint32 keyCode, quint32 carbonModifiers) override;
    SpotlightShortcutConflictStatus status(const HotKeyDictionary& hotKeys, quint32 keyCode,
                                           quint32 carbonModifiers) const override;
    HotKeyDictionary readHotKeys() override { return m_preferences.readHotKeys(); }

private:
    SymbolicHotKeyPreferences& m_preferences;
};

} // namespace vl::shortcuts
