#pragma once

// The one value every synced item travels in: settings read from the user defaults, shortcut
// bindings, snippets. Six cases, JSON-shaped, with no integer case: every number is a double.
//
// Equality: same case; numbers by IEEE comparison (0 == -0, NaN equals nothing); texts and object
// keys under Unicode canonical equivalence; objects ignore member order; a Boolean never equals a
// number. Hashing agrees with equality.
#include "platform/defaults_value.h"
#include "support/coding.h"

#include <QJsonValue>
#include <QString>

#include <map>
#include <optional>
#include <variant>
#include <vector>

namespace vl::sync {

class SyncValue {
public:
    enum class Kind { null, boolean, number, string, array, object };
    using Array = std::vector<SyncValue>;
    using Object = std::map<QString, SyncValue>;

    SyncValue() = default; // null
    static SyncValue null() { return {}; }
    static SyncValue boolean(bool value);
    static SyncValue number(double value);
    static SyncValue string(QString value);
    static SyncValue array(Array values);
    static SyncValue object(Object members);

    Kind kind() const { return Kind(m_value.index()); }
    bool isNull() const { return kind() == Kind::null; }
    // The payload when the value is of that case; otherwise none.
    std::optional<bool> asBool() const;
    std::optional<double> asNumber() const;
    std::optional<QString> asString() const;
    const Array* asArray() const;
    const Object* asObject() const;
    // The member of an object, or none (also for a value that is not an object).
    const SyncValue* member(const QString& key) const;

    // ---- JSON form ---------------------------------------------------------------------------
    // Throws support::EncodingError for a number that is not finite, anywhere inside.
    QJsonValue toJson() const;
    // Every JSON value has a reading; `undefined` (a missing member) throws DecodingError.
    static SyncValue fromJson(const QJsonValue& json);
    static SyncValue decode(const support::Decoder& decoder);
    // The compact JSON text (a bare scalar stays bare); throws EncodingError as toJson.
    QByteArray toJsonBytes() const;
    // Throws DecodingError for bytes that are not one JSON value.
    static SyncValue fromJsonBytes(const QByteArray& bytes);

    // ---- user defaults -----------------------------------------------------------------------
    // None for what has no form here: a date, data, or a container holding one. A real that is
    // not finite has no JSON form, so it is not representable either.
    static std::optional<SyncValue> fromPropertyList(const platform::DefaultsValue& value);
    // None for null. Whole numbers of magnitude below 2^53 become integers; arrays and objects
    // leave out members that convert to none.
    std::optional<platform::DefaultsValue> propertyList() const;

    // ---- typed values ------------------------------------------------------------------------
    // The JSON form of any value the coding layer knows, as a SyncValue; the coder's errors pass.
    template <class T>
    static SyncValue encoding(const T& value)
    {
        return fromJson(support::encode(value));
    }
    template <class T>
    T decode() const
    {
        return support::decodeValue<T>(toJson());
    }

    // An array of texts only; none for anything else.
    std::optional<QStringList> stringList() const;

    friend bool operator==(const SyncValue& a, const SyncValue& b);
    friend bool operator!=(const SyncValue& a, const SyncValue& b) { return !(a == b); }
    friend size_t qHash(const SyncValue& value, size_t seed) noexcept;

private:
    std::variant<std::monostate, bool, double, QString, Array, Object> m_value;
};

size_t qHash(const SyncValue& value, size_t seed = 0) noexcept;

// Equality of texts as sync compares them: canonical equivalence.
bool syncTextsEqual(const QString& a, const QString& b);

} // namespace vl::sync
