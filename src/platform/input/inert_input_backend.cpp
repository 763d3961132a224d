#include "platform/input/inert_input_backend.h"

namespace vl::platform {

namespace {

class InertHotKeys final : public GlobalHotKeys {
public:
    bool registerHotKey(quint32, quint32, quint32) override { return false; }
    void unregisterHotKey(quint32) override {}
};

class InertMonitor final : public InputMonitor {
public:
    bool start() override { return false; }
    void stop() override {}
    bool isRunning() const override { return false; }
    SystemInputTimes systemInputTimes() const override { return {}; }
};

class InertKeyPoster final : public KeyPoster {
public:
    bool postKeyChord(quint16, InputModifiers) override { return false; }
};

} // namespace

std::unique_ptr<GlobalHotKeys> InertInputBackend::createHotKeys()
{
    return std::make_unique<InertHotKeys>();
}

std::unique_ptr<InputMonitor> InertInputBackend::createMonitor()
{
    return std::make_unique<InertMonitor>();
}

std::unique_ptr<KeyPoster> InertInputBackend::createKeyPoster()
{
    return std::make_unique<InertKeyPoster>();
}

} // namespace vl::platform
