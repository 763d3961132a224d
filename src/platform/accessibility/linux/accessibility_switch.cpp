#include "platform/accessibility/linux/accessibility_switch.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusVariant>

#include <chrono>
#include <mutex>
#include <optional>

namespace vl::platform {

namespace {

const QString kService = QStringLiteral("org.a11y.Bus");
const QString kPath = QStringLiteral("/org/a11y/bus");
const QString kInterface = QStringLiteral("org.a11y.Status");
const QString kProperty = QStringLiteral("IsEnabled");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
constexpr int kTimeoutMs = 1000;

// One look serves the looks of the next moment: a launch asks several times within milliseconds
// (the coach's status as it is made and as it starts, the refresh for activation), each a round
// trip to the accessibility bus's launcher. Turning the switch on here is seen at once.
constexpr std::chrono::milliseconds kFreshFor{500};

struct LastLook {
    std::mutex mutex;
    std::optional<bool> enabled;
    std::chrono::steady_clock::time_point at;
};

LastLook& lastLook()
{
    static LastLook look;
    return look;
}

bool askWhetherEnabled()
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kProperties, QStringLiteral("Get"));
    call << kInterface << kProperty;
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, kTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    return reply.arguments().first().value<QDBusVariant>().variant().toBool();
}

} // namespace

bool isDesktopAccessibilityEnabled()
{
    LastLook& look = lastLook();
    std::lock_guard lock(look.mutex);
    const auto now = std::chrono::steady_clock::now();
    if (!look.enabled || now - look.at >= kFreshFor) {
        look.enabled = askWhetherEnabled();
        look.at = now;
    }
    return *look.enabled;
}

bool enableDesktopAccessibility()
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kProperties, QStringLiteral("Set"));
    call << kInterface << kProperty << QVariant::fromValue(QDBusVariant(true));
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, kTimeoutMs);
    const bool taken = reply.type() == QDBusMessage::ReplyMessage;
    LastLook& look = lastLook();
    std::lock_guard lock(look.mutex);
    look.enabled.reset(); // the next look asks
    return taken;
}

} // namespace vl::platform
