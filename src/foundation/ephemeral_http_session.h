#pragma once

// The HTTP session of the share server client: nothing of a conversation outlives it and nothing
// reaches the disk. No cookies are kept or sent, no response is cached, and credentials are never
// remembered between requests. Every request times out after 60 seconds of silence.
#include <chrono>
#include <memory>

namespace vl::platform {
class HttpSession;
}

namespace vl::foundation {

struct EphemeralHTTPSession {
    static constexpr std::chrono::milliseconds requestTimeout{std::chrono::seconds(60)};

    std::shared_ptr<platform::HttpSession> session;

    // Made on the thread that will use the session (the main thread); the network module opens
    // at its first request.
    static EphemeralHTTPSession make();
};

} // namespace vl::foundation
