#pragma once

// Where the control bar sits on a display: where the user last dragged it on that display (an offset
// from the visible frame's bottom-left corner, kept under "screencast.controlBarPositions"), else
// centred 160 points above the visible frame's bottom, lifted 12 points above a recorded area that
// covers that spot. Global y-up points.
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

namespace vl::platform {
class UserDefaults;
}

namespace vl::recording {

struct ControlBarDisplay {
    QString key;
    QRectF visibleFrame;
    friend bool operator==(const ControlBarDisplay&, const ControlBarDisplay&) = default;
};

class ControlBarPlacement {
public:
    static inline const QString key = QStringLiteral("screencast.controlBarPositions");

    explicit ControlBarPlacement(platform::UserDefaults& defaults) : m_defaults(defaults) {}

    QPointF origin(const ControlBarDisplay& display, QSizeF size, const std::optional<QRectF>& avoiding) const;
    void remember(QPointF origin, const ControlBarDisplay& display);
    std::optional<QPointF> storedOffset(const ControlBarDisplay& display) const;

    static QPointF clamp(QPointF origin, QSizeF size, const QRectF& frame);
    static std::optional<ControlBarDisplay> display(const QRectF& holding, const QList<ControlBarDisplay>& displays);
    // The display's UUID when it has one, else "display-" and its number.
    static QString displayKey(quint32 number, const std::optional<QString>& uuid = std::nullopt);

private:
    platform::UserDefaults& m_defaults;
};

} // namespace vl::recording
