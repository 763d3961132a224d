#include "recording/control/recording_click_rings.h"

#include "recording/engine/input/system_recording_input.h"
#include "support/log.h"

namespace vl::recording {

namespace {

const support::Log& clickRingsLog()
{
    static const support::Log log{QStringLiteral("screencast")};
    return log;
}

} // namespace

RecordingClickRings::RecordingClickRings(MakeMonitor makeMonitor, ShowClick showClick)
    : m_makeMonitor(std::move(makeMonitor))
    , m_showClick(std::move(showClick))
{
}

RecordingClickRings::~RecordingClickRings() { stop(); }

void RecordingClickRings::follow(bool takeUnderWay, bool highlightsClicks)
{
    if (!takeUnderWay) {
        stop();
        m_refused = false;
        return;
    }
    if (!highlightsClicks) {
        stop();
        return;
    }
    if (m_monitor || m_refused || !m_makeMonitor || !m_showClick)
        return;
    std::unique_ptr<platform::PointerEventMonitoring> monitor = m_makeMonitor();
    if (!monitor) {
        m_refused = true;
        return;
    }
    monitor->onSample() = [show = m_showClick](const platform::PointerEvent& event) {
        // The take's input track reads buttons the same way: the wheel's buttons are no clicks.
        const std::optional<RecordingInputClick> click = SystemRecordingInput::click(event);
        if (click && click->phase == RecordingInputTrack::Phase::down) {
            show(event.position);
            // The ring fades from the moment it is handed over: on a loaded machine that can be
            // seconds after the click.
            clickRingsLog().debug(QStringLiteral("screencast click ring shown x=%1 y=%2")
                                      .arg(event.position.x())
                                      .arg(event.position.y()));
        }
    };
    if (!monitor->start()) {
        m_refused = true;
        clickRingsLog().notice(QStringLiteral("screencast click rings unavailable"));
        return;
    }
    m_monitor = std::move(monitor);
}

void RecordingClickRings::stop()
{
    if (!m_monitor)
        return;
    m_monitor->stop();
    m_monitor.reset();
}

} // namespace vl::recording
