#include "platform/defaults_value.h"

#include "support/coding.h"
#include "support/precondition.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>

namespace vl::platform {

namespace {

const QString kTypeKey = QStringLiteral("type");
const QString kValueKey = QStringLiteral("value");
const QString kNaN = QStringLiteral("nan");
const QString kInfinity = QStringLiteral("infinity");
const QString kMinusInfinity = QStringLiteral("-infinity");

QJsonValue realToJson(double value)
{
    if (std::isnan(value))
        return kNaN;
    if (std::isinf(value))
        return value > 0 ? kInfinity : kMinusInfinity;
    return value;
}

double realFromJson(const support::Decoder& decoder)
{
    if (decoder.value().isString()) {
        const QString text = decoder.value().toString();
        if (text == kNaN)
            return std::nan("");
        if (text == kInfinity)
            return HUGE_VAL;
        if (text == kMinusInfinity)
            return -HUGE_VAL;
        decoder.failCorrupted(QStringLiteral("Unknown non-finite real \"%1\".").arg(text));
    }
    return decoder.number();
}

} // namespace

QString toString(DefaultsValue::Type type)
{
    switch (type) {
    case DefaultsValue::Type::boolean: return QStringLiteral("boolean");
    case DefaultsValue::Type::integer: return QStringLiteral("integer");
    case DefaultsValue::Type::real: return QStringLiteral("real");
    case DefaultsValue::Type::string: return QStringLiteral("string");
    case DefaultsValue::Type::data: return QStringLiteral("data");
    case DefaultsValue::Type::date: return QStringLiteral("date");
    case DefaultsValue::Type::array: return QStringLiteral("array");
    case DefaultsValue::Type::dictionary: return QStringLiteral("dictionary");
    }
    return QStringLiteral("boolean");
}

DefaultsValue::DefaultsValue(bool value)
    : m_value(value)
{
}

DefaultsValue::DefaultsValue(QString value)
    : m_value(std::move(value))
{
}

DefaultsValue::DefaultsValue(const char* utf8)
    : m_value(QString::fromUtf8(utf8))
{
}

DefaultsValue::DefaultsValue(QByteArray data)
    : m_value(std::move(data))
{
}

DefaultsValue::DefaultsValue(const QDateTime& date)
    : m_value(QDateTime::fromMSecsSinceEpoch(date.toMSecsSinceEpoch(), Qt::UTC))
{
    VL_PRECONDITION(date.isValid(), "a date stored in the user defaults must be valid");
}

DefaultsValue::DefaultsValue(Array values)
    : m_value(std::move(values))
{
}

DefaultsValue::DefaultsValue(Dictionary values)
    : m_value(std::move(values))
{
}

DefaultsValue::DefaultsValue(const QStringList& strings)
    : m_value(Array())
{
    auto& array = std::get<Array>(m_value);
    array.reserve(strings.size());
    for (const QString& string : strings)
        array.append(DefaultsValue(string));
}

void DefaultsValue::failIntegerOutOfRange()
{
    VL_PRECONDITION_FAILURE("an unsigned integer stored in the user defaults must fit 63 bits");
}

std::optional<bool> DefaultsValue::asBool() const
{
    if (const auto* v = std::get_if<bool>(&m_value))
        return *v;
    return std::nullopt;
}

std::optional<qint64> DefaultsValue::asInteger() const
{
    if (const auto* v = std::get_if<qint64>(&m_value))
        return *v;
    return std::nullopt;
}

std::optional<double> DefaultsValue::asReal() const
{
    if (const auto* v = std::get_if<double>(&m_value))
        return *v;
    return std::nullopt;
}

std::optional<QString> DefaultsValue::asString() const
{
    if (const auto* v = std::get_if<QString>(&m_value))
        return *v;
    return std::nullopt;
}

std::optional<QByteArray> DefaultsValue::asData() const
{
    if (const auto* v = std::get_if<QByteArray>(&m_value))
        return *v;
    return std::nullopt;
}

std::optional<QDateTime> DefaultsValue::asDate() const
{
    if (const auto* v = std::get_if<QDateTime>(&m_value))
        return *v;
    return std::nullopt;
}

std::optional<DefaultsValue::Array> DefaultsValue::asArray() const
{
    if (const auto* v = std::get_if<Array>(&m_value))
        return *v;
    return std::nullopt;
}

std::optional<DefaultsValue::Dictionary> DefaultsValue::asDictionary() const
{
    if (const auto* v = std::get_if<Dictionary>(&m_value))
        return *v;
    return std::nullopt;
}

QJsonValue DefaultsValue::toJson() const
{
    QJsonValue value;
    switch (type()) {
    case Type::boolean: value = std::get<bool>(m_value); break;
    case Type::integer: value = std::get<qint64>(m_value); break;
    case Type::real: value = realToJson(std::get<double>(m_value)); break;
    case Type::string: value = std::get<QString>(m_value); break;
    case Type::data: value = support::encodeData(std::get<QByteArray>(m_value)); break;
    case Type::date: value = support::toReferenceSeconds(std::get<QDateTime>(m_value)); break;
    case Type::array: {
        QJsonArray array;
        for (const DefaultsValue& element : std::get<Array>(m_value))
            array.append(element.toJson());
        value = array;
        break;
    }
    case Type::dictionary: {
        QJsonObject object;
        const auto& dictionary = std::get<Dictionary>(m_value);
        for (auto it = dictionary.constBegin(); it != dictionary.constEnd(); ++it)
            object.insert(it.key(), it.value().toJson());
        value = object;
        break;
    }
    }
    return QJsonObject{{kTypeKey, toString(type())}, {kValueKey, value}};
}

DefaultsValue DefaultsValue::decode(const support::Decoder& decoder)
{
    const QString typeName = decoder.member(kTypeKey).string();
    const auto type = support::fromString<Type>(typeName);
    if (!type)
        decoder.member(kTypeKey).failCorrupted(QStringLiteral("Unknown value type \"%1\".").arg(typeName));
    const support::Decoder value = decoder.member(kValueKey);
    switch (*type) {
    case Type::boolean: return value.boolean();
    case Type::integer: return value.int64();
    case Type::real: return realFromJson(value);
    case Type::string: return value.string();
    case Type::data: return value.data();
    case Type::date: return value.date();
    case Type::array: {
        Array array;
        for (const support::Decoder& element : value.elements())
            array.append(decode(element));
        return array;
    }
    case Type::dictionary: {
        Dictionary dictionary;
        const QJsonObject object = value.object();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it)
            dictionary.insert(it.key(), decode(value.member(it.key())));
        return dictionary;
    }
    }
    return false;
}

DefaultsValue DefaultsValue::fromJson(const QJsonValue& json)
{
    return decode(support::Decoder(json));
}

bool operator==(const DefaultsValue& a, const DefaultsValue& b)
{
    if (a.type() != b.type())
        return false;
    if (a.type() == DefaultsValue::Type::real) {
        const double x = std::get<double>(a.m_value);
        const double y = std::get<double>(b.m_value);
        return x == y || (std::isnan(x) && std::isnan(y));
    }
    return a.m_value == b.m_value;
}

} // namespace vl::platform
