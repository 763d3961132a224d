#include "recording/engine/input/system_recording_input.h"

#include "foundation/keyboard_monitor.h"
#include "platform/input/input_backend.h"
#include "platform/input/pointer_event_monitor.h"
#include "support/clock.h"

#include <QCursor>
#include <QGuiApplication>
#include <QWindow>

#include <algorithm>

namespace vl::recording {

SystemRecordingInput::SystemRecordingInput(Dependencies dependencies)
    : m_dependencies(std::move(dependencies))
{
}

SystemRecordingInput::~SystemRecordingInput()
{
    stop();
}

std::optional<QPointF> SystemRecordingInput::pointerLocation() const
{
    return m_dependencies.pointerLocation ? m_dependencies.pointerLocation() : std::nullopt;
}

std::optional<RecordingInputClick> SystemRecordingInput::click(const platform::PointerEvent& event,
                                                               std::optional<std::chrono::milliseconds> now)
{
    if (event.kind == platform::PointerEventKind::dragged)
        return std::nullopt;
    const int number = event.buttonNumber;
    if (number < 1 || (number >= 4 && number <= 7))
        return std::nullopt;
    RecordingInputClick click;
    click.button = number == 1   ? RecordingInputTrack::Button::left
                   : number == 3 ? RecordingInputTrack::Button::right
                                 : RecordingInputTrack::Button::other;
    click.phase = event.kind == platform::PointerEventKind::down ? RecordingInputTrack::Phase::down
                                                                 : RecordingInputTrack::Phase::up;
    click.location = QPointF(event.position);
    // A time after the delivery (another clock, or a stamp rounded up) makes no click older.
    if (now && event.timestamp)
        click.age = std::max(*now - *event.timestamp, std::chrono::milliseconds(0));
    return click;
}

void SystemRecordingInput::handlePointer(const platform::PointerEvent& event)
{
    const std::optional<std::chrono::milliseconds> now =
        m_dependencies.eventClock ? std::optional(m_dependencies.eventClock->elapsed()) : std::nullopt;
    std::optional<RecordingInputClick> made = click(event, now);
    if (!made)
        return;
    if (m_dependencies.ownWindowAt)
        made->ownWindow = m_dependencies.ownWindowAt(made->location);
    deliverClick(*made);
}

RecordingInputListening::Listening SystemRecordingInput::start(bool wantsKeys)
{
    stop();
    if (m_dependencies.makePointerMonitor) {
        std::unique_ptr<platform::PointerEventMonitoring> pointer = m_dependencies.makePointerMonitor();
        if (pointer) {
            pointer->onSample() = [this](const platform::PointerEvent& event) { handlePointer(event); };
            if (pointer->start())
                m_pointer = std::move(pointer);
        }
    }
    const bool clicks = m_pointer != nullptr;
    if (!wantsKeys || !m_dependencies.makeKeyMonitor
        || (m_dependencies.inputMonitoringGranted && !m_dependencies.inputMonitoringGranted()))
        return {clicks, false};
    std::unique_ptr<foundation::KeyPressMonitoring> keys = m_dependencies.makeKeyMonitor();
    if (!keys)
        return {clicks, false};
    keys->onPress() = [this](const foundation::KeyPress& press) { deliverKey(press); };
    if (!keys->start())
        return {clicks, false};
    m_keys = std::move(keys);
    return {clicks, true};
}

void SystemRecordingInput::stop()
{
    if (m_pointer) {
        m_pointer->stop();
        m_pointer.reset();
    }
    if (m_keys) {
        m_keys->stop();
        m_keys.reset();
    }
}

std::optional<QPointF> SystemRecordingInput::cursorPosition()
{
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return std::nullopt;
    return QPointF(QCursor::pos());
}

std::optional<quint32> SystemRecordingInput::ownTopLevelWindowAt(QPointF global)
{
    if (!qGuiApp)
        return std::nullopt;
    QWindow* window = QGuiApplication::topLevelAt(global.toPoint());
    if (!window)
        return std::nullopt;
    const WId id = window->winId();
    if (id == 0 || id > 0xFFFFFFFFu)
        return std::nullopt;
    return static_cast<quint32>(id);
}

std::shared_ptr<RecordingInputListening> makeRecordingInput(platform::InputBackend& backend,
                                                            std::function<bool()> inputMonitoringGranted)
{
    const support::Clock* clock = backend.eventClock();
    if (backend.kind() == platform::InputBackendKind::inert || !clock)
        return std::make_shared<InertRecordingInput>();
    SystemRecordingInput::Dependencies dependencies;
    dependencies.makePointerMonitor = [&backend]() -> std::unique_ptr<platform::PointerEventMonitoring> {
        return std::make_unique<platform::PointerEventMonitor>(backend);
    };
    dependencies.makeKeyMonitor = [&backend, clock]() -> std::unique_ptr<foundation::KeyPressMonitoring> {
        return std::make_unique<foundation::KeyTypingMonitor>(backend, *clock);
    };
    dependencies.inputMonitoringGranted = std::move(inputMonitoringGranted);
    dependencies.pointerLocation = &SystemRecordingInput::cursorPosition;
    dependencies.ownWindowAt = &SystemRecordingInput::ownTopLevelWindowAt;
    dependencies.eventClock = clock;
    return std::make_shared<SystemRecordingInput>(std::move(dependencies));
}

} // namespace vl::recording
