#include "platform/timers/linux/canberra_event_sound.h"

#include "platform/capture/system_audio_recording.h"

#include "support/log.h"
#include "support/main_thread.h"

#include <canberra.h>

namespace vl::platform {

namespace {

const support::Log& soundLog()
{
    static const support::Log log(QStringLiteral("EventSound"));
    return log;
}

// One sound per object, so every play can cancel the previous one by this id.
constexpr uint32_t playId = 1;

} // namespace

CanberraEventSound::CanberraEventSound(QString eventId, QString description)
    : m_eventId(std::move(eventId)), m_description(std::move(description))
{
}

CanberraEventSound::~CanberraEventSound()
{
    if (m_context)
        ca_context_destroy(m_context);
}

bool CanberraEventSound::open()
{
    if (m_context)
        return true;
    if (m_failed)
        return false;
    int result = ca_context_create(&m_context);
    if (result == CA_SUCCESS) {
        ca_context_change_props(m_context, CA_PROP_APPLICATION_NAME, "Vellumet", CA_PROP_APPLICATION_ID,
                                "Vellumet", nullptr);
        result = ca_context_open(m_context);
    }
    if (result != CA_SUCCESS) {
        soundLog().info(QStringLiteral("event sound unavailable reason=") + QString::fromUtf8(ca_strerror(result)));
        if (m_context)
            ca_context_destroy(m_context);
        m_context = nullptr;
        m_failed = true;
        return false;
    }
    return true;
}

bool CanberraEventSound::play()
{
    support::assertMainThread();
    // A take recording the computer's sound would record this sound too.
    if (SystemAudioRecording::isActive())
        return false;
    if (!open())
        return false;
    ca_context_cancel(m_context, playId);
    const QByteArray event = m_eventId.toUtf8();
    const QByteArray description = m_description.toUtf8();
    const int result = ca_context_play(m_context, playId, CA_PROP_EVENT_ID, event.constData(),
                                       CA_PROP_EVENT_DESCRIPTION, description.constData(), nullptr);
    if (result != CA_SUCCESS) {
        if (!m_reportedPlayFailure)
            soundLog().info(QStringLiteral("event sound not played event=") + m_eventId + QStringLiteral(" reason=")
                            + QString::fromUtf8(ca_strerror(result)));
        m_reportedPlayFailure = true;
        return false;
    }
    return true;
}

void CanberraEventSound::stop()
{
    support::assertMainThread();
    if (m_context)
        ca_context_cancel(m_context, playId);
}

} // namespace vl::platform

// The sound module's entry (see EngineModules).
extern "C" __attribute__((visibility("default"))) const void* vl_engine_sound()
{
    static const vl::platform::SoundEngine engine{
        [](const QString& eventId, const QString& description) -> std::unique_ptr<vl::platform::EventSound> {
            return std::make_unique<vl::platform::CanberraEventSound>(eventId, description);
        }};
    return &engine;
}
