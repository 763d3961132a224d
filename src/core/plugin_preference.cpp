#include "core/plugin_preference.h"

#include <QMetaType>

#include <algorithm>

namespace vl::core {

namespace {

bool namesChoice(const PluginPreference::ChoiceList& list, const QString& text)
{
    return std::any_of(list.choices.begin(), list.choices.end(),
                       [&](const PluginPreference::Choice& choice) { return choice.value == text; });
}

bool isNumber(const QVariant& object)
{
    // The user defaults hand a stored Boolean back as a number (or a bool); every numeric type
    // counts, whatever width it was stored with.
    switch (object.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

bool numberIsNonZero(const QVariant& object)
{
    switch (object.typeId()) {
    case QMetaType::Bool: return object.toBool();
    case QMetaType::Double:
    case QMetaType::Float: return object.toDouble() != 0.0; // 0.5 is not zero
    case QMetaType::ULong:
    case QMetaType::ULongLong: return object.toULongLong() != 0;
    default: return object.toLongLong() != 0;
    }
}

} // namespace

QString PluginPreference::defaultsKey(Capability owner) const
{
    return QStringLiteral("plugin.") + storageName.value_or(toString(owner)) + QLatin1Char('.') + key;
}

PluginPreference::Value PluginPreference::defaultValue() const
{
    if (const auto* toggle = std::get_if<Toggle>(&kind))
        return Value::boolean(toggle->defaultValue);
    return Value::choice(std::get<ChoiceList>(kind).defaultValue);
}

bool PluginPreference::accepts(const Value& value) const
{
    if (std::holds_alternative<Toggle>(kind))
        return value.isBool();
    const auto* text = std::get_if<QString>(&value.payload);
    return text && namesChoice(std::get<ChoiceList>(kind), *text);
}

std::optional<PluginPreference::Value> PluginPreference::storedValue(const QVariant& object) const
{
    if (const auto* list = std::get_if<ChoiceList>(&kind)) {
        if (object.typeId() != QMetaType::QString)
            return std::nullopt;
        const QString text = object.toString();
        if (!namesChoice(*list, text))
            return std::nullopt;
        return Value::choice(text);
    }

    if (!object.isValid())
        return std::nullopt;
    if (isNumber(object))
        return Value::boolean(numberIsNonZero(object));
    if (object.typeId() == QMetaType::QString) {
        const QString text = object.toString().toLower();
        if (text == u"yes" || text == u"true" || text == u"1")
            return Value::boolean(true);
        if (text == u"no" || text == u"false" || text == u"0")
            return Value::boolean(false);
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace vl::core
