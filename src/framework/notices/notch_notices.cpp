#include "framework/notices/notch_notices.h"

#include "core/keyboard_shortcut_registry.h"
#include "core/shortcut_display.h"
#include "platform/overlay/desktop_compositing.h"
#include "platform/ui/accessibility_announcer.h"
#include "support/main_thread.h"
#include "support/qt_scheduler.h"

#include <QScreen>

#include <cmath>

namespace vl::app {

namespace {

constexpr int fadeSteps = 10;

std::chrono::milliseconds millisecondsOf(double seconds)
{
    return std::chrono::milliseconds(std::llround(std::max(0.0, seconds) * 1000.0));
}

} // namespace

NotchNotices& NotchNotices::shared()
{
    support::assertMainThread();
    // Made once and kept for the process: the panel must outlive every caller.
    static auto* scheduler = new support::QtScheduler();
    static auto* clock = new support::SystemClock();
    static auto* instance = new NotchNotices(Environment{scheduler, clock});
    return *instance;
}

NotchNotices::NotchNotices(Environment environment, QObject* parent)
    : QObject(parent), m_environment(std::move(environment))
{
}

NotchNotices::~NotchNotices()
{
    m_hideWork.cancel();
    m_fadeStep.cancel();
    delete m_panel.data();
}

double NotchNotices::wingWidth(double messageWidth, qsizetype keyCount)
{
    return std::max(std::ceil(messageWidth), NotchNoticeView::rightContentWidth(keyCount)) + 32;
}

bool NotchNotices::reducesMotion() const
{
    // A panel cut to its drawing shows the drawing's last state only: no spring, no bounce.
    return (m_environment.reduceMotion && m_environment.reduceMotion()) || !platform::desktopComposites();
}

QDateTime NotchNotices::now() const
{
    return m_environment.clock ? m_environment.clock->now() : QDateTime::currentDateTimeUtc();
}

QStringList NotchNotices::waitingSources() const
{
    QStringList sources;
    for (const Waiting& entry : m_waitingForNotch)
        sources.append(entry.source);
    return sources;
}

QWidget* NotchNotices::shownView() const
{
    if (!m_panel || !m_panel->isVisible())
        return nullptr;
    const auto views = m_panel->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    return views.isEmpty() ? nullptr : views.last();
}

void NotchNotices::makePanelIfNeeded()
{
    if (m_panel)
        return;
    // A panel that never activates, takes no focus, lets every click through and floats above
    // everything, on every workspace.
    auto* panel = new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                                           | Qt::X11BypassWindowManagerHint | Qt::WindowTransparentForInput
                                           | Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint);
    panel->setObjectName(QStringLiteral("paletteHUD"));
    panel->setAttribute(Qt::WA_TranslucentBackground);
    panel->setAttribute(Qt::WA_ShowWithoutActivating);
    panel->setAttribute(Qt::WA_TransparentForMouseEvents);
    panel->setAttribute(Qt::WA_X11DoNotAcceptFocus);
    panel->setFocusPolicy(Qt::NoFocus);
    // Kept for the whole run: cut again when a compositing manager comes or goes while it shows.
    platform::followCompositingWithCut(*panel);
    m_panel = panel;
}

