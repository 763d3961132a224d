#pragma once

// The network engine module: the HTTP sessions over Qt Network (with what it pulls in: TLS,
// proxies, Kerberos, compression), opened when the first request is sent (see EngineModules), so
// that a start maps none of it. Updates, crash reports, sync, the speech model's download and
// share links all send through it.
#include "platform/network/http_session.h"

#include <memory>

namespace vl::platform {

struct NetworkEngine {
    static constexpr const char* moduleName = "network";
    // A session on the calling thread; the system's certificate variables (SSL_CERT_FILE,
    // SSL_CERT_DIR) are honoured as they are then.
    std::unique_ptr<HttpSession> (*makeSession)(const HttpSessionOptions& options);
};

// A session whose module session is made at its first request, on that request's thread; making
// it opens nothing. Without the module every request finishes, on the next turn of the event
// loop, with a connection failure.
std::unique_ptr<HttpSession> makeHttpSession(const HttpSessionOptions& options = {});

} // namespace vl::platform
