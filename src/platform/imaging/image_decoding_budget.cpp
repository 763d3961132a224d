#include "platform/imaging/image_decoding_budget.h"

#include "support/log.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QThreadPool>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <utility>

namespace vl::platform {

namespace {

// The decoding this thread runs: the turn of its outermost claim, whether it holds a large turn
// (a decoder that calls another inside it is not held up again), and whether it was stopped.
struct DecodingHere {
    ImageDecodingBudget* budget = nullptr;
    ImageDecodingTurn turn;
    bool large = false;
    bool stopped = false;
};

std::optional<DecodingHere>& decodingHere()
{
    thread_local std::optional<DecodingHere> here;
    return here;
}

const support::Log& decodingBudgetLog()
{
    static const support::Log log(QStringLiteral("imaging"));
    return log;
}

QString decodingPurposeName(ImageDecodingPurpose purpose)
{
    return purpose == ImageDecodingPurpose::opening ? QStringLiteral("opening") : QStringLiteral("background");
}

qint64 decodingBudgetNowMs()
{
    return QDeadlineTimer::current().deadline();
}

bool decodingOnMainThread()
{
    const QCoreApplication* application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

// Background picture work gives the processor to everything else, the pictures the user opens
// first (libheif's own threads, started from this one, inherit it): a nice value of 10 weighs about
// a tenth of an ordinary thread where both want a core, and costs nothing where one is free. Only
// the threads of background work are lowered, once each (a lowered thread cannot be raised again
// without privileges): a decoding run elsewhere, or on a thread that waited for its future and ran
// it, keeps its thread as it is.
void lowerBackgroundThread()
{
#ifdef Q_OS_LINUX
    thread_local bool lowered = false;
    if (lowered || !ImageDecodingBudget::backgroundThreads().contains(QThread::currentThread()))
        return;
    lowered = true;
    ::setpriority(PRIO_PROCESS, id_t(::gettid()), 10);
#endif
}

// How often a waiting decoding asks whether it is still wanted.
constexpr std::chrono::milliseconds decodingBudgetPoll(50);

} // namespace

ImageDecodingBudget::Claim::Claim(Claim&& other) noexcept
    : m_budget(std::exchange(other.m_budget, nullptr))
    , m_large(other.m_large)
    , m_opening(other.m_opening)
    , m_outermost(other.m_outermost)
    , m_purpose(other.m_purpose)
    , m_startedMs(other.m_startedMs)
{
}

ImageDecodingBudget::Claim& ImageDecodingBudget::Claim::operator=(Claim&& other) noexcept
{
    if (this != &other) {
        release();
        m_budget = std::exchange(other.m_budget, nullptr);
        m_large = other.m_large;
        m_opening = other.m_opening;
        m_outermost = other.m_outermost;
        m_purpose = other.m_purpose;
        m_startedMs = other.m_startedMs;
    }
    return *this;
}

ImageDecodingBudget::Claim::~Claim()
{
    release();
}

void ImageDecodingBudget::Claim::release()
{
    ImageDecodingBudget* budget = std::exchange(m_budget, nullptr);
    if (!budget)
        return;
    {
        const std::lock_guard lock(budget->m_mutex);
        if (m_large)
            (m_purpose == ImageDecodingPurpose::opening ? budget->m_openingLarge : budget->m_backgroundLarge) = false;
        if (m_opening)
            --budget->m_openingsDecoding;
    }
    budget->m_changed.notify_all();
    std::optional<DecodingHere>& here = decodingHere();
    if (m_large) {
        decodingBudgetLog().info(QStringLiteral("large decoding ended purpose=%1 stopped=%2 ms=%3")
                                     .arg(decodingPurposeName(m_purpose))
                                     .arg(here && here->stopped ? QStringLiteral("true") : QStringLiteral("false"))
                                     .arg(decodingBudgetNowMs() - m_startedMs));
    }
    if (m_outermost)
        here.reset();
    else if (m_large && here)
        here->large = false;
}

ImageDecodingBudget& ImageDecodingBudget::shared()
{
    static ImageDecodingBudget budget;
    return budget;
}

bool ImageDecodingBudget::mustWait(ImageDecodingPurpose purpose) const
{
    if (purpose == ImageDecodingPurpose::opening)
        return m_openingLarge;
    return m_backgroundLarge || openingsBusy();
}

std::optional<ImageDecodingBudget::Claim> ImageDecodingBudget::claim(qint64 bytes, const ImageDecodingTurn& turn)
{
    std::optional<DecodingHere>& here = decodingHere();
    const bool nested = here.has_value();
    if (!nested && turn.purpose == ImageDecodingPurpose::background)
        lowerBackgroundThread();
    // Within a claim, the first one's purpose and cancellation hold.
    const ImageDecodingTurn& effective = nested ? here->turn : turn;
    const ImageDecodingPurpose purpose = effective.purpose;
    const bool opening = purpose == ImageDecodingPurpose::opening;
    const bool large = bytes > largeBytes && !(nested && here->large);
    const auto cancelled = [&effective] { return effective.cancelled && effective.cancelled(); };

    Claim claim;
    claim.m_purpose = purpose;
    bool waited = false;
    std::unique_lock lock(m_mutex);
    if (large) {
        if (mustWait(purpose)) {
            ++m_waiting;
            if (opening)
                ++m_openingsWaiting;
            const auto leave = [&] {
                --m_waiting;
                if (opening)
                    --m_openingsWaiting;
            };
            decodingBudgetLog().info(QStringLiteral("large decoding waits purpose=%1").arg(decodingPurposeName(purpose)));
            bool told = false;
            waited = true;
            while (mustWait(purpose)) {
                if (!told) {
                    told = true;
                    if (effective.waits) {
                        lock.unlock();
                        effective.waits();
                        lock.lock();
                        continue;
                    }
                }
                if (cancelled()) {
                    leave();
                    lock.unlock();
                    // Background work waiting behind this opening may go on.
                    m_changed.notify_all();
                    decodingBudgetLog().info(
                        QStringLiteral("large decoding given up purpose=%1").arg(decodingPurposeName(purpose)));
                    return std::nullopt;
                }
                // Woken when a turn is given back; asked again now and then whether it is still wanted.
                m_changed.wait_for(lock, decodingBudgetPoll);
            }
            leave();
        }
        if (cancelled()) {
            lock.unlock();
            m_changed.notify_all();
            return std::nullopt;
        }
        (opening ? m_openingLarge : m_backgroundLarge) = true;
        ++m_largeTurns;
        claim.m_large = true;
        claim.m_startedMs = decodingBudgetNowMs();
    }
    if (opening && !nested) {
        ++m_openingsDecoding;
        claim.m_opening = true;
    }
    lock.unlock();
    claim.m_budget = this;
    if (large)
        decodingBudgetLog().info(QStringLiteral("large decoding started purpose=%1").arg(decodingPurposeName(purpose)));
    if (waited && effective.proceeds)
        effective.proceeds();
    if (!nested) {
        here = DecodingHere{this, turn, large, false};
        claim.m_outermost = true;
    } else if (large) {
        here->large = true;
    }
    return claim;
}

bool ImageDecodingBudget::shouldStop(bool mayPause)
{
    std::optional<DecodingHere>& here = decodingHere();
    if (!here)
        return false;
    const auto stopNow = [&here] {
        if (!here->turn.cancelled || !here->turn.cancelled())
            return false;
        here->stopped = true;
        return true;
    };
    if (stopNow())
        return true;
    // Background work gives the processor to the pictures the user opens; never the main thread,
    // which the opening itself comes back to.
    if (!mayPause || here->turn.purpose != ImageDecodingPurpose::background || decodingOnMainThread())
        return false;
    ImageDecodingBudget& budget = *here->budget;
    std::unique_lock lock(budget.m_mutex);
    while (budget.openingsBusy()) {
        lock.unlock();
        if (stopNow())
            return true;
        lock.lock();
        budget.m_changed.wait_for(lock, decodingBudgetPoll);
    }
    return false;
}

quint64 ImageDecodingBudget::largeTurnsGiven() const
{
    const std::lock_guard lock(m_mutex);
    return m_largeTurns;
}

int ImageDecodingBudget::waitingForLargeTurn() const
{
    const std::lock_guard lock(m_mutex);
    return m_waiting;
}

QThreadPool& ImageDecodingBudget::backgroundThreads()
{
    static QThreadPool* pool = [] {
        auto* threads = new QThreadPool;
        threads->setObjectName(QStringLiteral("picture work"));
        threads->setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
        return threads;
    }();
    return *pool;
}

QThreadPool& ImageDecodingBudget::openingThreads()
{
    static QThreadPool* pool = [] {
        auto* threads = new QThreadPool;
        threads->setObjectName(QStringLiteral("picture openings"));
        // The editor and the preview; a few more for pictures stepped past whose decoders cannot
        // stop at once (libheif runs to its end).
        threads->setMaxThreadCount(6);
        return threads;
    }();
    return *pool;
}

bool ImageDecodingBudget::pictureWorkEndedForQuit()
{
    bool ended = true;
    for (QThreadPool* pool : {&openingThreads(), &backgroundThreads()}) {
        pool->clear();
        ended = pool->waitForDone(0) && ended;
    }
    return ended;
}

} // namespace vl::platform
