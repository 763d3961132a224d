#include "support/coding.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QVariant>

#include <cmath>

namespace vl::support {

namespace {

QString describe(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Bool: return QStringLiteral("a boolean");
    case QJsonValue::Double: return QStringLiteral("a number");
    case QJsonValue::String: return QStringLiteral("a string");
    case QJsonValue::Array: return QStringLiteral("an array");
    case QJsonValue::Object: return QStringLiteral("an object");
    case QJsonValue::Undefined: return QStringLiteral("nothing");
    }
    return QStringLiteral("a value");
}

std::string whatText(const QString& kind, const QStringList& path, const QString& description)
{
    QString text = kind;
    if (!path.isEmpty())
        text += QStringLiteral(" at ") + path.join(QLatin1Char('.'));
    text += QStringLiteral(": ") + description;
    return text.toStdString();
}

} // namespace

DecodingError::DecodingError(Category category, QStringList codingPath, QString debugDescription)
    : m_category(category)
    , m_codingPath(std::move(codingPath))
    , m_debugDescription(std::move(debugDescription))
{
    m_what = whatText(toString(m_category), m_codingPath, m_debugDescription);
}

QString DecodingError::pathText() const
{
    QString text;
    for (const QString& component : m_codingPath) {
        if (component.startsWith(QLatin1Char('['))) {
            text += component;
        } else {
            if (!text.isEmpty())
                text += QLatin1Char('.');
            text += component;
        }
    }
    return text;
}

DecodingError DecodingError::prefixed(const QStringList& outerPath) const
{
    QStringList path = outerPath;
    path += m_codingPath;
    return DecodingError(m_category, path, m_debugDescription);
}

QString toString(DecodingError::Category category)
{
    switch (category) {
    case DecodingError::Category::dataCorrupted: return QStringLiteral("dataCorrupted");
    case DecodingError::Category::keyNotFound: return QStringLiteral("keyNotFound");
    case DecodingError::Category::valueNotFound: return QStringLiteral("valueNotFound");
    case DecodingError::Category::typeMismatch: return QStringLiteral("typeMismatch");
    }
    return QStringLiteral("dataCorrupted");
}

EncodingError::EncodingError(QStringList codingPath, QString debugDescription)
    : m_codingPath(std::move(codingPath))
    , m_debugDescription(std::move(debugDescription))
{
    m_what = whatText(QStringLiteral("invalidValue"), m_codingPath, m_debugDescription);
}

double toReferenceSeconds(const QDateTime& date)
{
    return double(date.toMSecsSinceEpoch()) / 1000.0 - double(kReferenceDateUnixSeconds);
}

QDateTime fromReferenceSeconds(double seconds)
{
    const double unixMs = (seconds + double(kReferenceDateUnixSeconds)) * 1000.0;
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(unixMs)), Qt::UTC);
}

Decoder::Decoder(QJsonValue value, QStringList codingPath)
    : m_value(std::move(value))
    , m_codingPath(std::move(codingPath))
{
}

void Decoder::fail(DecodingError::Category category, const QString& description) const
{
    throw DecodingError(category, m_codingPath, description);
}

QJsonObject Decoder::object() const
{
    if (isNull())
        fail(DecodingError::Category::valueNotFound, QStringLiteral("Expected an object but found null."));
    if (!m_value.isObject())
        fail(DecodingError::Category::typeMismatch,
             QStringLiteral("Expected an object but found %1.").arg(describe(m_value)));
    return m_value.toObject();
}

QJsonArray Decoder::array() const
{
    if (isNull())
        fail(DecodingError::Category::valueNotFound, QStringLiteral("Expected an array but found null."));
    if (!m_value.isArray())
        fail(DecodingError::Category::typeMismatch,
             QStringLiteral("Expected an array but found %1.").arg(describe(m_value)));
    return m_value.toArray();
}

bool Decoder::contains(const QString& key) const
{
    return m_value.isObject() && m_value.toObject().contains(key);
}

Decoder Decoder::member(const QString& key) const
{
    const QJsonObject o = object();
    QStringList path = m_codingPath;
    path.append(key);
    const auto it = o.constFind(key);
    if (it == o.constEnd())
        throw DecodingError(DecodingError::Category::keyNotFound, path,
                            QStringLiteral("No value associated with key \"%1\".").arg(key));
    if (it->isNull())
        throw DecodingError(DecodingError::Category::valueNotFound, path,
                            QStringLiteral("Expected a value for key \"%1\" but found null.").arg(key));
    return Decoder(*it, path);
}

std::optional<Decoder> Decoder::optionalMember(const QString& key) const
{
    const QJsonObject o = object();
    const auto it = o.constFind(key);
    if (it == o.constEnd() || it->isNull())
        return std::nullopt;
    QStringList path = m_codingPath;
    path.append(key);
    return Decoder(*it, path);
}

std::vector<Decoder> Decoder::elements() const
{
    const QJsonArray a = array();
    std::vector<Decoder> result;
    result.reserve(size_t(a.size()));
    for (qsizetype i = 0; i < a.size(); ++i) {
        QStringList path = m_codingPath;
        path.append(QStringLiteral("[%1]").arg(i));
        result.emplace_back(a.at(i), path);
    }
    return result;
}

bool Decoder::boolean() const
{
    if (isNull())
        fail(DecodingError::Category::valueNotFound, QStringLiteral("Expected a boolean but found null."));
    if (!m_value.isBool())
        fail(DecodingError::Category::typeMismatch,
             QStringLiteral("Expected a boolean but found %1.").arg(describe(m_value)));
    return m_value.toBool();
}

