#pragma once

// A shortcut recorder for tests: it records what the settings views ask of it and lets the test
// play the recorder's side (keys held, a binding saved, a recording cancelled).
#include "settings/shortcut_recording.h"

#include <QHash>
#include <QStringList>

namespace vl::test {

class FakeShortcutRecorder : public vl::settings::ShortcutRecording {
public:
    void startRecording(const QString& owner) override
    {
        calls << QStringLiteral("start:") + owner;
        if (m_owner && *m_owner != owner)
            Q_EMIT recordingCancelled(*m_owner);
        m_owner = owner;
        m_modifiers.clear();
        Q_EMIT stateChanged();
    }
    void cancelRecording() override
    {
        calls << QStringLiteral("cancel");
        if (!m_owner)
            return;
        const QString owner = *m_owner;
        m_owner.reset();
        m_modifiers.clear();
        Q_EMIT stateChanged();
        Q_EMIT recordingCancelled(owner);
    }
    void clearShortcut(const QString& owner) override
    {
        calls << QStringLiteral("clear:") + owner;
        bindings.remove(owner);
        Q_EMIT shortcutCleared(owner);
    }
    std::optional<QString> recordingOwner() const override { return m_owner; }
    QString liveModifiers() const override { return m_modifiers; }

    // The recorder's side.
    void holdModifiers(const QString& symbols)
    {
        m_modifiers = symbols;
        Q_EMIT stateChanged();
    }
    void finishWith(const vl::core::ShortcutBinding& binding)
    {
        const QString owner = m_owner.value_or(QString());
        bindings.insert(owner, binding);
        m_owner.reset();
        m_modifiers.clear();
        Q_EMIT stateChanged();
        Q_EMIT shortcutRecorded(owner, binding);
    }
    std::optional<vl::core::ShortcutBinding> binding(const QString& owner) const
    {
        const auto found = bindings.constFind(owner);
        return found == bindings.constEnd() ? std::nullopt : std::optional(*found);
    }

    QStringList calls;
    QHash<QString, vl::core::ShortcutBinding> bindings;

private:
    std::optional<QString> m_owner;
    QString m_modifiers;
};

} // namespace vl::test