std::optional<qint64> NotchNotices::notify(const QString& message, const QString& systemImage, const QColor& tint,
                                           const std::optional<QString>& shortcut, std::optional<double> durationSeconds)
{
    support::assertMainThread();
    if (isNotchClaimed())
        return std::nullopt;
    const std::optional<NotchScreen> screen = m_environment.mainScreen ? m_environment.mainScreen() : std::nullopt;
    if (!screen)
        return std::nullopt;
    makePanelIfNeeded();
    const NotchGeometry geometry = NotchGeometry::of(*screen);
    // Keycaps in their Linux names; text that is no shortcut gives none and the symbol shows.
    const auto parsed = shortcut ? core::KeyboardShortcutRegistry::parsedShortcut(*shortcut) : std::nullopt;
    const QStringList keys = parsed ? core::ShortcutDisplay::keys(*parsed, core::ShortcutScope::global) : QStringList();
    NotchNoticeView::Content content;
    content.message = message;
    content.systemImage = systemImage;
    content.tint = tint;
    content.keys = keys;
    content.notchWidth = geometry.notchWidth;
    content.wingWidth = wingWidth(NotchNoticeView::messageWidth(message), keys.size());
    content.height = geometry.height;
    content.reduceMotion = reducesMotion();
    auto* view = new NotchNoticeView(std::move(content), m_environment.scheduler);
    showNotice(view, *screen, message, durationSeconds.value_or(defaultDuration(tint)));
    return m_shownNotice;
}

void NotchNotices::showNotice(QWidget* view, const NotchScreen& screen, const QString& announcement,
                              double durationSeconds)
{
    show(view, screen, announcement, durationSeconds);
}

void NotchNotices::showCoach(QWidget* view, const NotchScreen& screen, const QString& announcement,
                             double durationSeconds)
{
    show(view, screen, announcement, durationSeconds);
}

void NotchNotices::show(QWidget* view, const NotchScreen& screen, const QString& announcement, double durationSeconds)
{
    support::assertMainThread();
    makePanelIfNeeded();
    m_isShowingCoach = false;
    ++m_noticesShown;
    m_shownNotice = m_noticesShown;

    // The new view replaces whatever the panel showed; a fade in progress stops here.
    m_fadeStep.cancel();
    clearPanel();
    view->setParent(m_panel);
    const QSize size = view->sizeHint().expandedTo(QSize(1, 1));
    view->setGeometry(QRect(QPoint(0, 0), size));
    if (screen.screen)
        m_panel->setScreen(screen.screen);
    const double x = screen.frame.x() + screen.frame.width() / 2.0 - size.width() / 2.0;
    m_panel->setGeometry(QRect(QPoint(int(std::lround(x)), screen.frame.top()), size));
    m_panel->setWindowOpacity(1.0);
    view->show();
    m_panel->show();
    // Without a compositor the panel is opaque: cut to the notice's drawing (as it stands once
    // shown), never a black rectangle.
    platform::cutToDrawingWithoutCompositor(*m_panel);
    m_panel->raise();
    m_panel->update();

    platform::AccessibilityAnnouncer& announcer =
        m_environment.announcer ? *m_environment.announcer : platform::AccessibilityAnnouncer::shared();
    announcer.announce(announcement, platform::AnnouncementPriority::high);

    m_hideWork.cancel();
    m_hideWork = {};
    if (!std::isfinite(durationSeconds) || !m_environment.scheduler)
        return;
    QPointer<NotchNotices> self(this);
    QPointer<QWidget> panel(m_panel);
    m_hideWork = m_environment.scheduler->schedule(millisecondsOf(durationSeconds), [self, panel] {
        if (self && panel)
            self->fadeStep(0);
    });
}

// Step 0 starts the fade at full opacity; each later step comes a tenth of the fade later, so
// the last one (opacity 0) lands exactly the fade's duration after the notice's time ran out.
void NotchNotices::fadeStep(int step)
{
    if (!m_panel)
        return;
    m_panel->setWindowOpacity(1.0 - double(step) / fadeSteps);
    if (step >= fadeSteps) {
        finishFade();
        return;
    }
    QPointer<NotchNotices> self(this);
    QPointer<QWidget> panel(m_panel);
    m_fadeStep = m_environment.scheduler->schedule(fadeDuration / fadeSteps, [self, panel, step] {
        if (self && panel)
            self->fadeStep(step + 1);
    });
}

void NotchNotices::finishFade()
{
    // Only when nothing was shown in the meantime: a new notice puts the opacity back to 1.
    if (!m_panel || m_panel->windowOpacity() != 0.0)
        return;
    m_isShowingCoach = false;
    m_shownNotice.reset();
    m_panel->hide();
    clearPanel();
}

