#pragma once

// How AT-SPI's vocabulary reads in the accessibility interface's names: roles and subroles,
// action names, and the key bindings of menu items as the four menu-item shortcut attributes.
// Pure functions over values; the backend applies them to what applications answer.
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace vl::platform::atspi {

// The role (and subrole, when there is one) for an AT-SPI role number (AtspiRole). `multiLine`
// tells a text area from a text field.
struct MappedRole {
    QString role;
    QString subrole; // empty when none
    friend bool operator==(const MappedRole&, const MappedRole&) = default;
};
MappedRole mappedRole(int atspiRole, bool multiLine = false);

// Roles that are top-level windows of an application.
bool isWindowRole(int atspiRole);
// Roles whose items carry a menu shortcut.
bool isMenuItemRole(int atspiRole);
// Roles whose "AXValue" is the number 0 or 1 of their checked state.
bool isCheckableRole(int atspiRole);
// Roles whose "AXValue" is their text.
bool isTextRole(int atspiRole);

// The action name an AT-SPI action reads as ("click" and "Press" are "AXPress"); names with no
// counterpart keep their own name.
QString mappedActionName(const QString& atspiAction);

// A menu item's shortcut in the terms of the menu-item attributes: the key as a character (the
// characters menu items report, U+F704 for F1 and so on) or, for keys that have none, a virtual
// key code, and the accessibility modifier mask. A Linux menu's primary modifier (Ctrl) reads as
// Command; Alt as Option, Shift as Shift, Super or Meta as Control.
struct MenuShortcut {
    std::optional<QString> character;
    std::optional<qint64> virtualKey;
    qint64 modifiers = 0;
    friend bool operator==(const MenuShortcut&, const MenuShortcut&) = default;
};
// Chromium's menu items name their shortcut at the end of their name ("New tab Ctrl+T") and
// have no key binding: the title without the trailing token, and the shortcut it names. None when
// the last token of the name is no shortcut.
std::optional<std::pair<QString, MenuShortcut>> splitTrailingShortcut(const QString& name);
// Reads a key binding as toolkits give it: "Ctrl+Shift+S" (Qt), "<Control><Shift>s" (GTK), or
// the ATK triple "mnemonic;sequence;shortcut" (the shortcut part wins; several bindings are
// separated by ';'). None when no part is a shortcut.
std::optional<MenuShortcut> parsedKeyBinding(const QString& binding);

} // namespace vl::platform::atspi
