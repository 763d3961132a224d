#include "shortcuts/window_control_click_monitor.h"

#include "platform/accessibility/accessibility_names.h"
#include "support/scheduler.h"
#include "support/serial_queue.h"
#include "support/text_folding.h"

#include <QCoreApplication>
#include <QLineF>
#include <QMetaObject>

#include <deque>

namespace vl::shortcuts {

namespace {

using platform::AccessibilityElement;
namespace axAttribute = platform::axAttribute;
namespace axRole = platform::axRole;

const QString modalAttribute = QStringLiteral("AXModal");
const QString minimizedAttribute = QStringLiteral("AXMinimized");
const QString fullScreenAttribute = QStringLiteral("AXFullScreen");

} // namespace

// ---- execution ------------------------------------------------------------------------------

StandardWindowControlMonitor::Execution
StandardWindowControlMonitor::Execution::onQueue(std::shared_ptr<support::SerialQueue> queue,
                                                 support::Scheduler& mainScheduler)
{
    auto toMainThread = [](std::function<void()> job) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(job), Qt::QueuedConnection);
    };
    Execution execution;
    execution.runOnMainThread = toMainThread;
    // The queue is held weakly: its owners (the accessibility clients) decide when it goes, and a
    // job must never be what keeps it alive, or the queue would end on its own worker thread.
    execution.runOnQueueAfter = [weakQueue = std::weak_ptr<support::SerialQueue>(queue), scheduler = &mainScheduler,
                                 toMainThread](std::chrono::milliseconds delay, std::function<void()> job) {
        // Without a delay the job goes to the queue at once: nothing waits on the main thread's
        // scheduler, which may be gone by the time a hop through the event loop would reach it.
        if (delay.count() <= 0) {
            if (const auto queue = weakQueue.lock())
                (void)queue->async(std::move(job));
            return;
        }
        // The scheduler belongs to the main thread; the job goes back to the queue when it fires.
        toMainThread([weakQueue, scheduler, delay, job = std::move(job)] {
            scheduler->schedule(delay, [weakQueue, job] {
                if (const auto queue = weakQueue.lock())
                    (void)queue->async(job);
            });
        });
    };
    return execution;
}

StandardWindowControlMonitor::Execution StandardWindowControlMonitor::Execution::onScheduler(support::Scheduler& scheduler)
{
    Execution execution;
    execution.runOnQueueAfter = [&scheduler](std::chrono::milliseconds delay, std::function<void()> job) {
        scheduler.schedule(delay, std::move(job));
    };
    execution.runOnMainThread = [&scheduler](std::function<void()> job) {
        scheduler.schedule(std::chrono::milliseconds(0), std::move(job));
    };
    return execution;
}

// ---- construction ---------------------------------------------------------------------------

std::shared_ptr<StandardWindowControlMonitor>
StandardWindowControlMonitor::create(foundation::AccessibilityClient accessibility,
                                     RunningApplicationLookup runningApplication, Execution execution,
                                     std::optional<QString> ownBundleIdentifier)
{
    return std::shared_ptr<StandardWindowControlMonitor>(new StandardWindowControlMonitor(
        std::move(accessibility), std::move(runningApplication), std::move(execution), std::move(ownBundleIdentifier)));
}

StandardWindowControlMonitor::StandardWindowControlMonitor(foundation::AccessibilityClient accessibility,
                                                           RunningApplicationLookup runningApplication,
                                                           Execution execution,
                                                           std::optional<QString> ownBundleIdentifier)
    : m_accessibility(std::move(accessibility))
    , m_runningApplication(std::move(runningApplication))
    , m_execution(std::move(execution))
    , m_ownBundleIdentifier(std::move(ownBundleIdentifier))
{
}

// ---- samples --------------------------------------------------------------------------------

void StandardWindowControlMonitor::handleSample(const PointerSample& sample,
                                                const std::optional<AccessibilityElement>& element)
{
    switch (sample.phase) {
    case PointerSample::Phase::down:
        begin(sample, element);
        break;
    case PointerSample::Phase::up:
        finish(sample);
        break;
    case PointerSample::Phase::dragged:
        m_gesture.noteDrag(sample.location, sample.carriesModifiers());
        break;
    case PointerSample::Phase::cancelled:
        m_gesture.reset();
        break;
    }
}