void NotchNotices::clearPanel()
{
    if (!m_panel)
        return;
    const auto views = m_panel->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* old : views)
        delete old;
}

void NotchNotices::dismiss()
{
    support::assertMainThread();
    m_hideWork.cancel();
    m_hideWork = {};
    m_fadeStep.cancel();
    m_isShowingCoach = false;
    m_shownNotice.reset();
    if (m_panel) {
        m_panel->hide();
        clearPanel();
    }
}

void NotchNotices::showCoachTip(const NotchCoachPresentation& presentation, double durationSeconds)
{
    support::assertMainThread();
    if (isNotchClaimed())
        return;
    const std::optional<NotchScreen> screen = m_environment.mainScreen ? m_environment.mainScreen() : std::nullopt;
    if (!screen)
        return;
    const QIcon icon =
        m_environment.applicationIcon ? m_environment.applicationIcon(presentation.application) : QIcon();
    const NotchGeometry geometry = NotchGeometry::of(*screen);
    QWidget* view = makeCoachView ? makeCoachView(presentation, icon, geometry.notchWidth, geometry.height) : nullptr;
    if (!view) {
        // Until the coach installs its own view: the action with its keys, as a notice.
        NotchNoticeView::Content content;
        content.message = presentation.action;
        content.systemImage = QStringLiteral("keyboard");
        content.tint = Qt::white;
        // Another application's menu shortcut: its Command is the Ctrl that application shows.
        const auto parsed = core::KeyboardShortcutRegistry::parsedShortcut(presentation.keys.join(QString()));
        content.keys = parsed ? core::ShortcutDisplay::keys(*parsed, core::ShortcutScope::inWindow) : presentation.keys;
        content.notchWidth = geometry.notchWidth;
        content.wingWidth = wingWidth(NotchNoticeView::messageWidth(presentation.action), content.keys.size());
        content.height = geometry.height;
        content.reduceMotion = reducesMotion();
        view = new NotchNoticeView(std::move(content), m_environment.scheduler);
    }
    showCoach(view, *screen, presentation.announcement, durationSeconds);
    m_isShowingCoach = true;
}

void NotchNotices::claimNotch(QObject* owner)
{
    support::assertMainThread();
    QObject::disconnect(m_ownerWatch);
    m_notchOwner = owner;
    if (owner) {
        // An owner that goes away without releasing releases on its way out, so what waits for
        // the notch is shown instead of staying filed for good.
        m_ownerWatch = connect(owner, &QObject::destroyed, this, [this, owner] { ownerDestroyed(owner); });
    }
    dismiss();
    if (onClaim)
        onClaim();
}

void NotchNotices::releaseNotch(QObject* owner)
{
    support::assertMainThread();
    if (!isNotchClaimed() || m_notchOwner.data() != owner)
        return;
    QObject::disconnect(m_ownerWatch);
    m_notchOwner = nullptr;
    runWaiting();
}

void NotchNotices::ownerDestroyed(QObject*)
{
    // The watch is disconnected whenever the owner changes, so this is the current owner.
    QObject::disconnect(m_ownerWatch);
    m_notchOwner = nullptr;
    runWaiting();
}

void NotchNotices::runWaiting()
{
    std::vector<Waiting> waiting;
    waiting.swap(m_waitingForNotch);
    const QDateTime releasedAt = now();
    for (Waiting& entry : waiting)
        entry.run(double(entry.since.msecsTo(releasedAt)) / 1000.0);
}

void NotchNotices::waitForNotch(const QString& source, Run run)
{
    support::assertMainThread();
    std::erase_if(m_waitingForNotch, [&](const Waiting& entry) { return entry.source == source; });
    if (isNotchClaimed()) {
        m_waitingForNotch.push_back({source, now(), std::move(run)});
        return;
    }
    run(0);
}

} // namespace vl::app
