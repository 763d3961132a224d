#pragma once

// The HTTP session over Qt Network's QNetworkAccessManager: the network engine module's backend.
#include "platform/network/http_session.h"

#include <memory>

namespace vl::platform {

std::unique_ptr<HttpSession> makeQtHttpSession(const HttpSessionOptions& options);

} // namespace vl::platform
