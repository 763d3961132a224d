#include "core/shortcut_binding.h"
#include "support/coding.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QSet>

using vl::core::ShortcutBinding;
using vl::support::DecodingError;

namespace {

QJsonValue parse(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

} // namespace

TEST(ShortcutBindingTest, DecodesTheThreeMembersAndEncodesThemBack)
{
    const auto binding = ShortcutBinding::fromJson(parse(R"({"keyCode": 49, "modifiers": 256, "displayName": "⌘ Space"})"));
    EXPECT_EQ(binding.keyCode, 49u);
    EXPECT_EQ(binding.modifiers, ShortcutBinding::commandMask);
    EXPECT_EQ(binding.displayName, QStringLiteral("⌘ Space"));
    EXPECT_EQ(binding.toJson(), parse(R"({"keyCode": 49, "modifiers": 256, "displayName": "⌘ Space"})"));
}

TEST(ShortcutBindingTest, RoundTripsBareKeysAndTheFullUnsignedRange)
{
    const ShortcutBinding cases[] = {
        {53, 0, QStringLiteral("Escape")},
        {4294967295u, 4294967295u, QStringLiteral("")},
        {21, ShortcutBinding::shiftMask | ShortcutBinding::commandMask, QStringLiteral("⇧⌘4")},
    };
    for (const auto& binding : cases)
        EXPECT_EQ(vl::support::decodeJson<ShortcutBinding>(vl::support::encodeJson(binding)), binding);
}

TEST(ShortcutBindingTest, IgnoresUnknownMembers)
{
    const auto binding = ShortcutBinding::fromJson(
        parse(R"({"keyCode": 53, "modifiers": 0, "displayName": "Escape", "extra": [1, 2]})"));
    EXPECT_EQ(binding, (ShortcutBinding{53, 0, QStringLiteral("Escape")}));
}

TEST(ShortcutBindingTest, RefusesMissingOrInvalidMembers)
{
    struct Case {
        const char* json;
        DecodingError::Category category;
        const char* path;
    };
    using C = DecodingError::Category;
    const Case cases[] = {
        {R"({"keyCode": 49, "modifiers": 256})", C::keyNotFound, "displayName"},
        {R"({"modifiers": 256, "displayName": "x"})", C::keyNotFound, "keyCode"},
        {R"({"keyCode": 49, "displayName": "x"})", C::keyNotFound, "modifiers"},
        {R"({"keyCode": -1, "modifiers": 0, "displayName": "x"})", C::dataCorrupted, "keyCode"},
        {R"({"keyCode": 49.5, "modifiers": 0, "displayName": "x"})", C::dataCorrupted, "keyCode"},
        {R"({"keyCode": 4294967296, "modifiers": 0, "displayName": "x"})", C::dataCorrupted, "keyCode"},
        {R"({"keyCode": 49, "modifiers": 4294967296, "displayName": "x"})", C::dataCorrupted, "modifiers"},
        {R"({"keyCode": "49", "modifiers": 0, "displayName": "x"})", C::typeMismatch, "keyCode"},
        {R"({"keyCode": 49, "modifiers": 0, "displayName": 7})", C::typeMismatch, "displayName"},
        {R"({"keyCode": 49, "modifiers": 0, "displayName": null})", C::valueNotFound, "displayName"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        try {
            ShortcutBinding::fromJson(parse(c.json));
            ADD_FAILURE() << "expected a decoding error";
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.category(), c.category);
            EXPECT_EQ(error.pathText(), QString::fromLatin1(c.path));
        }
    }
    EXPECT_THROW(ShortcutBinding::fromJson(QJsonValue(49)), DecodingError);
}

TEST(ShortcutBindingTest, DisplayNameTakesPartInEqualityAndHashing)
{
    const ShortcutBinding declared{49, ShortcutBinding::commandMask, QStringLiteral("⌘ Space")};
    const ShortcutBinding recorded{49, ShortcutBinding::commandMask, QStringLiteral("⌘Space")};
    EXPECT_NE(declared, recorded);
    EXPECT_EQ(declared, (ShortcutBinding{49, 0x100, QStringLiteral("⌘ Space")}));
    EXPECT_EQ(qHash(declared, 7), qHash(ShortcutBinding{49, 0x100, QStringLiteral("⌘ Space")}, 7));
    EXPECT_NE(declared, (ShortcutBinding{49, 0x900, QStringLiteral("⌘ Space")}));
    EXPECT_NE(declared, (ShortcutBinding{50, 0x100, QStringLiteral("⌘ Space")}));

    QSet<ShortcutBinding> set{declared, recorded, declared};
    EXPECT_EQ(set.size(), 2);
}
