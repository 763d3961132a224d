#include "foundation/ephemeral_http_session.h"

#include "platform/network/network_engine.h"

namespace vl::foundation {

EphemeralHTTPSession EphemeralHTTPSession::make()
{
    return EphemeralHTTPSession{platform::makeHttpSession({.ephemeral = true, .transferTimeout = requestTimeout})};
}

} // namespace vl::foundation
