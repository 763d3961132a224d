#include "platform/accessibility/accessibility_value.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace vl::platform {

namespace {

template <class T>
std::optional<T> alternative(const AccessibilityValue::Storage& storage)
{
    if (const T* value = std::get_if<T>(&storage))
        return *value;
    return std::nullopt;
}

} // namespace

std::optional<QString> AccessibilityValue::string() const { return alternative<QString>(m_storage); }
std::optional<bool> AccessibilityValue::boolean() const { return alternative<bool>(m_storage); }
std::optional<QPointF> AccessibilityValue::point() const { return alternative<QPointF>(m_storage); }
std::optional<QSizeF> AccessibilityValue::size() const { return alternative<QSizeF>(m_storage); }
std::optional<QRectF> AccessibilityValue::rect() const { return alternative<QRectF>(m_storage); }
std::optional<AccessibilityElement> AccessibilityValue::element() const
{
    return alternative<AccessibilityElement>(m_storage);
}
std::optional<AccessibilityElementList> AccessibilityValue::elements() const
{
    return alternative<AccessibilityElementList>(m_storage);
}

bool AccessibilityValue::isNumber() const
{
    return std::holds_alternative<qint64>(m_storage) || std::holds_alternative<double>(m_storage);
}

std::optional<double> AccessibilityValue::number() const
{
    if (const qint64* whole = std::get_if<qint64>(&m_storage))
        return double(*whole);
    return alternative<double>(m_storage);
}

std::optional<qint64> AccessibilityValue::integer() const
{
    if (const qint64* whole = std::get_if<qint64>(&m_storage))
        return *whole;
    if (const double* real = std::get_if<double>(&m_storage)) {
        // 2^63 itself is not representable as qint64, hence the strict upper bound.
        if (std::isfinite(*real) && std::trunc(*real) == *real && *real >= -9223372036854775808.0
            && *real < 9223372036854775808.0)
            return qint64(*real);
    }
    return std::nullopt;
}

std::optional<QString> AccessibilityValue::numberText() const
{
    if (const qint64* whole = std::get_if<qint64>(&m_storage))
        return QString::number(*whole);
    if (const double* real = std::get_if<double>(&m_storage)) {
        if (auto whole = integer(); whole && std::abs(*real) < 1e15)
            return QString::number(*whole);
        return QString::number(*real, 'g', QLocale::FloatingPointShortest);
    }
    return std::nullopt;
}

} // namespace vl::platform
