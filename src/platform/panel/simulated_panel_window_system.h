#pragma once

// The panel window system of tests and of desktops where a client cannot ask for more than Qt's
// window flags: prepares the flags, takes the screen from Qt (or the rectangle a test sets) and
// activates through Qt. Records the user times it was given.
#include "platform/panel/panel_window_system.h"

#include <QList>

namespace vl::platform {

class SimulatedPanelWindowSystem final : public PanelWindowSystem {
public:
    void prepare(QWidget& window) override;
    QRect availableGeometryAtPointer() const override;
    void activate(QWidget& window, std::optional<quint32> userTime) override;

    // The area a test puts under the pointer; none: the screen Qt reports at the cursor.
    void setAvailableGeometry(std::optional<QRect> area) { m_area = area; }
    const QList<std::optional<quint32>>& activations() const { return m_activations; }

private:
    std::optional<QRect> m_area;
    QList<std::optional<quint32>> m_activations;
};

// Qt's part of a panel's preparation, shared by the backends.
void preparePanelFlags(QWidget& window);
// The available geometry of the screen at the cursor, by Qt.
QRect qtAvailableGeometryAtPointer();

} // namespace vl::platform
