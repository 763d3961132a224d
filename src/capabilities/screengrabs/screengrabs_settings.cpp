#include "capabilities/screengrabs/screengrabs_settings.h"

#include "platform/user_defaults.h"

#include <algorithm>

namespace vl::screengrabs {

QString ScreengrabsSettings::opensEditorKey(ScreenshotHotkey hotkey)
{
    return QStringLiteral("screengrabs.opensEditor.") + commandId(hotkey);
}

ScreengrabsSettings::ScreengrabsSettings(platform::UserDefaults& defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(&defaults)
{
    m_copies = readCopies();
    m_opening = readOpening();
    m_takenOver = readSet(takenOverKey);
    m_leftAlone = readSet(leftAloneKey);
    m_opensWithVellumet = m_defaults->contains(opensWithVellumetKey) ? m_defaults->boolValue(opensWithVellumetKey) : true;
}

bool ScreengrabsSettings::readCopies() const
{
    return m_defaults->contains(copiesKey) ? m_defaults->boolValue(copiesKey) : true;
}

QSet<ScreenshotHotkey> ScreengrabsSettings::readOpening() const
{
    QSet<ScreenshotHotkey> set;
    for (const ScreenshotHotkey hotkey : allCasesOf(ScreenshotHotkey{})) {
        const QString key = opensEditorKey(hotkey);
        const bool on = m_defaults->contains(key) ? m_defaults->boolValue(key) : hotkey != ScreenshotHotkey::screen;
        if (on)
            set.insert(hotkey);
    }
    return set;
}

QSet<QString> ScreengrabsSettings::readSet(const QString& key) const
{
    const QStringList list = m_defaults->stringArray(key).value_or(QStringList());
    return QSet<QString>(list.begin(), list.end());
}

void ScreengrabsSettings::storeSet(const QString& key, const QSet<QString>& ids)
{
    QStringList sorted(ids.begin(), ids.end());
    std::sort(sorted.begin(), sorted.end());
    m_defaults->set(key, platform::DefaultsValue(sorted));
}

void ScreengrabsSettings::setCopiesScreenshotsToClipboard(bool on)
{
    const bool changedValue = on != m_copies;
    m_copies = on;
    if (changedValue)
        Q_EMIT changed();
    if (!m_isReloading)
        m_defaults->set(copiesKey, platform::DefaultsValue(on));
}

void ScreengrabsSettings::setHotkeysOpeningEditor(const QSet<ScreenshotHotkey>& hotkeys)
{
    if (hotkeys == m_opening)
        return;
    m_opening = hotkeys;
    Q_EMIT changed();
}

void ScreengrabsSettings::setOpensEditor(bool on, ScreenshotHotkey hotkey)
{
    if (on)
        m_opening.insert(hotkey);
    else
        m_opening.remove(hotkey);
    Q_EMIT changed();
    m_defaults->set(opensEditorKey(hotkey), platform::DefaultsValue(on));
}

void ScreengrabsSettings::setOpensWithVellumet(bool on)
{
    const bool changedValue = on != m_opensWithVellumet;
    m_opensWithVellumet = on;
    if (changedValue)
        Q_EMIT changed();
    m_defaults->set(opensWithVellumetKey, platform::DefaultsValue(on));
}

void ScreengrabsSettings::setTakenOverSystemShortcuts(const QSet<QString>& ids)
{
    const bool changedValue = ids != m_takenOver;
    m_takenOver = ids;
    if (changedValue)
        Q_EMIT changed();
    storeSet(takenOverKey, ids);
}

void ScreengrabsSettings::setSystemShortcutsLeftToMacOS(const QSet<QString>& ids)
{
    const bool changedValue = ids != m_leftAlone;
    m_leftAlone = ids;
    if (changedValue)
        Q_EMIT changed();
    storeSet(leftAloneKey, ids);
}

void ScreengrabsSettings::reload()
{
    m_isReloading = true;
    setCopiesScreenshotsToClipboard(readCopies());
    setHotkeysOpeningEditor(readOpening());
    m_isReloading = false;
}

} // namespace vl::screengrabs
