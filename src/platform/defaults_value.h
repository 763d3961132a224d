#pragma once

// One value kept in the user defaults. A value has exactly one of eight kinds and keeps it through
// storage: a Boolean never comes back as a number, an integer never as a real, a text never as a
// number. Arrays and dictionaries hold further values of any kind.
//
// On disk every value is an object tagged with its kind:
//   {"type": "boolean", "value": true}
//   {"type": "integer", "value": 42}
//   {"type": "real", "value": 0.5}            (non-finite reals: "nan", "infinity", "-infinity")
//   {"type": "string", "value": "text"}
//   {"type": "data", "value": "<Base64>"}
//   {"type": "date", "value": <seconds since 2001-01-01 00:00:00 UTC>}
//   {"type": "array", "value": [<tagged value>, ...]}
//   {"type": "dictionary", "value": {"key": <tagged value>, ...}}
#include "support/enum_names.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <array>
#include <concepts>
#include <cstddef>
#include <limits>
#include <optional>
#include <type_traits>
#include <variant>

class QJsonValue;

namespace vl::support {
class Decoder;
}

namespace vl::platform {

class DefaultsValue {
public:
    enum class Type { boolean, integer, real, string, data, date, array, dictionary };
    using Array = QList<DefaultsValue>;
    using Dictionary = QMap<QString, DefaultsValue>;

    DefaultsValue(bool value);
    // Every integral type; an unsigned value above the signed 64-bit range is a programming error.
    template <std::integral I>
        requires(!std::same_as<I, bool>)
    DefaultsValue(I value);
    template <std::floating_point F>
    DefaultsValue(F value)
        : m_value(double(value))
    {
    }
    DefaultsValue(QString value);
    // A text literal is a string (without this overload it would silently become a Boolean).
    DefaultsValue(const char* utf8);
    DefaultsValue(QByteArray data);
    // The date must be valid; it is kept to the millisecond.
    DefaultsValue(const QDateTime& date);
    DefaultsValue(Array values);
    DefaultsValue(Dictionary values);
    // An array of strings.
    DefaultsValue(const QStringList& strings);
    // Other pointers would turn into Booleans.
    template <class T>
    DefaultsValue(const T*) = delete;
    DefaultsValue(std::nullptr_t) = delete;

    Type type() const { return Type(m_value.index()); }

    // The value when it is of exactly that kind; otherwise none. No conversion between kinds.
    std::optional<bool> asBool() const;
    std::optional<qint64> asInteger() const;
    std::optional<double> asReal() const;
    std::optional<QString> asString() const;
    std::optional<QByteArray> asData() const;
    std::optional<QDateTime> asDate() const;
    std::optional<Array> asArray() const;
    std::optional<Dictionary> asDictionary() const;

    // The tagged JSON form described above.
    QJsonValue toJson() const;
    // Throws support::DecodingError for anything but a well-formed tagged value.
    static DefaultsValue decode(const support::Decoder& decoder);
    static DefaultsValue fromJson(const QJsonValue& json);

    // Same kind and same content; two not-a-number reals are equal, so that storing one again
    // is not reported as a change.
    friend bool operator==(const DefaultsValue& a, const DefaultsValue& b);

private:
    [[noreturn]] static void failIntegerOutOfRange();

    // Order matches Type.
    std::variant<bool, qint64, double, QString, QByteArray, QDateTime, Array, Dictionary> m_value;
};

constexpr std::array<DefaultsValue::Type, 8> allCasesOf(DefaultsValue::Type)
{
    using T = DefaultsValue::Type;
    return {T::boolean, T::integer, T::real, T::string, T::data, T::date, T::array, T::dictionary};
}
QString toString(DefaultsValue::Type type);

template <std::integral I>
    requires(!std::same_as<I, bool>)
DefaultsValue::DefaultsValue(I value)
    : m_value(qint64(value))
{
    if constexpr (std::is_unsigned_v<I> && sizeof(I) >= sizeof(qint64)) {
        if (value > I(std::numeric_limits<qint64>::max()))
            failIntegerOutOfRange();
    }
}

} // namespace vl::platform
