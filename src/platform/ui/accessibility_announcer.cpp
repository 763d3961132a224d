#include "platform/ui/accessibility_announcer.h"

#include "support/log.h"
#include "support/main_thread.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QObject>

namespace vl::platform {

namespace {

const support::Log& announcerLog()
{
    static const support::Log log(QStringLiteral("AccessibilityAnnouncer"));
    return log;
}

AccessibilityAnnouncer* installedForTesting = nullptr;

// A bodiless notification element of the application: screen readers read a notification's name
// when it shows or alerts, which is the nearest the AT-SPI bus has to an announcement request.
class AnnouncementElement final : public QAccessibleObject {
public:
    explicit AnnouncementElement(QObject* object) : QAccessibleObject(object) {}

    QAccessibleInterface* parent() const override
    {
        return QAccessible::queryAccessibleInterface(QCoreApplication::instance());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text kind) const override
    {
        return kind == QAccessible::Name || kind == QAccessible::Description ? m_text : QString();
    }
    QAccessible::Role role() const override { return QAccessible::Notification; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.readOnly = true;
        return state;
    }

    QString m_text;
};

} // namespace

QString toString(AnnouncementPriority priority)
{
    switch (priority) {
    case AnnouncementPriority::low:
        return QStringLiteral("low");
    case AnnouncementPriority::medium:
        return QStringLiteral("medium");
    case AnnouncementPriority::high:
        return QStringLiteral("high");
    }
    return {};
}

AccessibilityAnnouncer& AccessibilityAnnouncer::shared()
{
    support::assertMainThread();
    if (installedForTesting)
        return *installedForTesting;
    // Kept for the process: the accessibility cache that holds its element goes with the
    // application object, before static destructors would run.
    static auto* system = new SystemAccessibilityAnnouncer();
    return *system;
}

void AccessibilityAnnouncer::setSharedForTesting(AccessibilityAnnouncer* announcer)
{
    installedForTesting = announcer;
}

void announceForAccessibility(const QString& text, AnnouncementPriority priority)
{
    AccessibilityAnnouncer::shared().announce(text, priority);
}

struct SystemAccessibilityAnnouncer::Speaker {
    Speaker()
    {
        object.setObjectName(QStringLiteral("accessibility.announcement"));
        element = new AnnouncementElement(&object);
        id = QAccessible::registerAccessibleInterface(element); // the cache owns the element now
    }
    ~Speaker() { QAccessible::deleteAccessibleInterface(id); }

    QObject object;
    AnnouncementElement* element = nullptr;
    QAccessible::Id id = 0;
};

SystemAccessibilityAnnouncer::SystemAccessibilityAnnouncer(Bus bus) : m_bus(std::move(bus))
{
    if (!m_bus.listens)
        m_bus.listens = [] { return QAccessible::isActive(); };
    if (!m_bus.post)
        m_bus.post = [](QAccessibleEvent* event) { QAccessible::updateAccessibility(event); };
}
SystemAccessibilityAnnouncer::~SystemAccessibilityAnnouncer() = default;

void SystemAccessibilityAnnouncer::announce(const QString& text, AnnouncementPriority priority)
{
    support::assertMainThread();
    const bool heard = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && m_bus.listens();
    if (!heard) {
        announcerLog().info(QStringLiteral("announcement not heard reason=no-screen-reader priority=")
                            + toString(priority) + QStringLiteral(" text=") + support::privateValue(text));
        return;
    }
    if (!m_speaker)
        m_speaker = std::make_unique<Speaker>();
    m_speaker->element->m_text = text;
    // Orca reads a notification's name when it shows and when it alerts.
    for (const QAccessible::Event type : {QAccessible::NameChanged, QAccessible::ObjectShow, QAccessible::Alert}) {
        QAccessibleEvent event(m_speaker->element, type);
        m_bus.post(&event);
    }
    announcerLog().debug(QStringLiteral("announced priority=") + toString(priority));
}

void SimulatedAccessibilityAnnouncer::announce(const QString& text, AnnouncementPriority priority)
{
    m_announcements.append({text, priority});
}

} // namespace vl::platform
