#pragma once

// The ScreenGrabs settings: whether new screenshots go on the clipboard, which hot keys open the
// editor, whether screenshots open with this program, and the two sets of the desktop's
// screenshot keys taken over or left alone. Read from the user defaults when made, each written
// back to its own key when it changes; reload() re-reads the clipboard switch and the editor
// switches (a synced change). The plugin preference store makes the one object of the program.
#include "capabilities/screengrabs/screenshot_hotkey.h"
#include "settings/plugins/plugin_settings.h"

#include <QObject>
#include <QSet>
#include <QString>

namespace vl::platform {
class UserDefaults;
}

namespace vl::screengrabs {

class ScreengrabsSettings final : public QObject, public settings::PluginSettings {
    Q_OBJECT
public:
    static inline const QString copiesKey = QStringLiteral("copiesScreenshotsToClipboard");
    static inline const QString opensWithVellumetKey = QStringLiteral("screengrabs.opensWithVellumet");
    static inline const QString takenOverKey = QStringLiteral("takenOverSystemShortcuts");
    static inline const QString leftAloneKey = QStringLiteral("screengrabs.systemShortcutsLeftToMacOS");
    // "screengrabs.opensEditor." + the hot key's command id.
    static QString opensEditorKey(ScreenshotHotkey hotkey);

    explicit ScreengrabsSettings(platform::UserDefaults& defaults, QObject* parent = nullptr);

    platform::UserDefaults& defaults() const { return *m_defaults; }
    bool copiesScreenshotsToClipboard() const { return m_copies; }
    void setCopiesScreenshotsToClipboard(bool on);
    const QSet<ScreenshotHotkey>& hotkeysOpeningEditor() const { return m_opening; }
    // Stores nothing: the switch keys are written by setOpensEditor only.
    void setHotkeysOpeningEditor(const QSet<ScreenshotHotkey>& hotkeys);
    void setOpensEditor(bool on, ScreenshotHotkey hotkey);
    bool opensWithVellumet() const { return m_opensWithVellumet; }
    void setOpensWithVellumet(bool on);
    const QSet<QString>& takenOverSystemShortcuts() const { return m_takenOver; }
    void setTakenOverSystemShortcuts(const QSet<QString>& ids);
    const QSet<QString>& systemShortcutsLeftToMacOS() const { return m_leftAlone; }
    void setSystemShortcutsLeftToMacOS(const QSet<QString>& ids);

    void reload() override;

Q_SIGNALS:
    void changed();

private:
    bool readCopies() const;
    QSet<ScreenshotHotkey> readOpening() const;
    QSet<QString> readSet(const QString& key) const;
    void storeSet(const QString& key, const QSet<QString>& ids);

    platform::UserDefaults* m_defaults;
    bool m_isReloading = false;
    bool m_copies = true;
    QSet<ScreenshotHotkey> m_opening;
    bool m_opensWithVellumet = true;
    QSet<QString> m_takenOver;
    QSet<QString> m_leftAlone;
};

} // namespace vl::screengrabs
