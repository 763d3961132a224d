#pragma once

// The overlay window system of tests and of sessions where a client cannot ask for more than
// Qt's flags (Wayland): Qt's flags, a compositor and a motion setting that the test sets, and a
// record of the windows it prepared and brought to the front.
#include "platform/overlay/overlay_window_system.h"

#include <QList>
#include <QPointer>

namespace vl::platform {

class SimulatedOverlayWindowSystem final : public OverlayWindowSystem {
public:
    void prepare(QWidget& window) override;
    void orderFront(QWidget& window) override;
    bool hasCompositor() const override { return m_compositor; }
    bool reducesMotion() const override { return m_reducesMotion; }

    void setCompositor(bool runs) { m_compositor = runs; }
    void setReducesMotion(bool reduces) { m_reducesMotion = reduces; }

    int preparedCount() const { return m_prepared; }
    // The windows brought to the front, in order (a window again each time).
    const QList<QPointer<QWidget>>& orderedFront() const { return m_orderedFront; }

private:
    bool m_compositor = true;
    bool m_reducesMotion = false;
    int m_prepared = 0;
    QList<QPointer<QWidget>> m_orderedFront;
};

} // namespace vl::platform
