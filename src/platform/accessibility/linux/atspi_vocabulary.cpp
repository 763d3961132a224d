#include "platform/accessibility/linux/atspi_vocabulary.h"

#include "platform/accessibility/accessibility_names.h"

#include <atspi/atspi.h>

#include <QHash>

namespace vl::platform::atspi {

MappedRole mappedRole(int atspiRole, bool multiLine)
{
    switch (AtspiRole(atspiRole)) {
    case ATSPI_ROLE_APPLICATION: return {axRole::application, {}};
    case ATSPI_ROLE_FRAME:
    case ATSPI_ROLE_WINDOW: return {axRole::window, axSubrole::standardWindow};
    case ATSPI_ROLE_DIALOG:
    case ATSPI_ROLE_ALERT:
    case ATSPI_ROLE_FILE_CHOOSER:
    case ATSPI_ROLE_COLOR_CHOOSER:
    case ATSPI_ROLE_FONT_CHOOSER: return {axRole::window, axSubrole::dialog};
    case ATSPI_ROLE_PUSH_BUTTON: return {axRole::button, {}};
    case ATSPI_ROLE_PUSH_BUTTON_MENU: return {axRole::popUpButton, {}};
    case ATSPI_ROLE_TOGGLE_BUTTON: return {axRole::checkBox, axSubrole::toggle};
    case ATSPI_ROLE_CHECK_BOX: return {axRole::checkBox, {}};
    case ATSPI_ROLE_RADIO_BUTTON: return {axRole::radioButton, {}};
    case ATSPI_ROLE_COMBO_BOX: return {axRole::comboBox, {}};
    case ATSPI_ROLE_MENU_BAR: return {axRole::menuBar, {}};
    case ATSPI_ROLE_MENU:
    case ATSPI_ROLE_POPUP_MENU: return {axRole::menu, {}};
    case ATSPI_ROLE_MENU_ITEM:
    case ATSPI_ROLE_CHECK_MENU_ITEM:
    case ATSPI_ROLE_RADIO_MENU_ITEM:
    case ATSPI_ROLE_TEAROFF_MENU_ITEM: return {axRole::menuItem, {}};
    case ATSPI_ROLE_PASSWORD_TEXT: return {axRole::textField, axSubrole::secureTextField};
    case ATSPI_ROLE_TEXT:
    case ATSPI_ROLE_ENTRY: return {multiLine ? axRole::textArea : axRole::textField, {}};
    case ATSPI_ROLE_DOCUMENT_TEXT:
    case ATSPI_ROLE_TERMINAL: return {axRole::textArea, {}};
    case ATSPI_ROLE_LABEL:
    case ATSPI_ROLE_STATIC:
    case ATSPI_ROLE_CAPTION:
    case ATSPI_ROLE_ACCELERATOR_LABEL: return {axRole::staticText, {}};
    case ATSPI_ROLE_IMAGE:
    case ATSPI_ROLE_ICON:
    case ATSPI_ROLE_DESKTOP_ICON: return {axRole::image, {}};
    case ATSPI_ROLE_LINK: return {axRole::link, {}};
    case ATSPI_ROLE_LIST:
    case ATSPI_ROLE_LIST_BOX: return {axRole::list, {}};
    case ATSPI_ROLE_TABLE: return {axRole::table, {}};
    case ATSPI_ROLE_TREE:
    case ATSPI_ROLE_TREE_TABLE: return {axRole::outline, {}};
    case ATSPI_ROLE_TABLE_ROW: return {axRole::row, {}};
    case ATSPI_ROLE_TREE_ITEM: return {axRole::row, axSubrole::outlineRow};
    case ATSPI_ROLE_LIST_ITEM:
    case ATSPI_ROLE_TABLE_CELL:
    case ATSPI_ROLE_COLUMN_HEADER:
    case ATSPI_ROLE_ROW_HEADER:
    case ATSPI_ROLE_TABLE_COLUMN_HEADER:
    case ATSPI_ROLE_TABLE_ROW_HEADER: return {axRole::cell, {}};
    case ATSPI_ROLE_SCROLL_PANE:
    case ATSPI_ROLE_VIEWPORT: return {axRole::scrollArea, {}};
    case ATSPI_ROLE_SCROLL_BAR: return {axRole::scrollBar, {}};
    case ATSPI_ROLE_SLIDER:
    case ATSPI_ROLE_DIAL: return {axRole::slider, {}};
    case ATSPI_ROLE_SPIN_BUTTON: return {axRole::incrementor, {}};
    case ATSPI_ROLE_PROGRESS_BAR:
    case ATSPI_ROLE_LEVEL_BAR: return {axRole::progressIndicator, {}};
    case ATSPI_ROLE_TOOL_BAR: return {axRole::toolbar, {}};
    case ATSPI_ROLE_PAGE_TAB_LIST: return {axRole::tabGroup, {}};
    case ATSPI_ROLE_PAGE_TAB: return {axRole::radioButton, axSubrole::tabButton};
    case ATSPI_ROLE_SPLIT_PANE:
    case ATSPI_ROLE_SEPARATOR: return {axRole::splitter, {}};
    case ATSPI_ROLE_HEADING: return {axRole::heading, {}};
    case ATSPI_ROLE_DOCUMENT_WEB:
    case ATSPI_ROLE_DOCUMENT_FRAME: return {axRole::webArea, {}};
    case ATSPI_ROLE_PANEL:
    case ATSPI_ROLE_FILLER:
    case ATSPI_ROLE_SECTION:
    case ATSPI_ROLE_FORM:
    case ATSPI_ROLE_GROUPING:
    case ATSPI_ROLE_ROOT_PANE:
    case ATSPI_ROLE_LAYERED_PANE:
    case ATSPI_ROLE_GLASS_PANE:
    case ATSPI_ROLE_INTERNAL_FRAME:
    case ATSPI_ROLE_OPTION_PANE:
    case ATSPI_ROLE_STATUS_BAR:
    case ATSPI_ROLE_INFO_BAR:
    case ATSPI_ROLE_NOTIFICATION:
    case ATSPI_ROLE_HEADER:
    case ATSPI_ROLE_FOOTER:
    case ATSPI_ROLE_PARAGRAPH:
    case ATSPI_ROLE_ARTICLE:
    case ATSPI_ROLE_LANDMARK:
    case ATSPI_ROLE_BLOCK_QUOTE:
    case ATSPI_ROLE_EMBEDDED:
    case ATSPI_ROLE_CANVAS:
    case ATSPI_ROLE_DRAWING_AREA:
    case ATSPI_ROLE_DESKTOP_FRAME: return {axRole::group, {}};
    default: return {axRole::unknown, {}};
    }
}

bool isWindowRole(int atspiRole)
{
    switch (AtspiRole(atspiRole)) {
    case ATSPI_ROLE_FRAME:
    case ATSPI_ROLE_WINDOW:
    case ATSPI_ROLE_DIALOG:
    case ATSPI_ROLE_ALERT:
    case ATSPI_ROLE_FILE_CHOOSER:
    case ATSPI_ROLE_COLOR_CHOOSER:
    case ATSPI_ROLE_FONT_CHOOSER: return true;
    default: return false;
    }
}

bool isMenuItemRole(int atspiRole)
{
    switch (AtspiRole(atspiRole)) {
    case ATSPI_ROLE_MENU_ITEM:
    case ATSPI_ROLE_CHECK_MENU_ITEM:
    case ATSPI_ROLE_RADIO_MENU_ITEM:
    case ATSPI_ROLE_TEAROFF_MENU_ITEM: return true;
    default: return false;
    }
}

bool isCheckableRole(int atspiRole)
{
    switch (AtspiRole(atspiRole)) {
    case ATSPI_ROLE_CHECK_BOX:
    case ATSPI_ROLE_RADIO_BUTTON:
    case ATSPI_ROLE_TOGGLE_BUTTON: return true;
    default: return false;
    }
}

bool isTextRole(int atspiRole)
{
    switch (AtspiRole(atspiRole)) {
    case ATSPI_ROLE_TEXT:
    case ATSPI_ROLE_ENTRY:
    case ATSPI_ROLE_DOCUMENT_TEXT:
    case ATSPI_ROLE_TERMINAL:
    case ATSPI_ROLE_PARAGRAPH: return true;
    default: return false;
    }
}

QString mappedActionName(const QString& atspiAction)
{
    static const QHash<QString, QString> names = {
        {QStringLiteral("click"), axAction::press},        {QStringLiteral("press"), axAction::press},
        {QStringLiteral("activate"), axAction::press},     {QStringLiteral("toggle"), axAction::press},
        {QStringLiteral("jump"), axAction::press},         {QStringLiteral("open"), axAction::press},
        {QStringLiteral("showmenu"), axAction::showMenu},  {QStringLiteral("menu"), axAction::showMenu},
        {QStringLiteral("popup"), axAction::showMenu},     {QStringLiteral("increase"), axAction::increment},
        {QStringLiteral("increment"), axAction::increment}, {QStringLiteral("decrease"), axAction::decrement},
        {QStringLiteral("decrement"), axAction::decrement}, {QStringLiteral("cancel"), axAction::cancel},
        {QStringLiteral("confirm"), axAction::confirm},
    };
    return names.value(atspiAction.toLower(), atspiAction);
}

namespace {

constexpr qint64 kShift = 0x1;
constexpr qint64 kOption = 0x2;
constexpr qint64 kControl = 0x4;
constexpr qint64 kNoCommand = 0x8;

QString character(char16_t code)
{
    return QString(QChar(code));
}

// The key of a binding: a named key as the character menu items report for it, keypad Enter as
// its virtual key code, one printable character as itself (letters in upper case).
std::optional<MenuShortcut> keyOf(const QString& name)
{
    static const QHash<QString, char16_t> named = {
        {QStringLiteral("return"), u'\r'},       {QStringLiteral("tab"), u'\t'},
        {QStringLiteral("backtab"), 0x19},       {QStringLiteral("iso_left_tab"), 0x19},
        {QStringLiteral("esc"), 0x1b},           {QStringLiteral("escape"), 0x1b},
        {QStringLiteral("space"), u' '},         {QStringLiteral("backspace"), 0x08},
        {QStringLiteral("del"), 0xF728},         {QStringLiteral("delete"), 0xF728},
        {QStringLiteral("up"), 0xF700},          {QStringLiteral("down"), 0xF701},
        {QStringLiteral("left"), 0xF702},        {QStringLiteral("right"), 0xF703},
        {QStringLiteral("pgup"), 0xF72C},        {QStringLiteral("page_up"), 0xF72C},
        {QStringLiteral("prior"), 0xF72C},       {QStringLiteral("pgdown"), 0xF72D},
        {QStringLiteral("page_down"), 0xF72D},   {QStringLiteral("next"), 0xF72D},
        {QStringLiteral("home"), 0xF729},        {QStringLiteral("end"), 0xF72B},
        {QStringLiteral("help"), 0xF746},        {QStringLiteral("clear"), 0xF739},
        {QStringLiteral("comma"), u','},         {QStringLiteral("period"), u'.'},
        {QStringLiteral("slash"), u'/'},         {QStringLiteral("backslash"), u'\\'},
        {QStringLiteral("minus"), u'-'},         {QStringLiteral("plus"), u'+'},
        {QStringLiteral("equal"), u'='},         {QStringLiteral("semicolon"), u';'},
        {QStringLiteral("apostrophe"), u'\''},   {QStringLiteral("grave"), u'`'},
        {QStringLiteral("bracketleft"), u'['},   {QStringLiteral("bracketright"), u']'},
        {QStringLiteral("question"), u'?'},
    };
    const QString lower = name.toLower();
    if (lower == QLatin1String("enter") || lower == QLatin1String("kp_enter"))
        return MenuShortcut{std::nullopt, 76, 0};
    if (const auto it = named.find(lower); it != named.end())
        return MenuShortcut{character(*it), std::nullopt, 0};
    if (lower.size() >= 2 && lower.size() <= 3 && lower.startsWith(u'f')) {
        bool ok = false;
        const int number = lower.mid(1).toInt(&ok);
        if (ok && number >= 1 && number <= 20)
            return MenuShortcut{character(char16_t(0xF704 + number - 1)), std::nullopt, 0};
    }
    if (name.size() == 1 && name.at(0).isPrint() && !name.at(0).isSpace())
        return MenuShortcut{name.toUpper(), std::nullopt, 0};
    return std::nullopt;
}

std::optional<qint64> modifierBit(const QString& name)
{
    const QString lower = name.toLower();
    if (lower == QLatin1String("ctrl") || lower == QLatin1String("control") || lower == QLatin1String("primary"))
        return 0; // the primary modifier is Command: clears "no command"
    if (lower == QLatin1String("shift"))
        return kShift;
    if (lower == QLatin1String("alt") || lower == QLatin1String("option") || lower == QLatin1String("mod1"))
        return kOption;
    if (lower == QLatin1String("super") || lower == QLatin1String("meta") || lower == QLatin1String("hyper")
        || lower == QLatin1String("mod4"))
        return kControl;
    return std::nullopt;
}

std::optional<MenuShortcut> withModifiers(std::optional<MenuShortcut> key, const QStringList& modifiers)
{
    if (!key)
        return std::nullopt;
    qint64 mask = kNoCommand;
    for (const QString& modifier : modifiers) {
        const auto bit = modifierBit(modifier);
        if (!bit)
            return std::nullopt;
        if (*bit == 0)
            mask &= ~kNoCommand;
        else
            mask |= *bit;
    }
    key->modifiers = mask;
    return key;
}

// "<Control><Shift>s"
std::optional<MenuShortcut> parsedGtkBinding(const QString& text)
{
    QStringList modifiers;
    qsizetype at = 0;
    while (at < text.size() && text.at(at) == u'<') {
        const qsizetype close = text.indexOf(u'>', at);
        if (close < 0)
            return std::nullopt;
        modifiers.append(text.mid(at + 1, close - at - 1));
        at = close + 1;
    }
    return withModifiers(keyOf(text.mid(at)), modifiers);
}

// "Ctrl+Shift+S", also "Ctrl++" for the plus key.
std::optional<MenuShortcut> parsedQtBinding(const QString& text)
{
    QStringList parts = text.split(u'+');
    if (text.endsWith(QLatin1String("++"))) {
        parts = text.left(text.size() - 2).split(u'+');
        parts.append(QStringLiteral("+"));
    }
    if (parts.isEmpty() || parts.last().isEmpty())
        return std::nullopt;
    const QString key = parts.takeLast();
    return withModifiers(keyOf(key), parts);
}

std::optional<MenuShortcut> parsedPart(const QString& part)
{
    const QString text = part.trimmed();
    if (text.isEmpty() || text.contains(u':')) // a mnemonic sequence ("<Alt>f:n") is no shortcut
        return std::nullopt;
    if (text.startsWith(u'<'))
        return parsedGtkBinding(text);
    return parsedQtBinding(text);
}

} // namespace

std::optional<std::pair<QString, MenuShortcut>> splitTrailingShortcut(const QString& name)
{
    const QString text = name.trimmed();
    const qsizetype space = text.lastIndexOf(u' ');
    if (space <= 0)
        return std::nullopt;
    const QString token = text.mid(space + 1);
    if (!token.contains(u'+'))
        return std::nullopt;
    const auto shortcut = parsedPart(token);
    if (!shortcut)
        return std::nullopt;
    return std::pair(text.left(space).trimmed(), *shortcut);
}

std::optional<MenuShortcut> parsedKeyBinding(const QString& binding)
{
    const QStringList parts = binding.split(u';');
    // ATK's triple "mnemonic;sequence;shortcut": only the last part invokes the item without
    // posting its menus, and the first two are no shortcut.
    if (parts.size() == 3)
        return parsedPart(parts.at(2));
    // Several bindings one after another (Qt): the first is the item's own.
    for (const QString& part : parts) {
        if (auto shortcut = parsedPart(part))
            return shortcut;
    }
    return std::nullopt;
}

} // namespace vl::platform::atspi
