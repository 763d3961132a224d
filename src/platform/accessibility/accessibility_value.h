#pragma once

// The value of an accessibility attribute, in the few shapes attributes come in: text, a
// boolean, a number (whole or not), a point, a size, a rectangle (screen coordinates, origin at
// the top left of the primary display), an element or a list of elements.
//
// Booleans and numbers are different shapes: "AXEnabled" is a boolean, while a check box's
// "AXValue" is the number 0 or 1.
#include "platform/accessibility/accessibility_element.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>
#include <variant>

namespace vl::platform {

class AccessibilityValue {
public:
    using Storage = std::variant<QString, bool, qint64, double, QPointF, QSizeF, QRectF, AccessibilityElement,
                                 AccessibilityElementList>;

    AccessibilityValue() = default; // the empty text
    AccessibilityValue(QString text) : m_storage(std::move(text)) {}            // NOLINT: values read like literals
    AccessibilityValue(const char* text) : m_storage(QString::fromUtf8(text)) {} // NOLINT
    AccessibilityValue(bool value) : m_storage(value) {}                        // NOLINT
    AccessibilityValue(int value) : m_storage(qint64(value)) {}                 // NOLINT
    AccessibilityValue(qint64 value) : m_storage(value) {}                      // NOLINT
    AccessibilityValue(double value) : m_storage(value) {}                      // NOLINT
    AccessibilityValue(QPointF value) : m_storage(value) {}                     // NOLINT
    AccessibilityValue(QSizeF value) : m_storage(value) {}                      // NOLINT
    AccessibilityValue(QRectF value) : m_storage(value) {}                      // NOLINT
    AccessibilityValue(AccessibilityElement value) : m_storage(std::move(value)) {} // NOLINT
    AccessibilityValue(AccessibilityElementList value) : m_storage(std::move(value)) {} // NOLINT

    const Storage& storage() const { return m_storage; }

    std::optional<QString> string() const;
    std::optional<bool> boolean() const;
    bool isNumber() const;
    // The number when the value is a number; a boolean is not one.
    std::optional<double> number() const;
    // The whole number when the value is a number without a fraction.
    std::optional<qint64> integer() const;
    // A number as text: whole numbers without a decimal point, others in their shortest form.
    std::optional<QString> numberText() const;
    std::optional<QPointF> point() const;
    std::optional<QSizeF> size() const;
    std::optional<QRectF> rect() const;
    std::optional<AccessibilityElement> element() const;
    std::optional<AccessibilityElementList> elements() const;

    friend bool operator==(const AccessibilityValue&, const AccessibilityValue&) = default;

private:
    Storage m_storage;
};

} // namespace vl::platform
