#pragma once

// An engine object made from its module the first time it is asked for, by whichever thread asks
// first; none when the module cannot be opened (tried once).
#include <functional>
#include <memory>
#include <mutex>

namespace vl::platform {

template <class Interface>
class OnFirstUse {
public:
    explicit OnFirstUse(std::function<std::unique_ptr<Interface>()> make) : m_make(std::move(make)) {}

    Interface* get() const
    {
        std::lock_guard lock(m_mutex);
        if (m_make) {
            m_object = m_make();
            m_make = nullptr;
        }
        return m_object.get();
    }
    // Whether it was asked for already.
    bool wasAskedFor() const
    {
        std::lock_guard lock(m_mutex);
        return !m_make;
    }

private:
    mutable std::mutex m_mutex;
    mutable std::function<std::unique_ptr<Interface>()> m_make;
    mutable std::unique_ptr<Interface> m_object;
};

} // namespace vl::platform
