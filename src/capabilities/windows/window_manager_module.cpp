#include "capabilities/windows/window_manager_module.h"

#include "capabilities/windows/window_manager_descriptor.h"
#include "core/shortcut_display.h"
#include "foundation/global_shortcut_coordinator.h"
#include "onboarding/first_launch_guide.h"
#include "permissions/permission_coordinator.h"

#include <QPointer>

namespace vl::windows {

using shortcuts::WindowAction;

namespace {

core::ApplicationCriticalOperation operationNamed(const app::CapabilityUpdateSafety& safety, const QString& id)
{
    for (const auto& operation : safety.criticalOperations)
        if (operation.id == id)
            return operation;
    return core::ApplicationCriticalOperation{id, std::nullopt};
}

} // namespace

QString WindowManagerModule::registrationName(WindowAction action)
{
    return QStringLiteral("window.") + shortcuts::toString(action);
}

WindowManagerModule::WindowManagerModule(std::shared_ptr<WindowManagerService> windows,
                                         app::CapabilityUpdateSafety safety, std::function<QWidget*()> settingsPage,
                                         QObject* parent)
    : QObject(parent)
    , m_descriptor(windowManagerDescriptor())
    , m_settingsPage(std::move(settingsPage))
    , m_windows(std::move(windows))
    , m_safety(std::move(safety))
{
    if (m_safety.criticalOperations.empty())
        m_safety.criticalOperations = m_descriptor.criticalOperations;
    m_windows->onDragActivityChange = [safety = m_safety](bool active) {
        safety.mark(operationNamed(safety, QStringLiteral("windowDrag")), active);
    };
    m_windows->onCommandActivityChange = [safety = m_safety](bool active) {
        safety.mark(operationNamed(safety, QStringLiteral("windowAction")), active);
    };
}

void WindowManagerModule::apply(const app::CapabilityContext& context)
{
    const bool enabled = context.isEnabled(m_descriptor.capability);
    const auto bindings = context.bindings ? context.bindings->windowShortcuts()
                                           : std::map<QString, core::ShortcutBinding>{};
    if (context.shortcuts) {
        QPointer<WindowManagerModule> self(this);
        for (const WindowAction action : shortcuts::allCasesOf(WindowAction{})) {
            const QString name = registrationName(action);
            const auto binding = bindings.find(shortcuts::toString(action));
            if (enabled && binding != bindings.end()) {
                context.shortcuts->registerShortcut(name, binding->second, [self, action] {
                    if (self)
                        self->m_windows->perform(action);
                });
            } else {
                context.shortcuts->unregisterShortcut(name);
            }
        }
    }
    if (enabled)
        m_windows->startDragToSnap();
    else
        m_windows->stopDragToSnap();
}

void WindowManagerModule::turnOff(const app::CapabilityContext& context)
{
    (void)context;
    m_windows->stopDragToSnap();
}

void WindowManagerModule::refresh(const app::CapabilityContext& context)
{
    if (!context.isEnabled(m_descriptor.capability) || !context.permissions)
        return;
    if (context.permissions->accessibilityState() == core::PermissionAuthorizationState::granted
        && !m_windows->hasDragMonitor())
        m_windows->startDragToSnap();
}

std::shared_ptr<const onboarding::FirstLaunchGuide> WindowManagerModule::setupCard(const app::CapabilityContext& context)
{
    const auto bindings = context.bindings ? context.bindings->windowShortcuts()
                                           : std::map<QString, core::ShortcutBinding>{};
    const auto bindingOf = [&](WindowAction action) -> std::optional<core::ShortcutBinding> {
        const auto found = bindings.find(shortcuts::toString(action));
        if (found == bindings.end())
            return std::nullopt;
        return found->second;
    };
    auto guide = std::make_shared<onboarding::FirstLaunchGuide>();
    const auto left = bindingOf(WindowAction::left);
    guide->tryHint = left ? QStringLiteral("Press ") + core::ShortcutDisplay::text(*left)
                                + QStringLiteral(" to fill the left half.")
                          : QStringLiteral("Drag a window to the left edge of the screen.");
    guide->result = [] { return std::optional<QString>(); };
    std::vector<onboarding::FirstLaunchGuide::Shortcut> listed;
    for (const WindowAction action : {WindowAction::left, WindowAction::right, WindowAction::maximize}) {
        if (const auto binding = bindingOf(action))
            listed.push_back({shortcuts::title(action), core::ShortcutDisplay::text(*binding)});
    }
    int bound = 0;
    for (const WindowAction action : shortcuts::allCasesOf(WindowAction{}))
        bound += bindingOf(action) ? 1 : 0;
    const int more = bound - static_cast<int>(listed.size());
    if (more > 0)
        guide->notes << QStringLiteral("And %1 more. Change them in Settings › Window Manager.").arg(more);
    guide->shortcuts = std::move(listed);
    return guide;
}

} // namespace vl::windows