void StandardWindowControlMonitor::begin(const PointerSample& sample, const std::optional<AccessibilityElement>& element)
{
    m_gesture.reset();
    if (sample.carriesModifiers() || !element || element->isNull())
        return;
    const auto kind = classify(*element);
    if (!kind)
        return;
    const auto window = windowOf(*element);
    if (!window)
        return;
    const auto position = m_accessibility.pointValue(axAttribute::position, *element);
    const auto size = m_accessibility.sizeValue(axAttribute::size, *element);
    if (!position || !size)
        return;
    // Sheets, dialogs, panels and windows that cannot be read are left alone.
    if (stringAttribute(axAttribute::subrole, *window) != platform::axSubrole::standardWindow
        || booleanAttribute(modalAttribute, *window) != false)
        return;
    const auto pid = m_accessibility.processId(*element);
    if (!pid || !m_runningApplication)
        return;
    const auto running = m_runningApplication(*pid);
    if (!running || !running->isActive)
        return;
    if (m_ownBundleIdentifier && running->bundleIdentifier == m_ownBundleIdentifier)
        return;
    const AccessibilityElement application = m_accessibility.applicationElement(*pid);
    const WindowControlState state = readState(*window, application);
    if (!state.present)
        return;
    const auto shortcut = menuShortcut(*kind, application, state, true);
    if (!shortcut)
        return;

    auto session = std::make_shared<Session>();
    session->pointerDown = sample.location;
    session->maximumTravel = 0;
    session->kind = *kind;
    session->applicationName = running->name.value_or(QStringLiteral("Current app"));
    session->applicationProfile = windowControlApplicationProfile(running->bundleIdentifier);
    session->processIdentifier = *pid;
    session->application = application;
    session->window = *window;
    session->buttonFrame = QRectF(*position, *size);
    session->preState = state;
    session->shortcut = *shortcut;
    session->downTimestamp = sample.timestamp;
    session->modifiersPresent = false;
    m_gesture.begin(std::move(session));
}

void StandardWindowControlMonitor::finish(const PointerSample& sample)
{
    const std::shared_ptr<Session> session = m_gesture.session();
    auto passes = [&] {
        if (!session || session->modifiersPresent || sample.carriesModifiers())
            return false;
        const auto running = m_runningApplication ? m_runningApplication(session->processIdentifier) : std::nullopt;
        if (!running || !running->isActive)
            return false;
        if (sample.timestamp - session->downTimestamp > maximumClickSeconds)
            return false;
        if (session->maximumTravel > maximumClickTravel)
            return false;
        const QRectF slop = session->buttonFrame.adjusted(-buttonSlop, -buttonSlop, buttonSlop, buttonSlop);
        if (!slop.contains(sample.location))
            return false;
        const auto shortcut = menuShortcut(session->kind, session->application, session->preState, true);
        return shortcut && *shortcut == session->shortcut;
    };
    if (!passes()) {
        m_gesture.reset();
        return;
    }
    std::weak_ptr<StandardWindowControlMonitor> weakSelf = weak_from_this();
    std::weak_ptr<Session> weakSession = session;
    m_execution.runOnQueueAfter(firstConfirmationDelay, [weakSelf, weakSession] {
        if (auto self = weakSelf.lock())
            self->confirm(weakSession, false);
    });
}

// ---- confirmation ---------------------------------------------------------------------------

void StandardWindowControlMonitor::confirm(const std::weak_ptr<Session>& weakSession, bool isSecond)
{
    const std::shared_ptr<Session> session = weakSession.lock();
    if (!session || !m_gesture.holds(session.get()))
        return;
    const auto event = evaluate(*session);
    if (event || isSecond) {
        m_gesture.reset();
        if (event)
            deliver(*event);
        return;
    }
    std::weak_ptr<StandardWindowControlMonitor> weakSelf = weak_from_this();
    m_execution.runOnQueueAfter(secondConfirmationDelay, [weakSelf, weakSession] {
        if (auto self = weakSelf.lock())
            self->confirm(weakSession, true);
    });
}

std::optional<CoachingEvent> StandardWindowControlMonitor::evaluate(const Session& session) const
{
    // A slow moment of the application must not hide the window's new state.
    m_accessibility.forget(session.processIdentifier);
    const WindowControlState postState = readState(session.window, session.application);
    const auto shortcut = menuShortcut(session.kind, session.application, postState, false);
    if (!shortcut || *shortcut != session.shortcut)
        return std::nullopt;

    bool frameChanged = false;
    if (session.preState.frame && postState.frame) {
        frameChanged = std::abs(session.preState.frame->width() - postState.frame->width()) > frameChangeThreshold
            || std::abs(session.preState.frame->height() - postState.frame->height()) > frameChangeThreshold;
    }
    const auto canonical = core::KeyboardShortcutRegistry::canonicalShortcut(session.shortcut.evidence);

    WindowControlTrace trace;
    trace.kind = session.kind;
    trace.applicationProfile = session.applicationProfile;
    trace.shortcut = canonical ? canonical->displayText() : QString();
    trace.shortcutEvidence = session.shortcut.evidence;
    trace.prePresent = session.preState.present;
    trace.postPresent = postState.present;
    trace.preMinimized = session.preState.minimized;
    trace.postMinimized = postState.minimized;
    trace.preFullScreen = session.preState.fullScreen;
    trace.postFullScreen = postState.fullScreen;
    trace.frameChanged = frameChanged;
    return m_detector.detect(trace, session.applicationName);
}

void StandardWindowControlMonitor::deliver(const CoachingEvent& event)
{
    std::weak_ptr<StandardWindowControlMonitor> weakSelf = weak_from_this();
    m_execution.runOnMainThread([weakSelf, event] {
        if (auto self = weakSelf.lock(); self && self->m_onEvent)
            self->m_onEvent(event);
    });
}

// ---- reading the tree -----------------------------------------------------------------------

