#pragma once

// A gesture followed from a qualifying press to its end: the holder a gesture monitor keeps, and
// the fields every session of such a monitor has. The holder is read and written only on the
// monitor's queue.
#include <QLineF>
#include <QPointF>

#include <algorithm>

#include <memory>

namespace vl::shortcuts {

struct PointerGestureSession {
    // Where the button went down.
    QPointF pointerDown;
    // The greatest distance from pointerDown seen since, in points.
    double maximumTravel = 0;
    // Whether a modifier key was held at any moment since the press.
    bool modifiersPresent = false;
};

template <class Session>
class PointerGesture {
public:
    const std::shared_ptr<Session>& session() const { return m_session; }
    void begin(std::shared_ptr<Session> session) { m_session = std::move(session); }
    // Abandons the gesture in progress, if any.
    void reset() { m_session.reset(); }
    bool holds(const Session* session) const { return session && m_session.get() == session; }
    // A drag sample of the gesture in progress, if any: how far it went and whether a modifier
    // was held.
    void noteDrag(QPointF location, bool carriesModifiers)
    {
        if (!m_session)
            return;
        m_session->modifiersPresent = m_session->modifiersPresent || carriesModifiers;
        m_session->maximumTravel = std::max(m_session->maximumTravel, QLineF(m_session->pointerDown, location).length());
    }

private:
    std::shared_ptr<Session> m_session;
};

} // namespace vl::shortcuts
