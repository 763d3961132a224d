#pragma once

// The names the accessibility interface uses for attributes, roles, subroles and actions. Every
// backend answers in these names, whatever its own vocabulary, so the features above the
// platform layer read one language.
#include <QString>

namespace vl::platform {

namespace axAttribute {
inline const QString role = QStringLiteral("AXRole");
inline const QString subrole = QStringLiteral("AXSubrole");
inline const QString roleDescription = QStringLiteral("AXRoleDescription");
inline const QString title = QStringLiteral("AXTitle");
inline const QString description = QStringLiteral("AXDescription");
inline const QString help = QStringLiteral("AXHelp");
inline const QString value = QStringLiteral("AXValue");
inline const QString identifier = QStringLiteral("AXIdentifier");
inline const QString position = QStringLiteral("AXPosition"); // point
inline const QString size = QStringLiteral("AXSize");         // size
inline const QString frame = QStringLiteral("AXFrame");       // rectangle
inline const QString children = QStringLiteral("AXChildren");
inline const QString parent = QStringLiteral("AXParent");
inline const QString window = QStringLiteral("AXWindow");
inline const QString topLevelUIElement = QStringLiteral("AXTopLevelUIElement");
inline const QString windows = QStringLiteral("AXWindows");
inline const QString mainWindow = QStringLiteral("AXMainWindow");
inline const QString focusedWindow = QStringLiteral("AXFocusedWindow");
inline const QString focusedUIElement = QStringLiteral("AXFocusedUIElement");
inline const QString focused = QStringLiteral("AXFocused");
inline const QString menuBar = QStringLiteral("AXMenuBar");
inline const QString enabled = QStringLiteral("AXEnabled");
inline const QString selected = QStringLiteral("AXSelected");
inline const QString menuItemCmdChar = QStringLiteral("AXMenuItemCmdChar");
inline const QString menuItemCmdModifiers = QStringLiteral("AXMenuItemCmdModifiers");
inline const QString menuItemCmdGlyph = QStringLiteral("AXMenuItemCmdGlyph");
inline const QString menuItemCmdVirtualKey = QStringLiteral("AXMenuItemCmdVirtualKey");
// The address of the document a window or a web area shows (text).
inline const QString document = QStringLiteral("AXDocument");
inline const QString url = QStringLiteral("AXURL");
} // namespace axAttribute

namespace axRole {
inline const QString application = QStringLiteral("AXApplication");
inline const QString window = QStringLiteral("AXWindow");
inline const QString sheet = QStringLiteral("AXSheet");
inline const QString group = QStringLiteral("AXGroup");
inline const QString button = QStringLiteral("AXButton");
inline const QString checkBox = QStringLiteral("AXCheckBox");
inline const QString radioButton = QStringLiteral("AXRadioButton");
inline const QString popUpButton = QStringLiteral("AXPopUpButton");
inline const QString comboBox = QStringLiteral("AXComboBox");
inline const QString menuBar = QStringLiteral("AXMenuBar");
inline const QString menuBarItem = QStringLiteral("AXMenuBarItem");
inline const QString menu = QStringLiteral("AXMenu");
inline const QString menuItem = QStringLiteral("AXMenuItem");
inline const QString textField = QStringLiteral("AXTextField");
inline const QString textArea = QStringLiteral("AXTextArea");
inline const QString staticText = QStringLiteral("AXStaticText");
inline const QString image = QStringLiteral("AXImage");
inline const QString link = QStringLiteral("AXLink");
inline const QString list = QStringLiteral("AXList");
inline const QString table = QStringLiteral("AXTable");
inline const QString outline = QStringLiteral("AXOutline");
inline const QString row = QStringLiteral("AXRow");
inline const QString cell = QStringLiteral("AXCell");
inline const QString scrollArea = QStringLiteral("AXScrollArea");
inline const QString scrollBar = QStringLiteral("AXScrollBar");
inline const QString slider = QStringLiteral("AXSlider");
inline const QString incrementor = QStringLiteral("AXIncrementor");
inline const QString progressIndicator = QStringLiteral("AXProgressIndicator");
inline const QString toolbar = QStringLiteral("AXToolbar");
inline const QString tabGroup = QStringLiteral("AXTabGroup");
inline const QString splitter = QStringLiteral("AXSplitter");
inline const QString heading = QStringLiteral("AXHeading");
inline const QString webArea = QStringLiteral("AXWebArea");
inline const QString unknown = QStringLiteral("AXUnknown");
} // namespace axRole

namespace axSubrole {
inline const QString standardWindow = QStringLiteral("AXStandardWindow");
inline const QString dialog = QStringLiteral("AXDialog");
inline const QString secureTextField = QStringLiteral("AXSecureTextField");
inline const QString toggle = QStringLiteral("AXToggle");
inline const QString tabButton = QStringLiteral("AXTabButton");
inline const QString outlineRow = QStringLiteral("AXOutlineRow");
} // namespace axSubrole

namespace axAction {
inline const QString press = QStringLiteral("AXPress");
inline const QString showMenu = QStringLiteral("AXShowMenu");
inline const QString increment = QStringLiteral("AXIncrement");
inline const QString decrement = QStringLiteral("AXDecrement");
inline const QString raise = QStringLiteral("AXRaise");
inline const QString confirm = QStringLiteral("AXConfirm");
inline const QString cancel = QStringLiteral("AXCancel");
inline const QString pick = QStringLiteral("AXPick");
} // namespace axAction

// Whether an element with this subrole holds a secret the user types (a password field). Its
// value is never read, recorded or handed out by any backend.
inline bool isSecureTextFieldSubrole(const QString& subrole)
{
    return subrole == axSubrole::secureTextField;
}

} // namespace vl::platform
