#include "recording/control/control_bar_placement.h"

#include "platform/user_defaults.h"
#include "recording/control/recording_screen_layout.h"

#include <cmath>

namespace vl::recording {

QPointF ControlBarPlacement::origin(const ControlBarDisplay& display, QSizeF size,
                                    const std::optional<QRectF>& area) const
{
    const QRectF& visible = display.visibleFrame;
    QPointF candidate;
    if (const auto offset = storedOffset(display)) {
        candidate = QPointF(minX(visible) + offset->x(), minY(visible) + offset->y());
    } else {
        candidate = QPointF(minX(visible) + visible.width() / 2 - size.width() / 2, minY(visible) + 160);
        if (area && intersection(QRectF(candidate, size), *area)) {
            const QRectF lifted(QPointF(candidate.x(), maxY(*area) + 12), size);
            const QRectF inset = visible.adjusted(12, 12, -12, -12);
            if (minX(lifted) >= minX(inset) && maxX(lifted) <= maxX(inset) && minY(lifted) >= minY(inset)
                && maxY(lifted) <= maxY(inset))
                candidate = lifted.topLeft();
        }
    }
    return clamp(candidate, size, visible);
}

void ControlBarPlacement::remember(QPointF origin, const ControlBarDisplay& display)
{
    auto stored = m_defaults.dictionary(key).value_or(platform::DefaultsValue::Dictionary());
    const QPointF offset = origin - display.visibleFrame.topLeft();
    stored.insert(display.key, platform::DefaultsValue(platform::DefaultsValue::Array{
                                   platform::DefaultsValue(offset.x()), platform::DefaultsValue(offset.y())}));
    m_defaults.set(key, platform::DefaultsValue(stored));
}

std::optional<QPointF> ControlBarPlacement::storedOffset(const ControlBarDisplay& display) const
{
    const auto stored = m_defaults.dictionary(key);
    if (!stored)
        return std::nullopt;
    const auto it = stored->find(display.key);
    if (it == stored->end())
        return std::nullopt;
    const auto list = it->asArray();
    if (!list || list->size() != 2)
        return std::nullopt;
    double values[2];
    for (int i = 0; i < 2; ++i) {
        const auto& element = list->at(i);
        const auto real = element.asReal();
        const auto integer = element.asInteger();
        if (!real && !integer)
            return std::nullopt;
        values[i] = real ? *real : double(*integer);
        if (!std::isfinite(values[i]))
            return std::nullopt;
    }
    return QPointF(values[0], values[1]);
}

QPointF ControlBarPlacement::clamp(QPointF origin, QSizeF size, const QRectF& frame)
{
    if (frame.isNull() || frame.isEmpty())
        return origin;
    const double x = std::min(std::max(minX(frame), maxX(frame) - size.width()), std::max(origin.x(), minX(frame)));
    const double y = std::min(std::max(minY(frame), maxY(frame) - size.height()), std::max(origin.y(), minY(frame)));
    return QPointF(x, y);
}

std::optional<ControlBarDisplay> ControlBarPlacement::display(const QRectF& holding,
                                                             const QList<ControlBarDisplay>& displays)
{
    const QPointF centre = holding.center();
    for (const ControlBarDisplay& d : displays)
        if (containsHalfOpen(d.visibleFrame, centre))
            return d;
    std::optional<ControlBarDisplay> best;
    double bestArea = 0;
    for (const ControlBarDisplay& d : displays) {
        const auto common = intersection(d.visibleFrame, holding);
        const double area = common ? common->width() * common->height() : 0;
        if (area > bestArea) {
            best = d;
            bestArea = area;
        }
    }
    return best;
}

QString ControlBarPlacement::displayKey(quint32 number, const std::optional<QString>& uuid)
{
    if (uuid && !uuid->isEmpty())
        return *uuid;
    return QStringLiteral("display-") + QString::number(number);
}

} // namespace vl::recording
