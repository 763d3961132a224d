#include "capabilities/windows/window_manager_service.h"

#include "support/main_thread.h"

#include <QCoreApplication>
#include <QThread>

#include <future>

namespace vl::windows {

WindowManagerService::WindowManagerService(Environment environment, QObject* parent)
    : QObject(parent)
    , m_environment(std::move(environment))
    , m_mover(std::make_unique<WindowMover>(*m_environment.system))
    , m_worker(new QThread())
    , m_workerContext(new QObject())
{
    m_worker->setObjectName(QStringLiteral("app.vellumet.window-manager"));
    m_workerContext->moveToThread(m_worker);
    m_worker->start();
}

WindowManagerService::~WindowManagerService()
{
    if (m_dragMonitorInstalled && m_environment.dragMonitor)
        m_environment.dragMonitor->remove();
    showPreview(std::nullopt);
    // Jobs already queued run first; the mover outlives them.
    QMetaObject::invokeMethod(m_workerContext, [context = m_workerContext] { context->deleteLater(); },
                              Qt::QueuedConnection);
    m_worker->quit();
    m_worker->wait();
    delete m_worker;
}

WindowManagerService::Environment WindowManagerService::environmentOver(
    std::shared_ptr<platform::WindowSystem> system, std::unique_ptr<WindowDragMonitoring> dragMonitor)
{
    Environment environment;
    environment.screens = [system] { return WindowScreens::from(system->screens()); };
    environment.frontApplication = [system] { return system->frontApplication(); };
    environment.accessibilityTrusted = [system] { return system->isAvailable(); };
    environment.pointer = [system]() -> std::optional<QPointF> {
        const auto pointer = system->pointer();
        if (!pointer)
            return std::nullopt;
        return WindowScreens::pointToModel(*pointer, WindowScreens::from(system->screens()).flipLine());
    };
    environment.system = std::move(system);
    environment.dragMonitor = std::move(dragMonitor);
    return environment;
}

void WindowManagerService::post(std::function<void()> job)
{
    QMetaObject::invokeMethod(m_workerContext, std::move(job), Qt::QueuedConnection);
}

void WindowManagerService::inspectMover(const std::function<void(WindowMover&)>& job)
{
    std::promise<void> done;
    post([&] {
        job(*m_mover);
        done.set_value();
    });
    done.get_future().wait();
}

void WindowManagerService::perform(shortcuts::WindowAction action)
{
    support::assertMainThread();
    if (!m_environment.accessibilityTrusted || !m_environment.accessibilityTrusted()) {
        setLastError(permissionRequiredMessage());
        return;
    }
    const WindowCommand command{action, m_environment.frontApplication ? m_environment.frontApplication() : std::nullopt,
                                m_environment.screens ? m_environment.screens() : WindowScreens{}};
    if (m_commandsUnderWay++ == 0 && onCommandActivityChange)
        onCommandActivityChange(true);
    QPointer<WindowManagerService> self(this);
    WindowMover* mover = m_mover.get();
    post([self, mover, command] {
        const WindowCommandOutcome outcome = mover->perform(command);
        // Comes back through the main thread's loop; dropped once the service is gone.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [self, outcome] {
                if (self)
                    self->finishCommand(outcome);
            },
            Qt::QueuedConnection);
    });
}

void WindowManagerService::finishCommand(WindowCommandOutcome outcome)
{
    switch (outcome) {
    case WindowCommandOutcome::noWindow: setLastError(noWindowMessage()); break;
    case WindowCommandOutcome::moved: setLastError(std::nullopt); break;
    case WindowCommandOutcome::unchanged: break;
    }
    if (--m_commandsUnderWay == 0 && onCommandActivityChange)
        onCommandActivityChange(false);
    Q_EMIT commandFinished(outcome);
}

void WindowManagerService::setLastError(std::optional<QString> error)
{
    if (m_lastError == error)
        return;
    m_lastError = std::move(error);
    Q_EMIT lastErrorChanged();
}

void WindowManagerService::startDragToSnap()
{
    support::assertMainThread();
    if (m_dragMonitorInstalled || !m_environment.dragMonitor)
        return;
    QPointer<WindowManagerService> self(this);
    m_dragMonitorInstalled = m_environment.dragMonitor->install([self](WindowDragEvent kind) {
        // Each event is handled on its own turn of the main loop, in arrival order.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [self, kind] {
                if (self)
                    self->handleDragEvent(kind);
            },
            Qt::QueuedConnection);
    });
}

void WindowManagerService::stopDragToSnap()
{
    support::assertMainThread();
    if (m_dragMonitorInstalled) {
        m_environment.dragMonitor->remove();
        m_dragMonitorInstalled = false;
    }
    ++m_dragGeneration;
    WindowMover* mover = m_mover.get();
    post([mover] { mover->clearDragTarget(); });
    showPreview(std::nullopt);
    if (m_dragActivity.isActive) {
        m_dragActivity.isActive = false;
        if (onDragActivityChange)
            onDragActivityChange(false);
    }
}

void WindowManagerService::handleDragEvent(WindowDragEvent kind)
{
    support::assertMainThread();
    const std::optional<QPointF> pointer = m_environment.pointer ? m_environment.pointer() : std::nullopt;
    WindowDragSample sample;
    switch (kind) {
    case WindowDragEvent::down: {
        const bool trusted = m_environment.accessibilityTrusted && m_environment.accessibilityTrusted();
        std::optional<ProcessId> application;
        if (trusted && m_environment.frontApplication)
            application = m_environment.frontApplication();
        sample.phase = WindowDragSample::Down{application, pointer};
        break;
    }
    case WindowDragEvent::dragged: sample.phase = WindowDragSample::Dragged{pointer}; break;
    case WindowDragEvent::up: sample.phase = WindowDragSample::Up{pointer.value_or(QPointF())}; break;
    }
    sample.screens = m_environment.screens ? m_environment.screens() : WindowScreens{};
    const int generation = m_dragGeneration;
    const double line = sample.screens.flipLine();
    QPointer<WindowManagerService> self(this);
    WindowMover* mover = m_mover.get();
    post([self, mover, sample, generation, line] {
        const WindowDragResult result = mover->handleDrag(sample);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [self, generation, result, line] {
                if (self)
                    self->finishDragSample(generation, result, line);
            },
            Qt::QueuedConnection);
    });
}

void WindowManagerService::finishDragSample(int generation, const WindowDragResult& result, double flipLine)
{
    if (generation != m_dragGeneration)
        return;
    showPreview(result.isActive && result.preview
                    ? std::optional<QRect>(WindowScreens::toDesktop(*result.preview, flipLine))
                    : std::nullopt);
    if (result.isActive != m_dragActivity.isActive) {
        m_dragActivity.isActive = result.isActive;
        if (onDragActivityChange)
            onDragActivityChange(result.isActive);
    }
}

void WindowManagerService::showPreview(const std::optional<QRect>& preview)
{
    if (preview == m_shownPreview)
        return;
    m_shownPreview = preview;
    if (onSnapPreview)
        onSnapPreview(preview);
}

} // namespace vl::windows
