#pragma once

// JSON coding with the rules every stored and exchanged document of the program follows:
// - required members throw keyNotFound when absent; optional members are left out when empty
//   and read as empty when absent or null;
// - integers are strict: a fractional or out-of-range number is refused;
// - dates are seconds since 2001-01-01 00:00:00 UTC as a double; binary data is Base64 text;
//   UUIDs are written in canonical upper-case form;
// - a non-finite number is refused on encoding;
// - output has sorted keys, compact or pretty.
//
// A type T joins by providing `QJsonValue toJson() const` and either
// `static T decode(const support::Decoder&)` (preferred: errors carry the full coding path) or
// `static T fromJson(const QJsonValue&)`. Other types can specialise support::Coding<T>.
#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <concepts>
#include <cstdint>
#include <exception>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

namespace vl::support {

// ---- errors -------------------------------------------------------------------------------

class DecodingError : public std::exception {
public:
    enum class Category { dataCorrupted, keyNotFound, valueNotFound, typeMismatch };

    DecodingError(Category category, QStringList codingPath, QString debugDescription);

    Category category() const { return m_category; }
    const QStringList& codingPath() const { return m_codingPath; }
    const QString& debugDescription() const { return m_debugDescription; }
    // The path as dotted text with array indices in brackets: "items[2].name".
    QString pathText() const;
    const char* what() const noexcept override { return m_what.c_str(); }

    // The same error seen from an enclosing container.
    DecodingError prefixed(const QStringList& outerPath) const;

private:
    Category m_category;
    QStringList m_codingPath;
    QString m_debugDescription;
    std::string m_what;
};

QString toString(DecodingError::Category category);

class EncodingError : public std::exception {
public:
    EncodingError(QStringList codingPath, QString debugDescription);
    const QStringList& codingPath() const { return m_codingPath; }
    const QString& debugDescription() const { return m_debugDescription; }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    QStringList m_codingPath;
    QString m_debugDescription;
    std::string m_what;
};

// ---- dates ----------------------------------------------------------------------------------

// Seconds between the Unix epoch and 2001-01-01 00:00:00 UTC.
inline constexpr qint64 kReferenceDateUnixSeconds = 978307200;
double toReferenceSeconds(const QDateTime& date);
QDateTime fromReferenceSeconds(double seconds);

// ---- decoding -------------------------------------------------------------------------------

template <class T>
struct Coding;

// A value being decoded together with the path that led to it.
class Decoder {
public:
    explicit Decoder(QJsonValue value, QStringList codingPath = {});

    const QJsonValue& value() const { return m_value; }
    const QStringList& codingPath() const { return m_codingPath; }
    bool isNull() const { return m_value.isNull() || m_value.isUndefined(); }

    [[noreturn]] void fail(DecodingError::Category category, const QString& description) const;
    [[noreturn]] void failCorrupted(const QString& description) const
    {
        fail(DecodingError::Category::dataCorrupted, description);
    }

    // Containers.
    QJsonObject object() const;
    QJsonArray array() const;
    bool contains(const QString& key) const;
    // A required member: keyNotFound when absent, valueNotFound when null.
    Decoder member(const QString& key) const;
    // An optional member: empty when absent or null.
    std::optional<Decoder> optionalMember(const QString& key) const;
    std::vector<Decoder> elements() const;

    // Scalars.
    bool boolean() const;
    QString string() const;
    double number() const;
    qint64 int64() const;
    quint64 uint64() const;
    template <std::integral I>
    I integer() const;
    QDateTime date() const;
    QByteArray data() const;
    QUuid uuid() const;

