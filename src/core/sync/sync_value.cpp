#include "core/sync/sync_value.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>

#include <cmath>

namespace vl::sync {

namespace {

QString canonicalText(const QString& text)
{
    // ASCII is its own canonical form.
    for (QChar c : text)
        if (c.unicode() >= 0x80)
            return text.normalized(QString::NormalizationForm_C);
    return text;
}

constexpr double kTwoTo53 = 9007199254740992.0;

} // namespace

bool syncTextsEqual(const QString& a, const QString& b)
{
    if (a == b)
        return true;
    return canonicalText(a) == canonicalText(b);
}

SyncValue SyncValue::boolean(bool value)
{
    SyncValue v;
    v.m_value = value;
    return v;
}

SyncValue SyncValue::number(double value)
{
    SyncValue v;
    v.m_value = value;
    return v;
}

SyncValue SyncValue::string(QString value)
{
    SyncValue v;
    v.m_value = std::move(value);
    return v;
}

SyncValue SyncValue::array(Array values)
{
    SyncValue v;
    v.m_value = std::move(values);
    return v;
}

SyncValue SyncValue::object(Object members)
{
    SyncValue v;
    v.m_value = std::move(members);
    return v;
}

std::optional<bool> SyncValue::asBool() const
{
    if (const bool* b = std::get_if<bool>(&m_value))
        return *b;
    return std::nullopt;
}

std::optional<double> SyncValue::asNumber() const
{
    if (const double* d = std::get_if<double>(&m_value))
        return *d;
    return std::nullopt;
}

std::optional<QString> SyncValue::asString() const
{
    if (const QString* s = std::get_if<QString>(&m_value))
        return *s;
    return std::nullopt;
}

const SyncValue::Array* SyncValue::asArray() const { return std::get_if<Array>(&m_value); }

const SyncValue::Object* SyncValue::asObject() const { return std::get_if<Object>(&m_value); }

const SyncValue* SyncValue::member(const QString& key) const
{
    const Object* object = asObject();
    if (!object)
        return nullptr;
    auto it = object->find(key);
    return it == object->end() ? nullptr : &it->second;
}

QJsonValue SyncValue::toJson() const
{
    switch (kind()) {
    case Kind::null:
        return QJsonValue(QJsonValue::Null);
    case Kind::boolean:
        return std::get<bool>(m_value);
    case Kind::number:
        return support::encodeNumber(std::get<double>(m_value));
    case Kind::string:
        return std::get<QString>(m_value);
    case Kind::array: {
        QJsonArray array;
        const Array& values = std::get<Array>(m_value);
        for (size_t i = 0; i < values.size(); ++i) {
            try {
                array.append(values[i].toJson());
            } catch (const support::EncodingError& error) {
                QStringList path{QStringLiteral("[%1]").arg(i)};
                path += error.codingPath();
                throw support::EncodingError(path, error.debugDescription());
            }
        }
        return array;
    }
    case Kind::object: {
        QJsonObject object;
        for (const auto& [key, value] : std::get<Object>(m_value)) {
            try {
                object.insert(key, value.toJson());
            } catch (const support::EncodingError& error) {
                QStringList path{key};
                path += error.codingPath();
                throw support::EncodingError(path, error.debugDescription());
            }
        }
        return object;
    }
    }
    return QJsonValue(QJsonValue::Null);
}

SyncValue SyncValue::fromJson(const QJsonValue& json)
{
    return decode(support::Decoder(json));
}

SyncValue SyncValue::decode(const support::Decoder& decoder)
{
    const QJsonValue& json = decoder.value();
    switch (json.type()) {
    case QJsonValue::Null:
        return {};
    case QJsonValue::Bool:
        return boolean(json.toBool());
    case QJsonValue::Double:
        return number(json.toDouble());
    case QJsonValue::String:
        return string(json.toString());
    case QJsonValue::Array: {
        Array values;
        const std::vector<support::Decoder> elements = decoder.elements();
        values.reserve(elements.size());
        for (const support::Decoder& element : elements)
            values.push_back(decode(element));
        return array(std::move(values));
    }
    case QJsonValue::Object: {
        Object members;
        const QJsonObject object = json.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            members.emplace(it.key(), decode(support::Decoder(it.value(), decoder.codingPath() + QStringList{it.key()})));
        return SyncValue::object(std::move(members));
    }
    case QJsonValue::Undefined:
        break;
    }
    decoder.fail(support::DecodingError::Category::valueNotFound, QStringLiteral("No JSON value to read."));
}

QByteArray SyncValue::toJsonBytes() const { return support::toJsonBytes(toJson()); }

SyncValue SyncValue::fromJsonBytes(const QByteArray& bytes) { return fromJson(support::parseJson(bytes)); }

std::optional<SyncValue> SyncValue::fromPropertyList(const platform::DefaultsValue& value)
{
    using Type = platform::DefaultsValue::Type;
    switch (value.type()) {
    case Type::boolean:
        return boolean(*value.asBool());
    case Type::integer:
        return number(double(*value.asInteger()));
    case Type::real: {
        const double d = *value.asReal();
        if (!std::isfinite(d))
            return std::nullopt;
        return number(d);
    }
    case Type::string:
        return string(*value.asString());
    case Type::array: {
        Array values;
        const platform::DefaultsValue::Array elements = *value.asArray();
        for (const platform::DefaultsValue& element : elements) {
            auto converted = fromPropertyList(element);
            if (!converted)
                return std::nullopt;
            values.push_back(std::move(*converted));
        }
        return array(std::move(values));
    }
    case Type::dictionary: {
        Object members;
        const platform::DefaultsValue::Dictionary dictionary = *value.asDictionary();
        for (auto it = dictionary.begin(); it != dictionary.end(); ++it) {
            auto converted = fromPropertyList(it.value());
            if (!converted)
                return std::nullopt;
            members.emplace(it.key(), std::move(*converted));
        }
        return object(std::move(members));
    }
    case Type::data:
    case Type::date:
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<platform::DefaultsValue> SyncValue::propertyList() const
{
    switch (kind()) {
    case Kind::null:
        return std::nullopt;
    case Kind::boolean:
        return platform::DefaultsValue(std::get<bool>(m_value));
    case Kind::number: {
        const double x = std::get<double>(m_value);
        if (std::isfinite(x) && std::round(x) == x && std::fabs(x) < kTwoTo53)
            return platform::DefaultsValue(qint64(x)); // -0 becomes the integer 0
        return platform::DefaultsValue(x);
    }
    case Kind::string:
        return platform::DefaultsValue(std::get<QString>(m_value));
    case Kind::array: {
        platform::DefaultsValue::Array values;
        for (const SyncValue& element : std::get<Array>(m_value))
            if (auto converted = element.propertyList())
                values.append(std::move(*converted));
        return platform::DefaultsValue(std::move(values));
    }
    case Kind::object: {
        platform::DefaultsValue::Dictionary members;
        for (const auto& [key, value] : std::get<Object>(m_value))
            if (auto converted = value.propertyList())
                members.insert(key, std::move(*converted));
        return platform::DefaultsValue(std::move(members));
    }
    }
    return std::nullopt;
}

std::optional<QStringList> SyncValue::stringList() const
{
    const Array* values = asArray();
    if (!values)
        return std::nullopt;
    QStringList texts;
    texts.reserve(qsizetype(values->size()));
    for (const SyncValue& element : *values) {
        auto text = element.asString();
        if (!text)
            return std::nullopt;
        texts.append(*text);
    }
    return texts;
}

bool operator==(const SyncValue& a, const SyncValue& b)
{
    if (a.kind() != b.kind())
        return false;
    switch (a.kind()) {
    case SyncValue::Kind::null:
        return true;
    case SyncValue::Kind::boolean:
        return std::get<bool>(a.m_value) == std::get<bool>(b.m_value);
    case SyncValue::Kind::number:
        return std::get<double>(a.m_value) == std::get<double>(b.m_value);
    case SyncValue::Kind::string:
        return syncTextsEqual(std::get<QString>(a.m_value), std::get<QString>(b.m_value));
    case SyncValue::Kind::array:
        return std::get<SyncValue::Array>(a.m_value) == std::get<SyncValue::Array>(b.m_value);
    case SyncValue::Kind::object: {
        const SyncValue::Object& x = std::get<SyncValue::Object>(a.m_value);
        const SyncValue::Object& y = std::get<SyncValue::Object>(b.m_value);
        if (x.size() != y.size())
            return false;
        // Fast path: the same keys in the same spelling.
        bool sameSpelling = true;
        for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j) {
            if (i->first != j->first) {
                sameSpelling = false;
                break;
            }
        }
        if (sameSpelling) {
            for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j)
                if (!(i->second == j->second))
                    return false;
            return true;
        }
        std::map<QString, const SyncValue*> canonical;
        for (const auto& [key, value] : y)
            canonical.emplace(canonicalText(key), &value);
        if (canonical.size() != y.size())
            return false;
        for (const auto& [key, value] : x) {
            auto it = canonical.find(canonicalText(key));
            if (it == canonical.end() || !(value == *it->second))
                return false;
        }
        return true;
    }
    }
    return false;
}

size_t qHash(const SyncValue& value, size_t seed) noexcept
{
    size_t h = ::qHash(int(value.kind()), seed);
    switch (value.kind()) {
    case SyncValue::Kind::null:
        return h;
    case SyncValue::Kind::boolean:
        return ::qHash(*value.asBool(), h);
    case SyncValue::Kind::number: {
        const double d = *value.asNumber();
        return ::qHash(d == 0 ? 0.0 : d, h);
    }
    case SyncValue::Kind::string:
        return ::qHash(canonicalText(*value.asString()), h);
    case SyncValue::Kind::array: {
        const SyncValue::Array& values = *value.asArray();
        h = ::qHash(quint64(values.size()), h);
        for (const SyncValue& element : values)
            h = qHash(element, h);
        return h;
    }
    case SyncValue::Kind::object: {
        // Order-free: members combine by addition.
        size_t sum = 0;
        for (const auto& [key, member] : *value.asObject())
            sum += qHash(member, ::qHash(canonicalText(key), 0));
        return ::qHash(quint64(sum), h);
    }
    }
    return h;
}

} // namespace vl::sync
