#pragma once

// A keyboard layout from a small table, for tests that need a layout without an X server: the
// letters, digits and a few symbols of a US layout, Alt+C typing "ç", and F5 reporting a
// private-use character as function keys do.
#include "platform/input/keyboard_layout_translating.h"
#include "platform/input/mac_key_code.h"

#include <QHash>

namespace vl::test {

class TableKeyboardLayout final : public platform::KeyboardLayoutTranslating {
public:
    TableKeyboardLayout()
    {
        namespace K = platform::MacKeyCode;
        const std::pair<quint16, char> letters[] = {
            {K::a, 'a'}, {K::c, 'c'}, {K::e, 'e'}, {K::h, 'h'}, {K::k, 'k'}, {K::s, 's'}, {K::v, 'v'}, {K::z, 'z'},
        };
        for (const auto& [code, letter] : letters)
            m_base.insert(code, QString(QLatin1Char(letter)));
        m_base.insert(K::digit3, QStringLiteral("3"));
        m_shifted.insert(K::digit3, QStringLiteral("#"));
        m_base.insert(K::comma, QStringLiteral(","));
        m_base.insert(K::f5, QString(QChar(0xF708)));
        m_option.insert(K::c, QStringLiteral("ç"));
    }

    // Replaces what a key types without modifiers.
    void setBase(quint16 keyCode, const QString& text) { m_base.insert(keyCode, text); }
    // The key code of the keyboard's Print Screen key; none: the layout has none.
    void setPrintScreenKey(std::optional<quint16> keyCode) { m_printScreen = keyCode; }
    std::optional<quint16> printScreenKeyCode() const override { return m_printScreen; }
    // No layout can be read: nothing is typed.
    void setUnavailable(bool unavailable) { m_unavailable = unavailable; }

    std::optional<QString> characters(quint16 keyCode, platform::InputModifiers modifiers) const override
    {
        if (m_unavailable)
            return std::nullopt;
        if (modifiers.testFlag(platform::InputModifier::option) && m_option.contains(keyCode))
            return m_option.value(keyCode);
        const bool shift = modifiers.testFlag(platform::InputModifier::shift);
        if (shift && m_shifted.contains(keyCode))
            return m_shifted.value(keyCode);
        if (!m_base.contains(keyCode))
            return std::nullopt;
        const QString base = m_base.value(keyCode);
        const bool upper = shift != modifiers.testFlag(platform::InputModifier::capsLock);
        return upper && base.size() == 1 && base.at(0).isLetter() ? base.toUpper() : base;
    }

private:
    QHash<quint16, QString> m_base;
    QHash<quint16, QString> m_shifted;
    QHash<quint16, QString> m_option;
    bool m_unavailable = false;
    std::optional<quint16> m_printScreen;
};

} // namespace vl::test
