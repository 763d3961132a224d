#include "shortcuts/qt_local_key_event_monitor.h"

#include "platform/input/key_translation.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWindow>

#include <unordered_map>

namespace vl::shortcuts {

namespace {

// The X server's lock bit in a key event's state: Caps Lock.
constexpr quint32 kXLockMask = platform::KeyTranslation::xLockMask;

const std::unordered_map<int, quint16>& keyTable()
{
    static const std::unordered_map<int, quint16> table = [] {
        std::unordered_map<int, quint16> t{
            {Qt::Key_A, 0},  {Qt::Key_S, 1},  {Qt::Key_D, 2},  {Qt::Key_F, 3},  {Qt::Key_H, 4},
            {Qt::Key_G, 5},  {Qt::Key_Z, 6},  {Qt::Key_X, 7},  {Qt::Key_C, 8},  {Qt::Key_V, 9},
            {Qt::Key_B, 11}, {Qt::Key_Q, 12}, {Qt::Key_W, 13}, {Qt::Key_E, 14}, {Qt::Key_R, 15},
            {Qt::Key_Y, 16}, {Qt::Key_T, 17}, {Qt::Key_O, 31}, {Qt::Key_U, 32}, {Qt::Key_I, 34},
            {Qt::Key_P, 35}, {Qt::Key_L, 37}, {Qt::Key_J, 38}, {Qt::Key_K, 40}, {Qt::Key_N, 45},
            {Qt::Key_M, 46},
            {Qt::Key_1, 18}, {Qt::Key_2, 19}, {Qt::Key_3, 20}, {Qt::Key_4, 21}, {Qt::Key_5, 23},
            {Qt::Key_6, 22}, {Qt::Key_7, 26}, {Qt::Key_8, 28}, {Qt::Key_9, 25}, {Qt::Key_0, 29},
            {Qt::Key_Equal, 24}, {Qt::Key_Minus, 27}, {Qt::Key_BracketRight, 30}, {Qt::Key_BracketLeft, 33},
            {Qt::Key_Apostrophe, 39}, {Qt::Key_Semicolon, 41}, {Qt::Key_Backslash, 42}, {Qt::Key_Comma, 43},
            {Qt::Key_Slash, 44}, {Qt::Key_Period, 47}, {Qt::Key_QuoteLeft, 50},
            // Shifted symbols of the US layout: the key that types them.
            {Qt::Key_Exclam, 18}, {Qt::Key_At, 19}, {Qt::Key_NumberSign, 20}, {Qt::Key_Dollar, 21},
            {Qt::Key_Percent, 23}, {Qt::Key_AsciiCircum, 22}, {Qt::Key_Ampersand, 26}, {Qt::Key_Asterisk, 28},
            {Qt::Key_ParenLeft, 25}, {Qt::Key_ParenRight, 29}, {Qt::Key_Plus, 24}, {Qt::Key_Underscore, 27},
            {Qt::Key_BraceRight, 30}, {Qt::Key_BraceLeft, 33}, {Qt::Key_QuoteDbl, 39}, {Qt::Key_Colon, 41},
            {Qt::Key_Bar, 42}, {Qt::Key_Less, 43}, {Qt::Key_Question, 44}, {Qt::Key_Greater, 47},
            {Qt::Key_AsciiTilde, 50},
            {Qt::Key_Return, 36}, {Qt::Key_Enter, 76}, {Qt::Key_Tab, 48}, {Qt::Key_Backtab, 48},
            {Qt::Key_Space, 49}, {Qt::Key_Backspace, 51}, {Qt::Key_Escape, 53}, {Qt::Key_Delete, 117},
            {Qt::Key_Home, 115}, {Qt::Key_End, 119}, {Qt::Key_PageUp, 116}, {Qt::Key_PageDown, 121},
            {Qt::Key_Help, 114}, {Qt::Key_Left, 123}, {Qt::Key_Right, 124}, {Qt::Key_Down, 125},
            {Qt::Key_Up, 126},
            {Qt::Key_F1, 122}, {Qt::Key_F2, 120}, {Qt::Key_F3, 99},  {Qt::Key_F4, 118}, {Qt::Key_F5, 96},
            {Qt::Key_F6, 97},  {Qt::Key_F7, 98},  {Qt::Key_F8, 100}, {Qt::Key_F9, 101}, {Qt::Key_F10, 109},
            {Qt::Key_F11, 103}, {Qt::Key_F12, 111}, {Qt::Key_F13, 105}, {Qt::Key_F14, 107}, {Qt::Key_F15, 113},
            {Qt::Key_F16, 106}, {Qt::Key_F17, 64}, {Qt::Key_F18, 79}, {Qt::Key_F19, 80}, {Qt::Key_F20, 90},
        };
        return t;
    }();
    return table;
}

// The unshifted character of the keys that type one.
QString baseCharacters(quint16 keyCode)
{
    static const std::unordered_map<quint16, QChar> characters = [] {
        std::unordered_map<quint16, QChar> map;
        const char* keys = "asdfhgzxcvbqweryt";
        const quint16 codes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17};
        for (size_t i = 0; i < sizeof(codes) / sizeof(codes[0]); ++i)
            map.emplace(codes[i], QChar::fromLatin1(keys[i]));
        const std::pair<quint16, char> rest[] = {
            {31, 'o'}, {32, 'u'}, {34, 'i'}, {35, 'p'}, {37, 'l'}, {38, 'j'}, {40, 'k'}, {45, 'n'},
            {46, 'm'}, {18, '1'}, {19, '2'}, {20, '3'}, {21, '4'}, {23, '5'}, {22, '6'}, {26, '7'},
            {28, '8'}, {25, '9'}, {29, '0'}, {24, '='}, {27, '-'}, {30, ']'}, {33, '['}, {39, '\''},
            {41, ';'}, {42, '\\'}, {43, ','}, {44, '/'}, {47, '.'}, {50, '`'}};
        for (const auto& [code, c] : rest)
            map.emplace(code, QChar::fromLatin1(c));
        return map;
    }();
    auto found = characters.find(keyCode);
    return found == characters.end() ? QString() : QString(found->second);
}

quint32 modifierFlags(const QKeyEvent& event)
{
    const Qt::KeyboardModifiers held = event.modifiers();
    quint32 flags = 0;
    if (held & Qt::ShiftModifier)
        flags |= RecorderKeyEvent::shiftFlag;
    if (held & Qt::ControlModifier)
        flags |= RecorderKeyEvent::controlFlag;
    if (held & Qt::AltModifier)
        flags |= RecorderKeyEvent::optionFlag;
    if (held & Qt::MetaModifier)
        flags |= RecorderKeyEvent::commandFlag;
    if (held & Qt::KeypadModifier)
        flags |= RecorderKeyEvent::numericPadFlag;
    if (QGuiApplication::platformName() == QLatin1String("xcb") && (event.nativeModifiers() & kXLockMask))
        flags |= RecorderKeyEvent::capsLockFlag;
    return flags;
}

// The flag a modifier key adds while it is held.
std::optional<quint32> modifierKeyFlag(int key)
{
    switch (key) {
    case Qt::Key_Shift: return RecorderKeyEvent::shiftFlag;
    case Qt::Key_Control: return RecorderKeyEvent::controlFlag;
    case Qt::Key_Alt: return RecorderKeyEvent::optionFlag;
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R: return RecorderKeyEvent::commandFlag;
    case Qt::Key_CapsLock: return RecorderKeyEvent::capsLockFlag;
    default: return std::nullopt;
    }
}

} // namespace

