#include "foundation/front_app_handoff.h"

#include "platform/workspace/workspace.h"
#include "support/main_thread.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace vl::foundation {

namespace {

bool applicationIsActive()
{
    support::assertMainThread();
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

bool hasKeyboard(const QWidget* widget)
{
    support::assertMainThread();
    return widget != nullptr && QApplication::activeWindow() == widget->window();
}

} // namespace

FrontAppHandoff FrontAppHandoff::live(platform::Workspace& workspace, platform::ProcessId ownPid)
{
    const QPointer<platform::Workspace> guarded(&workspace);
    FrontAppHandoff handoff;
    handoff.otherAppInFront = [guarded, ownPid]() -> std::optional<platform::ProcessId> {
        support::assertMainThread();
        if (!guarded)
            return std::nullopt;
        const auto front = guarded->frontmostApplication();
        // A window that does not name its process cannot be handed back to.
        if (!front || front->pid <= 0 || front->pid == ownPid)
            return std::nullopt;
        return front->pid;
    };
    handoff.vellumetIsActive = &applicationIsActive;
    handoff.windowHasKeyboard = &hasKeyboard;
    handoff.activate = [guarded](platform::ProcessId pid) {
        support::assertMainThread();
        if (guarded)
            guarded->activate(pid); // refuses a process that does not run
    };
    return handoff;
}

FrontAppHandoff FrontAppHandoff::live(platform::Workspace& workspace)
{
    return live(workspace, QCoreApplication::applicationPid());
}

FrontAppHandoff FrontAppHandoff::inert()
{
    FrontAppHandoff handoff;
    handoff.otherAppInFront = []() -> std::optional<platform::ProcessId> { return std::nullopt; };
    handoff.vellumetIsActive = &applicationIsActive;
    handoff.windowHasKeyboard = &hasKeyboard;
    handoff.activate = [](platform::ProcessId) {};
    return handoff;
}

} // namespace vl::foundation
