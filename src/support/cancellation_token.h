#pragma once

// Cooperative cancellation. A CancellationSource cancels; the CancellationTokens it hands out are
// cheap copies that long-running work checks (isCancelled) or subscribes to (onCancelled).
// Everything here is thread-safe. A default-constructed token belongs to no source and is never
// cancelled, which makes it the natural default argument.
#include <functional>
#include <memory>
#include <stop_token>

namespace vl::support {

// Keeps a cancellation callback registered; destroying it (or assigning {}) unregisters it. When
// the callback is running on another thread at that moment, the destructor waits for it to
// return, so the callback never outlives what it captured.
class CancellationRegistration {
public:
    CancellationRegistration() = default;
    CancellationRegistration(CancellationRegistration&&) noexcept = default;
    CancellationRegistration& operator=(CancellationRegistration&&) noexcept = default;

private:
    friend class CancellationToken;
    using Callback = std::stop_callback<std::function<void()>>;
    explicit CancellationRegistration(std::unique_ptr<Callback> callback) : m_callback(std::move(callback)) {}
    std::unique_ptr<Callback> m_callback;
};

class CancellationToken {
public:
    CancellationToken() = default;

    bool isCancelled() const { return m_token.stop_requested(); }

    // Runs `callback` once when the source is cancelled, on the thread that calls cancel(); when
    // the token is already cancelled it runs at once, on this thread, before onCancelled returns.
    // The callback must not throw. Keep the returned registration as long as the callback may run.
    [[nodiscard]] CancellationRegistration onCancelled(std::function<void()> callback) const;

private:
    friend class CancellationSource;
    explicit CancellationToken(std::stop_token token) : m_token(std::move(token)) {}
    std::stop_token m_token;
};

// Copies share one cancellation state.
class CancellationSource {
public:
    // GCC 12 warns that the new std::stop_source may be read uninitialized where this constructor
    // is inlined: <stop_token>'s constructor hands the object under construction to its state by
    // reference, which only stores it (a false positive of the compiler on that header).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
    CancellationSource() = default;
#pragma GCC diagnostic pop

    CancellationToken token() const { return CancellationToken(m_source.get_token()); }
    // Idempotent: only the first call runs the callbacks.
    void cancel() { m_source.request_stop(); }
    bool isCancelled() const { return m_source.stop_requested(); }

private:
    std::stop_source m_source;
};

} // namespace vl::support
