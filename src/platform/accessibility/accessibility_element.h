#pragma once

// A reference to one user-interface element of some application, as the accessibility backend
// hands it out. The element itself lives in the other application; this only names it. Copies
// share one handle, and with it the element's messaging timeout, the way one retained reference
// is passed around.
#include <QHashFunctions>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <memory>
#include <vector>

namespace vl::platform {

// The backend's side of an element reference.
class AccessibilityElementHandle {
public:
    virtual ~AccessibilityElementHandle() = default;

    // Two handles may name the same element (the parent of a child read twice): identity is the
    // backend's to decide.
    virtual bool isSameElement(const AccessibilityElementHandle& other) const = 0;
    // Equal for handles of the same element; stable for the element's life.
    virtual quint64 identityHash() const = 0;

    // Seconds to wait for the application when asking through this reference; 0 means the
    // backend's process-wide default.
    float messagingTimeout() const { return m_messagingTimeout.load(std::memory_order_relaxed); }
    void setMessagingTimeout(float seconds) { m_messagingTimeout.store(seconds, std::memory_order_relaxed); }

private:
    std::atomic<float> m_messagingTimeout{0.0f};
};

class AccessibilityElement {
public:
    AccessibilityElement() = default;
    explicit AccessibilityElement(std::shared_ptr<AccessibilityElementHandle> handle)
        : m_handle(std::move(handle))
    {
    }

    bool isNull() const { return !m_handle; }
    explicit operator bool() const { return !isNull(); }
    AccessibilityElementHandle* handle() const { return m_handle.get(); }
    template <class H>
    H* handleAs() const
    {
        return dynamic_cast<H*>(m_handle.get());
    }

    // The element's hash in base 16, lower-case digits, no leading zeros: the token snapshots
    // keep to recognise an element again.
    QString token() const;
    quint64 identityHash() const { return m_handle ? m_handle->identityHash() : 0; }

    friend bool operator==(const AccessibilityElement& a, const AccessibilityElement& b)
    {
        if (!a.m_handle || !b.m_handle)
            return !a.m_handle && !b.m_handle;
        return a.m_handle == b.m_handle || a.m_handle->isSameElement(*b.m_handle);
    }

private:
    std::shared_ptr<AccessibilityElementHandle> m_handle;
};

using AccessibilityElementList = std::vector<AccessibilityElement>;

inline size_t qHash(const AccessibilityElement& element, size_t seed = 0)
{
    return ::qHash(element.identityHash(), seed);
}

} // namespace vl::platform
