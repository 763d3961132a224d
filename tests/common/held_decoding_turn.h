#pragma once

// Another decoding of the program holding a large turn of the picture decoding budget, on a thread
// of its own as a thumbnail or a preview holds it, until the object goes (or release()). A turn
// that cannot be had within 30 seconds is given up: held() says whether it was taken.
#include "platform/imaging/image_decoding_budget.h"

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace vl::test {

class HeldDecodingTurn {
public:
    explicit HeldDecodingTurn(platform::ImageDecodingPurpose purpose)
    {
        std::promise<bool> taken;
        std::future<bool> takenNow = taken.get_future();
        std::future<void> released = m_release.get_future();
        m_thread = std::thread([this, purpose, taken = std::move(taken), released = std::move(released)]() mutable {
            platform::ImageDecodingTurn turn;
            turn.purpose = purpose;
            turn.cancelled = [this] { return m_releasing.load(); };
            auto claim = platform::ImageDecodingBudget::shared().claim(platform::ImageDecodingBudget::largeBytes + 1, turn);
            taken.set_value(claim.has_value());
            released.wait();
        });
        m_held = takenNow.wait_for(std::chrono::seconds(30)) == std::future_status::ready && takenNow.get();
        if (!m_held)
            release();
    }
    HeldDecodingTurn(const HeldDecodingTurn&) = delete;
    HeldDecodingTurn& operator=(const HeldDecodingTurn&) = delete;
    ~HeldDecodingTurn() { release(); }

    bool held() const { return m_held; }

    void release()
    {
        if (!m_thread.joinable())
            return;
        m_releasing = true;
        m_release.set_value();
        m_thread.join();
    }

private:
    std::promise<void> m_release;
    std::atomic<bool> m_releasing = false;
    bool m_held = false;
    std::thread m_thread;
};

} // namespace vl::test
