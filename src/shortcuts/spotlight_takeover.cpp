#include "shortcuts/spotlight_takeover.h"

#include "foundation/shell_preferences.h"
#include "shortcuts/hot_key_registering.h"
#include "shortcuts/shortcut_bindings.h"

#include <QPointer>

namespace vl::shortcuts {

using Status = SpotlightShortcutConflictStatus;
using Release = SpotlightShortcutRelease;

const QString SpotlightTakeover::checkingText = QStringLiteral("Checking the Quick Search shortcut…");
const QString SpotlightTakeover::quickSearchName = QStringLiteral("quickSearch");

SpotlightTakeover::SpotlightTakeover(SpotlightShortcutConflictResolving& resolver, foundation::ShellPreferences& shell,
                                     ShortcutBindings& bindings, HotKeyRegistering& shortcuts, QObject* parent)
    : QObject(parent)
    , m_conflictStatus(Status::unavailable(checkingText))
    , m_resolver(resolver)
    , m_shell(shell)
    , m_bindings(bindings)
    , m_shortcuts(shortcuts)
{
}

void SpotlightTakeover::setConflictStatus(const Status& status)
{
    if (status == m_conflictStatus)
        return;
    m_conflictStatus = status;
    Q_EMIT conflictStatusChanged();
}

std::optional<core::ShortcutBinding> SpotlightTakeover::quickSearchBinding() const
{
    return m_bindings.binding(ShortcutOwner::capability(core::CapabilityShortcut::quickSearch));
}

void SpotlightTakeover::takeOver()
{
    if (m_shell.didCompleteOnboarding()) {
        setConflictStatus(Status::noConflict());
        return;
    }
    const auto binding = quickSearchBinding();
    if (!binding) {
        setConflictStatus(Status::noConflict());
        return;
    }
    HotKeyDictionary hotKeys;
    try {
        hotKeys = m_resolver.readHotKeys();
    } catch (const std::exception&) {
        setConflictStatus(Status::unavailable(SpotlightShortcutConflictResolver::spotlightGuidance));
        return;
    }
    const Status current = m_resolver.status(hotKeys, binding->keyCode, binding->modifiers);
    switch (current.kind) {
    case Status::Kind::unavailable:
        setConflictStatus(current);
        return;
    case Status::Kind::conflict: {
        const Release release = m_resolver.turnOffSpotlightShortcut(binding->keyCode, binding->modifiers);
        if (release.kind == Release::Kind::failed) {
            setConflictStatus(Status::unavailable(release.manualRecovery));
            return;
        }
        if (release.kind == Release::Kind::turnedOff) {
            foundation::SetupProgress progress = m_shell.setupProgress();
            progress.tookCommandSpace = true;
            m_shell.setSetupProgress(progress);
        }
        break;
    }
    case Status::Kind::noConflict:
        break;
    }
    QPointer<SpotlightTakeover> self(this);
    const bool registered = m_shortcuts.registerShortcut(quickSearchName, *binding, [self] {
        if (self && self->m_onQuickSearchShortcut)
            self->m_onQuickSearchShortcut();
    });
    setConflictStatus(registered ? Status::noConflict()
                                 : Status::unavailable(SpotlightShortcutConflictResolver::conflictGuidance));
}

void SpotlightTakeover::takeOverOnLaunch()
{
    if (!m_shell.takesCommandSpaceFromSpotlightOnLaunch())
        return;
    m_shell.setTakesCommandSpaceFromSpotlightOnLaunch(false);
    // Before onboarding is complete, its own Quick Search step does the takeover.
    if (m_shell.didCompleteOnboarding())
        refresh();
}

void SpotlightTakeover::refresh()
{
    const auto binding = quickSearchBinding();
    if (!binding) {
        setConflictStatus(Status::noConflict());
        return;
    }
    HotKeyDictionary hotKeys;
    try {
        hotKeys = m_resolver.readHotKeys();
    } catch (const std::exception&) {
        return;
    }
    const Status current = m_resolver.status(hotKeys, binding->keyCode, binding->modifiers);
    switch (current.kind) {
    case Status::Kind::noConflict:
        setConflictStatus(Status::noConflict());
        return;
    case Status::Kind::unavailable:
        return;
    case Status::Kind::conflict: {
        const Release release = m_resolver.turnOffSpotlightShortcut(binding->keyCode, binding->modifiers);
        if (release.kind == Release::Kind::failed)
            setConflictStatus(Status::unavailable(release.manualRecovery));
        else
            setConflictStatus(Status::noConflict());
        return;
    }
    }
}

std::optional<QString> SpotlightTakeover::conflictMessage() const
{
    if (m_shell.didCompleteOnboarding() && m_conflictStatus.kind == Status::Kind::unavailable)
        return m_conflictStatus.manualRecovery;
    return std::nullopt;
}

} // namespace vl::shortcuts
