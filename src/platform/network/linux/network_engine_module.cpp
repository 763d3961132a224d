// The network module's entry (see EngineModules).
#include "platform/network/linux/qt_http_session.h"
#include "platform/network/network_engine.h"

extern "C" __attribute__((visibility("default"))) const void* vl_engine_network()
{
    using namespace vl::platform;
    static const NetworkEngine engine{
        &makeQtHttpSession,
    };
    return &engine;
}
