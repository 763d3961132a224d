#include "recording/control/recording_area_memory.h"

#include "platform/user_defaults.h"

#include <cmath>

namespace vl::recording {

void RecordingAreaMemory::save(const QRectF& rect)
{
    const QRectF r = rect.normalized();
    platform::DefaultsValue::Dictionary stored;
    stored.insert(QStringLiteral("x"), platform::DefaultsValue(r.x()));
    stored.insert(QStringLiteral("y"), platform::DefaultsValue(r.y()));
    stored.insert(QStringLiteral("width"), platform::DefaultsValue(r.width()));
    stored.insert(QStringLiteral("height"), platform::DefaultsValue(r.height()));
    m_defaults.set(key, platform::DefaultsValue(std::move(stored)));
}

std::optional<RecordingPickedArea> RecordingAreaMemory::load(const RecordingScreenLayout& layout) const
{
    const auto stored = m_defaults.dictionary(key);
    if (!stored)
        return std::nullopt;
    // A value kept by hand or by another build may be anything: only finite numbers count.
    const auto number = [&stored](const QString& name) -> std::optional<double> {
        const auto it = stored->find(name);
        if (it == stored->end())
            return std::nullopt;
        std::optional<double> value = it->asReal();
        if (!value)
            if (const auto integer = it->asInteger())
                value = double(*integer);
        if (!value || !std::isfinite(*value))
            return std::nullopt;
        return value;
    };
    const auto x = number(QStringLiteral("x"));
    if (!x)
        return std::nullopt;
    const auto y = number(QStringLiteral("y"));
    if (!y)
        return std::nullopt;
    const auto width = number(QStringLiteral("width"));
    if (!width)
        return std::nullopt;
    const auto height = number(QStringLiteral("height"));
    if (!height)
        return std::nullopt;
    const QRectF rect = QRectF(*x, *y, *width, *height).normalized();
    const auto screen = layout.screenForRect(rect);
    if (!screen)
        return std::nullopt;
    const auto clipped = intersection(rect, screen->frame);
    if (!clipped || clipped->width() < minimumSide || clipped->height() < minimumSide)
        return std::nullopt;
    return RecordingPickedArea{screen->id, *clipped};
}

} // namespace vl::recording