QString Decoder::string() const
{
    if (isNull())
        fail(DecodingError::Category::valueNotFound, QStringLiteral("Expected a string but found null."));
    if (!m_value.isString())
        fail(DecodingError::Category::typeMismatch,
             QStringLiteral("Expected a string but found %1.").arg(describe(m_value)));
    return m_value.toString();
}

double Decoder::number() const
{
    if (isNull())
        fail(DecodingError::Category::valueNotFound, QStringLiteral("Expected a number but found null."));
    if (!m_value.isDouble())
        fail(DecodingError::Category::typeMismatch,
             QStringLiteral("Expected a number but found %1.").arg(describe(m_value)));
    return m_value.toDouble();
}

qint64 Decoder::int64() const
{
    const double d = number();
    // Qt keeps integral JSON numbers that fit 64 bits as exact integers.
    const QVariant v = m_value.toVariant();
    if (v.typeId() == QMetaType::LongLong)
        return v.toLongLong();
    if (!std::isfinite(d) || std::trunc(d) != d)
        failCorrupted(QStringLiteral("Parsed JSON number <%1> does not fit an integer.").arg(d));
    if (d < -9223372036854775808.0 || d >= 9223372036854775808.0)
        failCorrupted(QStringLiteral("Parsed JSON number <%1> does not fit an integer.").arg(d));
    return qint64(d);
}

quint64 Decoder::uint64() const
{
    const double d = number();
    const QVariant v = m_value.toVariant();
    if (v.typeId() == QMetaType::LongLong) {
        const qint64 i = v.toLongLong();
        if (i < 0)
            failCorrupted(QStringLiteral("Parsed JSON number <%1> does not fit an unsigned integer.").arg(i));
        return quint64(i);
    }
    if (!std::isfinite(d) || std::trunc(d) != d || d < 0 || d >= 18446744073709551616.0)
        failCorrupted(QStringLiteral("Parsed JSON number <%1> does not fit an unsigned integer.").arg(d));
    return quint64(d);
}

QDateTime Decoder::date() const
{
    const double seconds = number();
    if (!std::isfinite(seconds))
        failCorrupted(QStringLiteral("Date is not a finite number."));
    // Milliseconds since 1970 must fit the 64-bit count a date is made of; beyond it the
    // conversion is undefined and the date nonsense.
    const double unixMs = (seconds + double(kReferenceDateUnixSeconds)) * 1000.0;
    if (!(unixMs > -9.2e18 && unixMs < 9.2e18))
        failCorrupted(QStringLiteral("Date is out of range."));
    const QDateTime date = fromReferenceSeconds(seconds);
    if (!date.isValid())
        failCorrupted(QStringLiteral("Date is out of range."));
    return date;
}

QByteArray Decoder::data() const
{
    const QString text = string();
    auto result = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result || text.contains(QChar(0xFFFD)))
        failCorrupted(QStringLiteral("Encountered Data is not valid Base64."));
    return *result;
}

QUuid Decoder::uuid() const
{
    const QString text = string();
    // Exactly the 36-character form: no braces, no surrounding text.
    const QUuid uuid = text.size() == 36 ? QUuid::fromString(text) : QUuid();
    if (uuid.isNull() && text != QLatin1String("00000000-0000-0000-0000-000000000000"))
        failCorrupted(QStringLiteral("Attempted to decode UUID from invalid UUID string."));
    return uuid;
}

QJsonValue parseJson(const QByteArray& bytes)
{
    // A bare scalar root is valid JSON; wrap it so QJsonDocument can read it.
    QJsonParseError error{};
    const QByteArray trimmed = bytes.trimmed();
    if (trimmed.startsWith('{') || trimmed.startsWith('[')) {
        const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
        if (error.error != QJsonParseError::NoError)
            throw DecodingError(DecodingError::Category::dataCorrupted, {},
                                QStringLiteral("The given data was not valid JSON: %1.").arg(error.errorString()));
        return document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
    }
    const QJsonDocument document = QJsonDocument::fromJson("[" + bytes + "]", &error);
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1)
        throw DecodingError(DecodingError::Category::dataCorrupted, {},
                            QStringLiteral("The given data was not valid JSON."));
    return document.array().first();
}

QJsonValue encodeNumber(double value)
{
    if (!std::isfinite(value))
        throw EncodingError({}, QStringLiteral("Unable to encode %1 directly in JSON.").arg(value));
    return QJsonValue(value);
}

QJsonValue encodeDate(const QDateTime& date)
{
    return encodeNumber(toReferenceSeconds(date));
}

QJsonValue encodeData(const QByteArray& data)
{
    return QString::fromLatin1(data.toBase64());
}

QString uuidText(const QUuid& uuid)
{
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

bool isUuidText(QStringView text)
{
    if (text.size() != 36)
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != u'-')
                return false;
        } else if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))) {
            return false;
        }
    }
    return true;
}

QJsonValue encodeUuid(const QUuid& uuid)
{
    return uuidText(uuid);
}

QByteArray toJsonBytes(const QJsonValue& value, JsonFormat format)
{
    const auto qtFormat = format == JsonFormat::pretty ? QJsonDocument::Indented : QJsonDocument::Compact;
    // QJsonObject keeps its keys sorted, so documents come out with sorted keys.
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(qtFormat);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(qtFormat);
    QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

} // namespace vl::support
