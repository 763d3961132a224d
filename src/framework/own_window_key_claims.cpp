#include "framework/own_window_key_claims.h"

#include "platform/input/key_translation.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include <algorithm>

namespace vl::app {

namespace {

// The X11 keysym of a Qt key, for events that carry no native key (other platforms, tests):
// Latin letters and digits are their lower-case character, the rest the usual keysyms.
std::optional<quint32> keysymForQtKey(int key)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return static_cast<quint32>('a' + (key - Qt::Key_A));
    if (key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde)
        return static_cast<quint32>(key);
    switch (key) {
    case Qt::Key_Escape: return 0xff1b;
    case Qt::Key_Tab: return 0xff09;
    case Qt::Key_Backspace: return 0xff08;
    case Qt::Key_Return: return 0xff0d;
    case Qt::Key_Enter: return 0xff8d;
    case Qt::Key_Delete: return 0xffff;
    case Qt::Key_Home: return 0xff50;
    case Qt::Key_End: return 0xff57;
    case Qt::Key_PageUp: return 0xff55;
    case Qt::Key_PageDown: return 0xff56;
    case Qt::Key_Left: return 0xff51;
    case Qt::Key_Up: return 0xff52;
    case Qt::Key_Right: return 0xff53;
    case Qt::Key_Down: return 0xff54;
    default: break;
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F20)
        return static_cast<quint32>(0xffbe + (key - Qt::Key_F1));
    return std::nullopt;
}

} // namespace

OwnWindowKeyClaims& OwnWindowKeyClaims::shared()
{
    static OwnWindowKeyClaims* const instance = new OwnWindowKeyClaims(true);
    return *instance;
}

OwnWindowKeyClaims::OwnWindowKeyClaims(bool monitorsEvents, QObject* parent)
    : QObject(parent)
    , m_monitorsEvents(monitorsEvents)
{
}

OwnWindowKeyClaims::~OwnWindowKeyClaims()
{
    removeMonitor();
}

void OwnWindowKeyClaims::claim(const QString& owner, Claim claim)
{
    std::erase_if(m_claims, [&](const Entry& entry) { return entry.owner == owner; });
    m_claims.push_back({owner, std::move(claim)});
    installMonitor();
}

void OwnWindowKeyClaims::release(const QString& owner)
{
    std::erase_if(m_claims, [&](const Entry& entry) { return entry.owner == owner; });
    if (m_claims.empty())
        removeMonitor();
}

OwnWindowKeyClaims::Handler OwnWindowKeyClaims::claimingHandler(quint16 keyCode,
                                                                platform::InputModifiers modifiers) const
{
    // A claim may claim or release while answering: walk a copy.
    const std::vector<Entry> claims = m_claims;
    for (const Entry& entry : claims) {
        if (!entry.claim)
            continue;
        if (Handler handler = entry.claim(keyCode, modifiers))
            return handler;
    }
    return {};
}

std::vector<QString> OwnWindowKeyClaims::owners() const
{
    std::vector<QString> owners;
    for (const Entry& entry : m_claims)
        owners.push_back(entry.owner);
    return owners;
}

std::optional<quint16> OwnWindowKeyClaims::macKeyCode(const QKeyEvent& event)
{
    std::optional<quint32> keysym;
    if (event.nativeVirtualKey() != 0)
        keysym = event.nativeVirtualKey();
    else
        keysym = keysymForQtKey(event.key());
    if (!keysym)
        return std::nullopt;
    return platform::KeyTranslation::macKeyCodeForKeysym(*keysym);
}

platform::InputModifiers OwnWindowKeyClaims::modifiers(const QKeyEvent& event)
{
    platform::InputModifiers result;
    const Qt::KeyboardModifiers qt = event.modifiers();
    if (qt & Qt::MetaModifier)
        result |= platform::InputModifier::command;
    if (qt & Qt::ShiftModifier)
        result |= platform::InputModifier::shift;
    if (qt & Qt::AltModifier)
        result |= platform::InputModifier::option;
    if (qt & Qt::ControlModifier)
        result |= platform::InputModifier::control;
    return result;
}

bool OwnWindowKeyClaims::eventFilter(QObject* watched, QEvent* event)
{
    const bool isKeyDown = event->type() == QEvent::KeyPress;
    const bool isOverride = event->type() == QEvent::ShortcutOverride;
    if ((!isKeyDown && !isOverride) || !(watched->isWidgetType() || watched->isWindowType()))
        return QObject::eventFilter(watched, event);
    const auto& keyEvent = static_cast<const QKeyEvent&>(*event);
    const auto keyCode = macKeyCode(keyEvent);
    if (!keyCode)
        return false;
    const Handler handler = claimingHandler(*keyCode, modifiers(keyEvent));
    if (!handler)
        return false;
    if (isOverride) {
        // Keep the key from firing a window's shortcut; it arrives as a key-down next.
        event->accept();
        return true;
    }
    handler();
    return true;
}

void OwnWindowKeyClaims::installMonitor()
{
    if (m_monitoring || !m_monitorsEvents)
        return;
    if (QCoreApplication* application = QCoreApplication::instance()) {
        application->installEventFilter(this);
        m_monitoring = true;
    }
}

void OwnWindowKeyClaims::removeMonitor()
{
    if (m_monitoring) {
        if (QCoreApplication* application = QCoreApplication::instance())
            application->removeEventFilter(this);
    }
    m_monitoring = false;
}

} // namespace vl::app
