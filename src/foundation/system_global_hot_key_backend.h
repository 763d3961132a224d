#pragma once

// The hot-key backend over the platform's desktop-wide hot keys (X11 grabs, the simulated
// desktop, or the inert backend of a Wayland session). A press reaches the handler through the
// scheduler, on a later turn of the main thread, so an owner's handler never runs inside the
// desktop's callback or inside a coordinator operation.
#include "foundation/global_hot_key_registering.h"

#include "platform/input/global_hot_keys.h"
#include "support/scheduler.h"

#include <memory>
#include <set>

namespace vl::foundation {

class SystemGlobalHotKeyBackend final : public GlobalHotKeyRegistering {
public:
    // `scheduler` must outlive the backend.
    SystemGlobalHotKeyBackend(std::unique_ptr<platform::GlobalHotKeys> hotKeys, support::Scheduler& scheduler,
                              GlobalHotKeyRegistrationScope scope = GlobalHotKeyRegistrationScope::systemWide);
    // Gives every hot key back.
    ~SystemGlobalHotKeyBackend() override;

    GlobalHotKeyRegistrationScope registrationScope() const override { return m_scope; }
    void setHandler(Handler handler) override;
    bool registerHotKey(quint32 identifier, const core::ShortcutBinding& binding) override;
    void unregisterHotKey(quint32 identifier) override;

    // The identifiers in force now.
    const std::set<quint32>& registrations() const { return m_registrations; }

private:
    std::unique_ptr<platform::GlobalHotKeys> m_hotKeys;
    support::Scheduler& m_scheduler;
    GlobalHotKeyRegistrationScope m_scope;
    std::set<quint32> m_registrations;
    Handler m_handler;
    // Scheduled presses check it, so none runs after the backend is gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace vl::foundation
