#pragma once

// Spoken announcements for assistive technology: the one call through which the application asks
// a screen reader to read a short text (a notice that appeared, a shortcut that was recorded),
// without moving the focus.
//
// Qt 6.4 has no announcement request. SystemAccessibilityAnnouncer raises the text on the AT-SPI
// bus as a notification object that shows and alerts (what Orca reads out) while an assistive
// technology listens, and otherwise only logs that it had nothing to tell. Tests install a
// SimulatedAccessibilityAnnouncer and read what was announced.
//
// Main thread only.
#include "support/enum_names.h"

#include <QList>
#include <QString>

#include <array>
#include <functional>
#include <memory>

class QAccessibleEvent;

namespace vl::platform {

enum class AnnouncementPriority { low, medium, high };

constexpr std::array<AnnouncementPriority, 3> allCasesOf(AnnouncementPriority)
{
    return {AnnouncementPriority::low, AnnouncementPriority::medium, AnnouncementPriority::high};
}
QString toString(AnnouncementPriority priority);

struct Announcement {
    QString text;
    AnnouncementPriority priority = AnnouncementPriority::high;
    friend bool operator==(const Announcement&, const Announcement&) = default;
};

class AccessibilityAnnouncer {
public:
    virtual ~AccessibilityAnnouncer() = default;
    virtual void announce(const QString& text, AnnouncementPriority priority) = 0;

    // The announcer the application uses: the one installed for tests, else the system one.
    static AccessibilityAnnouncer& shared();
    // Tests: replaces what shared() answers (not owned); nullptr goes back to the system one.
    static void setSharedForTesting(AccessibilityAnnouncer* announcer);
};

// Asks the shared announcer to read `text` out.
void announceForAccessibility(const QString& text, AnnouncementPriority priority = AnnouncementPriority::high);

class SystemAccessibilityAnnouncer final : public AccessibilityAnnouncer {
public:
    // The accessibility bus as the announcer uses it: whether an assistive technology listens,
    // and posting one event. Empty members: Qt's (QAccessible::isActive, updateAccessibility).
    struct Bus {
        std::function<bool()> listens;
        std::function<void(QAccessibleEvent*)> post;
    };

    explicit SystemAccessibilityAnnouncer(Bus bus = {});
    ~SystemAccessibilityAnnouncer() override;

    void announce(const QString& text, AnnouncementPriority priority) override;

private:
    struct Speaker;
    Bus m_bus;
    std::unique_ptr<Speaker> m_speaker; // made on the first announcement heard by a screen reader
};

class SimulatedAccessibilityAnnouncer final : public AccessibilityAnnouncer {
public:
    void announce(const QString& text, AnnouncementPriority priority) override;

    const QList<Announcement>& announcements() const { return m_announcements; }
    void clear() { m_announcements.clear(); }

private:
    QList<Announcement> m_announcements;
};

} // namespace vl::platform