    // Typed reads through Coding<T>.
    template <class T>
    T decode() const;
    template <class T>
    T decode(const QString& key) const
    {
        return member(key).decode<T>();
    }
    template <class T>
    std::optional<T> decodeIfPresent(const QString& key) const
    {
        auto m = optionalMember(key);
        if (!m)
            return std::nullopt;
        return m->decode<T>();
    }

private:
    QJsonValue m_value;
    QStringList m_codingPath;
};

template <std::integral I>
I Decoder::integer() const
{
    if constexpr (std::is_same_v<I, bool>) {
        return boolean();
    } else if constexpr (std::is_signed_v<I>) {
        const qint64 v = int64();
        if (v < qint64(std::numeric_limits<I>::min()) || v > qint64(std::numeric_limits<I>::max()))
            failCorrupted(QStringLiteral("Number %1 does not fit the integer type.").arg(v));
        return I(v);
    } else {
        const quint64 v = uint64();
        if (v > quint64(std::numeric_limits<I>::max()))
            failCorrupted(QStringLiteral("Number %1 does not fit the integer type.").arg(v));
        return I(v);
    }
}

// Decodes a whole document root; throws DecodingError.
template <class T>
T decodeValue(const QJsonValue& value)
{
    return Decoder(value).decode<T>();
}
// Parses bytes (dataCorrupted when they are not JSON) and decodes the root.
QJsonValue parseJson(const QByteArray& bytes);
template <class T>
T decodeJson(const QByteArray& bytes)
{
    return decodeValue<T>(parseJson(bytes));
}

// ---- encoding -------------------------------------------------------------------------------

template <class T>
QJsonValue encode(const T& value);

QJsonValue encodeNumber(double value); // throws EncodingError for NaN and infinities
QJsonValue encodeDate(const QDateTime& date);
QJsonValue encodeData(const QByteArray& data);
QJsonValue encodeUuid(const QUuid& uuid);
QString uuidText(const QUuid& uuid); // canonical upper-case text
// Whether the text is a UUID's text (8-4-4-4-12 hexadecimal digits, either case, no braces): a
// plain scan, for checks that run at start where a regular expression's compilation would cost
// more than the names it looks at.
bool isUuidText(QStringView text);

// Builds one JSON object. Errors thrown by member encodings get the member's key on their path.
class ObjectEncoder {
public:
    template <class T>
    ObjectEncoder& set(const QString& key, const T& value)
    {
        try {
            m_object.insert(key, encode(value));
        } catch (const EncodingError& error) {
            QStringList path{key};
            path += error.codingPath();
            throw EncodingError(path, error.debugDescription());
        }
        return *this;
    }
    // Left out when empty.
    template <class T>
    ObjectEncoder& setIfPresent(const QString& key, const std::optional<T>& value)
    {
        if (value)
            set(key, *value);
        return *this;
    }
    // Written as null when empty.
    template <class T>
    ObjectEncoder& setOrNull(const QString& key, const std::optional<T>& value)
    {
        if (value)
            set(key, *value);
        else
            m_object.insert(key, QJsonValue(QJsonValue::Null));
        return *this;
    }
    ObjectEncoder& setValue(const QString& key, const QJsonValue& value)
    {
        m_object.insert(key, value);
        return *this;
    }

