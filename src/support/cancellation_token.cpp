#include "support/cancellation_token.h"

#include "support/precondition.h"

namespace vl::support {

CancellationRegistration CancellationToken::onCancelled(std::function<void()> callback) const
{
    VL_PRECONDITION(callback, "a cancellation callback is callable");
    // A token without a source can never fire: nothing to register.
    if (!m_token.stop_possible())
        return {};
    return CancellationRegistration(
        std::make_unique<CancellationRegistration::Callback>(m_token, std::move(callback)));
}

} // namespace vl::support
