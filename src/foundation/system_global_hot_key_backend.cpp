#include "foundation/system_global_hot_key_backend.h"

#include "support/precondition.h"

namespace vl::foundation {

SystemGlobalHotKeyBackend::SystemGlobalHotKeyBackend(std::unique_ptr<platform::GlobalHotKeys> hotKeys,
                                                     support::Scheduler& scheduler, GlobalHotKeyRegistrationScope scope)
    : m_hotKeys(std::move(hotKeys))
    , m_scheduler(scheduler)
    , m_scope(scope)
{
    VL_PRECONDITION(m_hotKeys != nullptr, "a hot-key backend needs the platform's hot keys");
    std::weak_ptr<bool> alive = m_alive;
    m_hotKeys->setPressedHandler([this, alive](quint32 identifier) {
        m_scheduler.schedule(std::chrono::milliseconds(0), [this, alive, identifier] {
            if (alive.expired())
                return;
            // The handler current when the press is handled, not when it came.
            if (m_handler)
                m_handler(identifier);
        });
    });
}

SystemGlobalHotKeyBackend::~SystemGlobalHotKeyBackend()
{
    m_alive.reset();
    for (quint32 identifier : m_registrations)
        m_hotKeys->unregisterHotKey(identifier);
}

void SystemGlobalHotKeyBackend::setHandler(Handler handler)
{
    m_handler = std::move(handler);
}

bool SystemGlobalHotKeyBackend::registerHotKey(quint32 identifier, const core::ShortcutBinding& binding)
{
    if (!m_hotKeys->registerHotKey(identifier, binding.keyCode, binding.modifiers))
        return false;
    m_registrations.insert(identifier);
    return true;
}

void SystemGlobalHotKeyBackend::unregisterHotKey(quint32 identifier)
{
    if (m_registrations.erase(identifier) > 0)
        m_hotKeys->unregisterHotKey(identifier);
}

} // namespace vl::foundation