std::optional<StandardWindowControlKind> StandardWindowControlMonitor::classify(const AccessibilityElement& element) const
{
    if (stringAttribute(axAttribute::role, element) != axRole::button
        || !m_accessibility.actionNames(element).contains(platform::axAction::press))
        return std::nullopt;
    const auto subrole = stringAttribute(axAttribute::subrole, element);
    if (subrole == QStringLiteral("AXCloseButton"))
        return StandardWindowControlKind::close;
    if (subrole == QStringLiteral("AXMinimizeButton"))
        return StandardWindowControlKind::minimize;
    if (subrole == QStringLiteral("AXFullScreenButton") || subrole == QStringLiteral("AXZoomButton"))
        return StandardWindowControlKind::fullScreen;
    return std::nullopt;
}

std::optional<AccessibilityElement> StandardWindowControlMonitor::windowOf(const AccessibilityElement& element) const
{
    if (const auto value = m_accessibility.attributeValue(axAttribute::window, element)) {
        if (const auto window = value->element(); window && !window->isNull())
            return window;
    }
    AccessibilityElement current = element;
    for (int visited = 0; visited < maximumWindowSearch; ++visited) {
        if (stringAttribute(axAttribute::role, current) == axRole::window)
            return current;
        const auto parent = m_accessibility.attributeValue(axAttribute::parent, current);
        const auto parentElement = parent ? parent->element() : std::nullopt;
        if (!parentElement || parentElement->isNull())
            return std::nullopt;
        current = *parentElement;
    }
    return std::nullopt;
}

WindowControlState StandardWindowControlMonitor::readState(const AccessibilityElement& window,
                                                           const AccessibilityElement& application) const
{
    WindowControlState state;
    if (const auto windows = m_accessibility.attributeValue(axAttribute::windows, application)) {
        const auto list = windows->elements().value_or(platform::AccessibilityElementList{});
        state.present = std::find(list.begin(), list.end(), window) != list.end();
    }
    state.minimized = booleanAttribute(minimizedAttribute, window);
    state.fullScreen = booleanAttribute(fullScreenAttribute, window);
    const auto position = m_accessibility.pointValue(axAttribute::position, window);
    const auto size = m_accessibility.sizeValue(axAttribute::size, window);
    if (position && size)
        state.frame = QRectF(*position, *size);
    return state;
}

std::optional<LiveShortcutObservation>
StandardWindowControlMonitor::menuShortcut(StandardWindowControlKind kind, const AccessibilityElement& application,
                                           const WindowControlState& state, bool enabledOnly) const
{
    const auto menuBarValue = m_accessibility.attributeValue(axAttribute::menuBar, application);
    const auto menuBar = menuBarValue ? menuBarValue->element() : std::nullopt;
    if (!menuBar || menuBar->isNull())
        return std::nullopt;

    std::optional<LiveShortcutObservation> found;
    int foundCount = 0;
    std::deque<AccessibilityElement> queue{*menuBar};
    for (int visited = 0; !queue.empty() && visited < maximumMenuElements; ++visited) {
        const AccessibilityElement element = queue.front();
        queue.pop_front();
        if (const auto children = m_accessibility.attributeValue(axAttribute::children, element)) {
            for (const AccessibilityElement& child : children->elements().value_or(platform::AccessibilityElementList{}))
                queue.push_back(child);
        }
        if (stringAttribute(axAttribute::role, element) != axRole::menuItem)
            continue;
        if (enabledOnly && booleanAttribute(axAttribute::enabled, element) == false)
            continue;
        const auto title = stringAttribute(axAttribute::title, element);
        if (!title || !titleMatches(kind, *title, state))
            continue;
        const auto observation = LiveShortcutObservation::from(m_accessibility.menuItemShortcut(element));
        if (!observation)
            continue;
        // Two candidates make the menu ambiguous: no guess.
        if (++foundCount > 1)
            return std::nullopt;
        found = observation;
    }
    return found;
}

bool StandardWindowControlMonitor::titleMatches(StandardWindowControlKind kind, const QString& title,
                                                const WindowControlState& state)
{
    const QString folded = support::foldCaseAndDiacritics(title).trimmed().toLower();
    switch (kind) {
    case StandardWindowControlKind::close:
        return folded == QLatin1String("close window") || folded == QLatin1String("close");
    case StandardWindowControlKind::minimize:
        return folded == QLatin1String("minimize") || folded == QLatin1String("miniaturize");
    case StandardWindowControlKind::fullScreen:
        return folded
            == (state.fullScreen == true ? QLatin1String("exit full screen") : QLatin1String("enter full screen"));
    }
    return false;
}

std::optional<QString> StandardWindowControlMonitor::stringAttribute(const QString& attribute,
                                                                     const AccessibilityElement& element) const
{
    const auto value = m_accessibility.attributeValue(attribute, element);
    return value ? value->string() : std::nullopt;
}

std::optional<bool> StandardWindowControlMonitor::booleanAttribute(const QString& attribute,
                                                                   const AccessibilityElement& element) const
{
    const auto value = m_accessibility.attributeValue(attribute, element);
    return value ? value->boolean() : std::nullopt;
}

} // namespace vl::shortcuts
