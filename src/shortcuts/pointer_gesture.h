#pragma once

// A gesture followed from a qualifying press to its end: the holder a gesture monitor keeps, and
// the two fields every session of such a monitor has. The holder is read and written only on the
// monitor's queue.
#include <QPointF>

#include <memory>

namespace vl::shortcuts {

struct PointerGestureSession {
    // Where the button went down.
    QPointF pointerDown;
    // The greatest distance from pointerDown seen since, in points.
    double maximumTravel = 0;
};

template <class Session>
class PointerGesture {
public:
    const std::shared_ptr<Session>& session() const { return m_session; }
    void begin(std::shared_ptr<Session> session) { m_session = std::move(session); }
    // Abandons the gesture in progress, if any.
    void reset() { m_session.reset(); }
    bool holds(const Session* session) const { return session && m_session.get() == session; }

private:
    std::shared_ptr<Session> m_session;
};

} // namespace vl::shortcuts
