#include "platform/timers/event_sound.h"

#include "platform/engines/engine_modules.h"
#include "platform/engines/on_first_use.h"

namespace vl::platform {

namespace {

class ModuleEventSound final : public EventSound {
public:
    ModuleEventSound(QString eventId, QString description)
        : m_sound([eventId = std::move(eventId), description = std::move(description)]() -> std::unique_ptr<EventSound> {
              const auto* engine = EngineModules::get<SoundEngine>();
              return engine ? engine->makeEventSound(eventId, description) : nullptr;
          })
    {
    }

    bool play() override
    {
        EventSound* sound = m_sound.get();
        return sound && sound->play();
    }
    void stop() override
    {
        if (!m_sound.wasAskedFor())
            return;
        if (EventSound* sound = m_sound.get())
            sound->stop();
    }

private:
    OnFirstUse<EventSound> m_sound;
};

} // namespace

std::unique_ptr<EventSound> makeSystemEventSound(QString eventId, QString description)
{
    return std::make_unique<ModuleEventSound>(std::move(eventId), std::move(description));
}

} // namespace vl::platform
