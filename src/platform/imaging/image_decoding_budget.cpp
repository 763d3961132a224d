#include "platform/imaging/image_decoding_budget.h"

#include <chrono>
#include <utility>

namespace vl::platform {

namespace {

// Whether this thread holds the large turn (a decoder that calls another inside it).
thread_local bool decodingBudgetHeldHere = false;

} // namespace

ImageDecodingBudget::Claim::Claim(Claim&& other) noexcept
    : m_budget(std::exchange(other.m_budget, nullptr))
{
}

ImageDecodingBudget::Claim& ImageDecodingBudget::Claim::operator=(Claim&& other) noexcept
{
    if (this != &other) {
        release();
        m_budget = std::exchange(other.m_budget, nullptr);
    }
    return *this;
}

ImageDecodingBudget::Claim::~Claim()
{
    release();
}

void ImageDecodingBudget::Claim::release()
{
    if (!m_budget)
        return;
    {
        const std::lock_guard lock(m_budget->m_mutex);
        m_budget->m_largeTaken = false;
    }
    decodingBudgetHeldHere = false;
    m_budget->m_freed.notify_all();
    m_budget = nullptr;
}

ImageDecodingBudget& ImageDecodingBudget::shared()
{
    static ImageDecodingBudget budget;
    return budget;
}

std::optional<ImageDecodingBudget::Claim> ImageDecodingBudget::claim(qint64 bytes, const ImageDecodingTurn& turn)
{
    if (bytes <= largeBytes || decodingBudgetHeldHere)
        return Claim();
    std::unique_lock lock(m_mutex);
    bool told = false;
    while (m_largeTaken) {
        if (!told) {
            told = true;
            if (turn.waits) {
                lock.unlock();
                turn.waits();
                lock.lock();
                continue;
            }
        }
        if (turn.cancelled && turn.cancelled())
            return std::nullopt;
        // Woken when the turn is given back; asked again now and then whether it is still wanted.
        m_freed.wait_for(lock, std::chrono::milliseconds(50));
    }
    if (turn.cancelled && turn.cancelled())
        return std::nullopt;
    m_largeTaken = true;
    ++m_largeTurns;
    decodingBudgetHeldHere = true;
    return Claim(this);
}

quint64 ImageDecodingBudget::largeTurnsGiven() const
{
    const std::lock_guard lock(m_mutex);
    return m_largeTurns;
}

} // namespace vl::platform