    QJsonObject object() const { return m_object; }
    operator QJsonValue() const { return m_object; }

private:
    QJsonObject m_object;
};

enum class JsonFormat { compact, pretty };
// Serialises with sorted keys. A bare scalar root is written as its JSON text.
QByteArray toJsonBytes(const QJsonValue& value, JsonFormat format = JsonFormat::compact);
template <class T>
QByteArray encodeJson(const T& value, JsonFormat format = JsonFormat::compact)
{
    return toJsonBytes(encode(value), format);
}

// ---- the Coding trait -----------------------------------------------------------------------

template <class T>
concept HasDecode = requires(const Decoder& d) {
    { T::decode(d) } -> std::convertible_to<T>;
};
template <class T>
concept HasFromJson = requires(const QJsonValue& v) {
    { T::fromJson(v) } -> std::convertible_to<T>;
};
template <class T>
concept HasToJson = requires(const T& t) {
    { t.toJson() } -> std::convertible_to<QJsonValue>;
};

template <class T>
struct Coding {
    static T decode(const Decoder& d)
    {
        if constexpr (HasDecode<T>) {
            return T::decode(d);
        } else {
            static_assert(HasFromJson<T>, "type has no JSON decoding");
            try {
                return T::fromJson(d.value());
            } catch (const DecodingError& error) {
                throw error.prefixed(d.codingPath());
            }
        }
    }
    static QJsonValue encode(const T& value)
    {
        static_assert(HasToJson<T>, "type has no JSON encoding");
        return value.toJson();
    }
};

template <>
struct Coding<bool> {
    static bool decode(const Decoder& d) { return d.boolean(); }
    static QJsonValue encode(bool v) { return v; }
};
template <>
struct Coding<QString> {
    static QString decode(const Decoder& d) { return d.string(); }
    static QJsonValue encode(const QString& v) { return v; }
};
template <>
struct Coding<double> {
    static double decode(const Decoder& d) { return d.number(); }
    static QJsonValue encode(double v) { return encodeNumber(v); }
};
template <std::integral I>
    requires(!std::is_same_v<I, bool>)
struct Coding<I> {
    static I decode(const Decoder& d) { return d.integer<I>(); }
    static QJsonValue encode(I v)
    {
        if constexpr (std::is_unsigned_v<I> && sizeof(I) >= 8) {
            if (v > quint64(std::numeric_limits<qint64>::max()))
                return QJsonValue(double(v));
        }
        return QJsonValue(qint64(v));
    }
};
template <>
struct Coding<QDateTime> {
    static QDateTime decode(const Decoder& d) { return d.date(); }
    static QJsonValue encode(const QDateTime& v) { return encodeDate(v); }
};
template <>
struct Coding<QByteArray> {
    static QByteArray decode(const Decoder& d) { return d.data(); }
    static QJsonValue encode(const QByteArray& v) { return encodeData(v); }
};
template <>
struct Coding<QUuid> {
    static QUuid decode(const Decoder& d) { return d.uuid(); }
    static QJsonValue encode(const QUuid& v) { return encodeUuid(v); }
};
template <>
struct Coding<QJsonValue> {
    static QJsonValue decode(const Decoder& d) { return d.value(); }
    static QJsonValue encode(const QJsonValue& v) { return v; }
};
template <class T>
struct Coding<std::optional<T>> {
    static std::optional<T> decode(const Decoder& d)
    {
        if (d.isNull())
            return std::nullopt;
        return d.decode<T>();
    }
    static QJsonValue encode(const std::optional<T>& v)
    {
        return v ? Coding<T>::encode(*v) : QJsonValue(QJsonValue::Null);
    }
};
template <class T>
struct Coding<std::vector<T>> {
    static std::vector<T> decode(const Decoder& d)
    {
        std::vector<T> result;
        for (const Decoder& element : d.elements())
            result.push_back(element.decode<T>());
        return result;
    }
    static QJsonValue encode(const std::vector<T>& values)
    {
        QJsonArray array;
        for (qsizetype i = 0; i < qsizetype(values.size()); ++i) {
            try {
                array.append(Coding<T>::encode(values[size_t(i)]));
            } catch (const EncodingError& error) {
                QStringList path{QStringLiteral("[%1]").arg(i)};
                path += error.codingPath();
                throw EncodingError(path, error.debugDescription());
            }
        }
        return array;
    }
};
template <>
struct Coding<QStringList> {
    static QStringList decode(const Decoder& d)
    {
        QStringList result;
        for (const Decoder& element : d.elements())
            result.append(element.string());
        return result;
    }
    static QJsonValue encode(const QStringList& v) { return QJsonArray::fromStringList(v); }
};
// Maps with text keys are JSON objects.
template <class T>
struct Coding<std::map<QString, T>> {
    static std::map<QString, T> decode(const Decoder& d)
    {
        std::map<QString, T> result;
        const QJsonObject object = d.object();
        for (auto it = object.begin(); it != object.end(); ++it)
            result.emplace(it.key(), d.member(it.key()).template decode<T>());
        return result;
    }
    static QJsonValue encode(const std::map<QString, T>& values)
    {
        ObjectEncoder encoder;
        for (const auto& [key, value] : values)
            encoder.set(key, value);
        return encoder.object();
    }
};

template <class T>
T Decoder::decode() const
{
    return Coding<T>::decode(*this);
}

template <class T>
QJsonValue encode(const T& value)
{
    return Coding<T>::encode(value);
}

} // namespace vl::support
