#pragma once

// A list of observers of one announced value type with one rule a plain callback list lacks: a
// value announced while another is being delivered (for example by an observer reacting to it)
// is queued and delivered afterwards, in announcement order. Every observer therefore sees the
// values in the same order and no observer is re-entered.
//
// Not thread-safe: an instance is created and used on one thread; re-entrancy on that thread is
// what the queue handles.
#include "support/precondition.h"

#include <QHash>
#include <QtGlobal>

#include <concepts>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace vl::core {

template <class T>
class OrderedObservers {
public:
    using Handler = std::function<void(const T&)>;

    // The token of one registered handler; ids are unique within one instance and never reused.
    struct Observation {
        qint64 id = 0;
        friend bool operator==(const Observation&, const Observation&) = default;
        friend size_t qHash(const Observation& observation, size_t seed = 0)
        {
            return ::qHash(observation.id, seed);
        }
    };

    OrderedObservers() = default;
    OrderedObservers(const OrderedObservers&) = delete;
    OrderedObservers& operator=(const OrderedObservers&) = delete;

    // Registers a handler after the others. Ids start at 1.
    Observation observe(Handler handler)
    {
        VL_PRECONDITION(m_nextObservation < std::numeric_limits<qint64>::max(), "observation ids exhausted");
        ++m_nextObservation;
        const Observation observation{m_nextObservation};
        m_observers.emplace_back(observation, std::make_shared<const Handler>(std::move(handler)));
        return observation;
    }

    // Unregisters the handler; an unknown observation is ignored. A handler removed during a
    // delivery receives nothing more, not even the current value if its turn had not come.
    void remove(Observation observation)
    {
        std::erase_if(m_observers, [&](const auto& entry) { return entry.first == observation; });
    }

    // Delivers the value to every observer in registration order, after calling `prepare` with
    // it. When a delivery is already running further up the stack, the value is only queued: that
    // delivery prepares it with its own `prepare` and hands it on after the current value.
    template <std::invocable<const T&> Prepare>
    void announce(T value, Prepare&& prepare)
    {
        m_unannounced.push_back(std::move(value));
        if (m_isAnnouncing)
            return;
        m_isAnnouncing = true;
        // A handler that throws ends this delivery; the instance must not stay "announcing" and
        // swallow every later value, and the rest of the queue belongs to the failed delivery.
        struct Reset {
            OrderedObservers* self;
            ~Reset()
            {
                self->m_isAnnouncing = false;
                self->m_unannounced.clear();
            }
        } reset{this};

        while (!m_unannounced.empty()) {
            const T current = std::move(m_unannounced.front());
            m_unannounced.pop_front();
            prepare(current);

            std::vector<qint64> snapshot;
            snapshot.reserve(m_observers.size());
            for (const auto& entry : m_observers)
                snapshot.push_back(entry.first.id);
            for (qint64 id : snapshot) {
                // Hold the handler itself: it may remove its own observation while it runs.
                std::shared_ptr<const Handler> handler = handlerFor(id);
                if (handler)
                    (*handler)(current);
            }
        }
    }

    bool isAnnouncing() const { return m_isAnnouncing; }
    qsizetype observerCount() const { return qsizetype(m_observers.size()); }

private:
    std::shared_ptr<const Handler> handlerFor(qint64 id) const
    {
        for (const auto& entry : m_observers) {
            if (entry.first.id == id)
                return entry.second;
        }
        return nullptr;
    }

    std::vector<std::pair<Observation, std::shared_ptr<const Handler>>> m_observers;
    qint64 m_nextObservation = 0;
    std::deque<T> m_unannounced;
    bool m_isAnnouncing = false;
};

} // namespace vl::core
