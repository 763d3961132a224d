#pragma once

// A plugin's user-visible setting: a toggle or a choice from a fixed list, with the rules that
// map it to a user-defaults key and read a stored object back.
#include "core/capability.h"

#include <QString>
#include <QVariant>

#include <optional>
#include <variant>
#include <vector>

namespace vl::core {

struct PluginPreference {
    struct Choice {
        QString value; // what is stored
        QString title; // what is shown
        friend bool operator==(const Choice&, const Choice&) = default;
    };

    struct Toggle {
        bool defaultValue = false;
        friend bool operator==(const Toggle&, const Toggle&) = default;
    };
    struct ChoiceList {
        std::vector<Choice> choices;
        QString defaultValue; // taken as declared, whether or not it names a choice
        friend bool operator==(const ChoiceList&, const ChoiceList&) = default;
    };
    using Kind = std::variant<Toggle, ChoiceList>;

    enum class Placement { inGroup, top };

    // The value a preference holds: a Boolean or the chosen value text.
    struct Value {
        std::variant<bool, QString> payload;

        static Value boolean(bool b) { return Value{b}; }
        static Value choice(QString text) { return Value{std::move(text)}; }
        bool isBool() const { return std::holds_alternative<bool>(payload); }
        bool isChoice() const { return std::holds_alternative<QString>(payload); }
        friend bool operator==(const Value&, const Value&) = default;
    };

    QString key;
    QString title;
    std::optional<QString> subtitle;
    QString group;
    Kind kind = Toggle{};
    std::optional<QString> differsFrom;
    Placement placement = Placement::inGroup;
    std::optional<QString> storageName;
    bool syncs = false;

    friend bool operator==(const PluginPreference&, const PluginPreference&) = default;

    const QString& id() const { return key; }
    // "plugin." + (storageName or the capability's raw value) + "." + key.
    QString defaultsKey(Capability owner) const;
    Value defaultValue() const;
    bool accepts(const Value& value) const;
    // Reads an object stored under defaultsKey. The object arrives as a QVariant the way the
    // user defaults hand it out (an invalid QVariant for nothing stored; a stored Boolean arrives
    // as a number or a bool). None when it does not fit.
    std::optional<Value> storedValue(const QVariant& object) const;
};

} // namespace vl::core
