#include "capabilities/screengrabs/composition/screengrabs_recording.h"

#include "foundation/global_shortcut_coordinator.h"

namespace vl::screengrabs {

ScreengrabsRecording::ScreengrabsRecording(RecordingParts parts, QObject* parent)
    : QObject(parent)
    , m_parts(std::move(parts))
{
}

ScreengrabsRecording::~ScreengrabsRecording() = default;

void ScreengrabsRecording::apply(const app::CapabilityContext& context)
{
    const bool on = context.isEnabled(core::Capability::screenshotTools);
    m_isScreenGrabsOn = on;
    m_isOn = on && m_parts.recordingBuiltIn && context.compatibility.supportsRecording();
    if (on) {
        if (m_parts.loadLibrary)
            m_parts.loadLibrary();
        if (m_parts.resumeShares)
            m_parts.resumeShares();
    }
    m_context = context;
    if (m_controller) {
        if (m_isOn)
            m_controller->refresh(context);
        else
            m_controller->disable();
    }
    if (context.shortcuts) {
        const auto binding = context.binding(core::CapabilityShortcut::screencast);
        if (m_isOn && binding) {
            QPointer<ScreengrabsRecording> self(this);
            context.shortcuts->registerShortcut(screencastId, *binding, [self] {
                if (self)
                    self->recordScreen();
            });
        } else {
            context.shortcuts->unregisterShortcut(screencastId);
        }
    }
    if (m_isOn && m_parts.startReview)
        m_parts.startReview();
}

RecordingControlling* ScreengrabsRecording::controller()
{
    if (!m_controller && m_parts.makeController) {
        m_controller = m_parts.makeController();
        if (m_controller && m_context && m_isOn)
            m_controller->refresh(*m_context);
    }
    return m_controller.get();
}

void ScreengrabsRecording::recordScreen()
{
    const bool granted = !m_parts.screenRecordingGranted || m_parts.screenRecordingGranted();
    if (m_isOn && granted) {
        if (RecordingControlling* recording = controller()) {
            if (recording->isIdle() && m_parts.closeReview)
                m_parts.closeReview();
            recording->recordScreen();
            return;
        }
    }
    if (m_parts.openSettings)
        m_parts.openSettings();
}

void ScreengrabsRecording::switchOff()
{
    m_isOn = false;
    // The capability went off: what asks whether ScreenGrabs is on (agent documents) hears no.
    m_isScreenGrabsOn = false;
    if (m_parts.stopAgentDocuments)
        m_parts.stopAgentDocuments();
    if (m_parts.stopShares)
        m_parts.stopShares();
    if (m_parts.disableControls)
        m_parts.disableControls();
    if (m_parts.quietReview)
        m_parts.quietReview();
    if (m_controller) {
        m_controller->turnOff();
        m_controller->disable();
    }
}

} // namespace vl::screengrabs