QtLocalKeyEventMonitor::QtLocalKeyEventMonitor(QObject* parent)
    : QObject(parent)
{
}

QtLocalKeyEventMonitor::~QtLocalKeyEventMonitor()
{
    releaseKeyboard();
    if (m_installed && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

std::optional<LocalKeyEventMonitoring::Token> QtLocalKeyEventMonitor::addMonitor(Handler handler)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return std::nullopt;
    if (!m_installed) {
        app->installEventFilter(this);
        m_installed = true;
    }
    const Token token = m_nextToken++;
    m_handlers.emplace(token, std::move(handler));
    grabKeyboard();
    return token;
}

void QtLocalKeyEventMonitor::removeMonitor(Token token)
{
    m_handlers.erase(token);
    if (m_handlers.empty())
        releaseKeyboard();
}

void QtLocalKeyEventMonitor::grabKeyboard()
{
    // On X11 a combination that the window manager or another program grabbed (openbox's
    // Alt+Space) would go to them and never reach the recorder: while it records, the window
    // with the keyboard takes the whole keyboard.
    if (m_grabbed || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    QWindow* window = QGuiApplication::focusWindow();
    if (window && window->setKeyboardGrabEnabled(true))
        m_grabbed = window;
}

void QtLocalKeyEventMonitor::releaseKeyboard()
{
    if (m_grabbed)
        m_grabbed->setKeyboardGrabEnabled(false);
    m_grabbed = nullptr;
}

std::optional<quint16> QtLocalKeyEventMonitor::virtualKeyCode(int qtKey)
{
    auto found = keyTable().find(qtKey);
    if (found == keyTable().end())
        return std::nullopt;
    return found->second;
}

std::optional<RecorderKeyEvent> QtLocalKeyEventMonitor::translate(const QKeyEvent& event)
{
    quint32 flags = modifierFlags(event);
    if (auto flag = modifierKeyFlag(event.key())) {
        // Qt reports the held set as it was before the modifier key itself went down or up.
        if (event.type() == QEvent::KeyPress)
            flags |= *flag;
        else if (*flag != RecorderKeyEvent::capsLockFlag)
            flags &= ~*flag;
        return RecorderKeyEvent::modifiersChanged(flags);
    }
    if (event.type() != QEvent::KeyPress && event.type() != QEvent::ShortcutOverride)
        return std::nullopt;
    // On X11 the key's symbol names the key as the user's layout prints it; Qt's key table (US
    // positions) covers the rest, such as shifted symbols and other platforms.
    std::optional<quint16> keyCode;
    if (QGuiApplication::platformName() == QLatin1String("xcb") && event.nativeVirtualKey() != 0)
        keyCode = platform::KeyTranslation::macKeyCodeForKeysym(event.nativeVirtualKey());
    if (!keyCode)
        keyCode = virtualKeyCode(event.key());
    if (!keyCode)
        return std::nullopt;
    return RecorderKeyEvent::keyDown(*keyCode, flags, baseCharacters(*keyCode));
}

bool QtLocalKeyEventMonitor::dispatch(const RecorderKeyEvent& event)
{
    // A handler may remove monitors while it runs: walk a copy of the tokens.
    std::vector<Token> tokens;
    for (const auto& [token, handler] : m_handlers)
        tokens.push_back(token);
    for (Token token : tokens) {
        auto found = m_handlers.find(token);
        if (found == m_handlers.end())
            continue;
        Handler handler = found->second;
        if (handler(event))
            return true;
    }
    return false;
}

bool QtLocalKeyEventMonitor::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (m_handlers.empty()
        || (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride))
        return QObject::eventFilter(watched, event);
    auto* keyEvent = static_cast<QKeyEvent*>(event);
    const auto translated = translate(*keyEvent);
    if (!translated)
        return QObject::eventFilter(watched, event);
    if (type == QEvent::ShortcutOverride) {
        // Monitors exist while a shortcut is being recorded, and the recorder takes every
        // key-down: claim the override so that no menu or window shortcut fires instead. The key
        // press that follows is what the handlers see.
        if (translated->kind == RecorderKeyEvent::Kind::keyDown) {
            event->accept();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
    // One key event travels through the window and then the focused widget; only its first stop
    // is a new event.
    if (!watched->isWindowType())
        return QObject::eventFilter(watched, event);
    return dispatch(*translated);
}

} // namespace vl::shortcuts
