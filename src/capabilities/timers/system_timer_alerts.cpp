#include "capabilities/timers/system_timer_alerts.h"

#include "capabilities/timers/timer_alarm_card.h"
#include "platform/overlay/desktop_compositing.h"
#include "platform/ui/accessibility_announcer.h"
#include "support/main_thread.h"
#include "support/precondition.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

namespace vl::timers {

namespace {

const QString notchKey = QStringLiteral("timer");
constexpr int belowTopPanel = 12;

std::optional<QRect> primaryScreenArea()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return std::nullopt;
    return screen->availableGeometry();
}

} // namespace

SystemTimerAlerts::SystemTimerAlerts(Environment environment, QObject* parent)
    : QObject(parent), m_environment(std::move(environment))
{
    VL_PRECONDITION(m_environment.scheduler != nullptr, "the timer alerts have a scheduler for the ring loop");
    if (!m_environment.mainScreenArea)
        m_environment.mainScreenArea = primaryScreenArea;
}

SystemTimerAlerts::~SystemTimerAlerts()
{
    m_ringing.cancel();
    delete m_panel.data();
}

TimerAlarmCard* SystemTimerAlerts::card() const
{
    return m_panel ? m_panel->findChild<TimerAlarmCard*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void SystemTimerAlerts::raise(const TimerAlarm& alarm, std::function<void()> onStop, std::function<void()> onRepeat)
{
    support::assertMainThread();
    m_isRaised = true;
    if (m_environment.presentsCard)
        showCard(alarm, std::move(onStop), std::move(onRepeat));
    auto announce = [alerts = QPointer<SystemTimerAlerts>(this), title = alarm.title, detail = alarm.detail,
                     rings = alarm.rings](double) {
        if (alerts)
            alerts->announceAlarm(title, detail, rings);
    };
    if (m_environment.notchQueue)
        m_environment.notchQueue->waitForNotch(notchKey, std::move(announce));
    else
        announce(0);
}

void SystemTimerAlerts::stop()
{
    support::assertMainThread();
    m_isRaised = false;
    m_isRinging = false;
    // An announcement still waiting for the notch finds the alarm down when it runs, and says
    // nothing; a later raise replaces it under the same key.
    m_ringing.cancel();
    m_ringing = {};
    stopSound();
    if (m_panel) {
        m_panel->hide();
        if (TimerAlarmCard* shown = card()) {
            // Stop may come from the card's own button: it goes on the next turn of the loop.
            shown->setParent(nullptr);
            shown->deleteLater();
        }
    }
}

void SystemTimerAlerts::stopSound()
{
    if (m_environment.stopSound)
        m_environment.stopSound();
}

void SystemTimerAlerts::playSound()
{
    if (m_environment.playSound)
        m_environment.playSound();
}

void SystemTimerAlerts::makePanel()
{
    if (m_panel)
        return;
    // Floats above everything on every workspace and takes clicks, but never the focus, and
    // stays when the user clicks elsewhere or switches applications: only stop() removes it.
    auto* panel = new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                                           | Qt::X11BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus
                                           | Qt::NoDropShadowWindowHint);
    panel->setObjectName(QStringLiteral("timerAlarm"));
    panel->setAttribute(Qt::WA_TranslucentBackground);
    panel->setAttribute(Qt::WA_ShowWithoutActivating);
    panel->setAttribute(Qt::WA_X11DoNotAcceptFocus);
    panel->setFocusPolicy(Qt::NoFocus);
    // Kept for the whole run, and an alarm shows until it is stopped: cut again when a compositing
    // manager comes or goes while it shows.
    platform::followCompositingWithCut(*panel);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_panel = panel;
}

void SystemTimerAlerts::showCard(const TimerAlarm& alarm, std::function<void()> onStop, std::function<void()> onRepeat)
{
    makePanel();
    if (TimerAlarmCard* previous = card()) {
        previous->setParent(nullptr);
        previous->deleteLater();
    }
    auto* shown = new TimerAlarmCard(alarm, std::move(onStop), std::move(onRepeat), m_panel);
    m_panel->layout()->addWidget(shown);
    m_panel->layout()->activate();
    // Names the floating window for assistive technology and window lists.
    m_panel->setWindowTitle(alarm.title);
    const QSize size = shown->sizeHint().expandedTo(shown->minimumSizeHint());
    if (const std::optional<QRect> area = m_environment.mainScreenArea()) {
        // Centred, 12 below the top of the area the desktop's panels leave free.
        const int x = area->left() + (area->width() - size.width()) / 2;
        m_panel->setGeometry(QRect(QPoint(x, area->top() + belowTopPanel), size));
    }
    // Without a compositor the panel is opaque: cut to the card, never a black rectangle.
    platform::cutToDrawingWithoutCompositor(*m_panel);
    m_panel->show();
    m_panel->raise();
}

void SystemTimerAlerts::announceAlarm(const QString& title, const QString& detail, bool rings)
{
    if (!m_isRaised)
        return; // stopped while the announcement waited
    const QString text = title + QStringLiteral(". ") + detail + QStringLiteral(". ") + stopHint();
    if (m_environment.announcer)
        m_environment.announcer->announce(text, platform::AnnouncementPriority::high);
    else
        platform::announceForAccessibility(text, platform::AnnouncementPriority::high);
    if (rings)
        ring();
}

void SystemTimerAlerts::ring()
{
    if (!m_isRaised || m_isRinging)
        return;
    m_isRinging = true;
    if (!isNotchHeld())
        playSound();
    scheduleRing();
}

void SystemTimerAlerts::scheduleRing()
{
    m_ringing = m_environment.scheduler->schedule(ringInterval, [alerts = QPointer<SystemTimerAlerts>(this)] {
        if (!alerts || !alerts->m_isRinging)
            return;
        // Skipped, not postponed, while another feature holds the notch.
        if (!alerts->isNotchHeld())
            alerts->playSound();
        alerts->scheduleRing();
    });
}

} // namespace vl::timers
