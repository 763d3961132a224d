#include "capabilities/keystrokes/ui/key_display_overlay_controller.h"

#include "platform/overlay/desktop_compositing.h"
#include "platform/overlay/overlay_window_system.h"
#include "support/precondition.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace vl::keystrokes {

KeyDisplayOverlayController::KeyDisplayOverlayController(Environment environment, QObject* parent)
    : QObject(parent)
    , m_environment(std::move(environment))
{
    VL_PRECONDITION(m_environment.windows && m_environment.scheduler && m_environment.screens,
                    "key display overlay: the controller needs a window system, a scheduler and screens");
    connect(&platform::DesktopCompositing::shared(), &platform::DesktopCompositing::changed, this,
            [this] { compositingChanged(); });
}

KeyDisplayOverlayController::~KeyDisplayOverlayController()
{
    m_pendingTakeDown.cancel();
    for (const auto& connection : m_screenConnections)
        disconnect(connection);
}

bool KeyDisplayOverlayController::reducesMotion() const
{
    return m_environment.reduceMotion ? m_environment.reduceMotion() : m_environment.windows->reducesMotion();
}

std::set<quint32> KeyDisplayOverlayController::targetDisplays(const OverlayContent& content,
                                                              const std::vector<OverlayScreen>& screens)
{
    std::set<quint32> all;
    for (const OverlayScreen& screen : screens)
        all.insert(screen.display);
    const auto within = [&](const std::set<quint32>& wanted) {
        std::set<quint32> result;
        std::set_intersection(wanted.begin(), wanted.end(), all.begin(), all.end(),
                              std::inserter(result, result.end()));
        return result;
    };
    if (content.keepsWindowsOnScreen)
        return content.displays ? within(*content.displays) : all;
    std::set<quint32> targets;
    if (!content.lines.empty()) {
        if (content.displays)
            targets = *content.displays;
        else if (content.pointerDisplay)
            targets.insert(*content.pointerDisplay);
    }
    for (const OverlayClick& click : content.clicks) {
        for (const OverlayScreen& screen : screens) {
            if (!screen.frame.contains(click.location))
                continue;
            if (!content.displays || content.displays->contains(screen.display))
                targets.insert(screen.display);
            break;
        }
    }
    return within(targets);
}

QList<QWidget*> KeyDisplayOverlayController::overlayWindows() const
{
    QList<QWidget*> windows;
    for (const quint32 display : m_onScreen) {
        const auto panel = m_panels.find(display);
        if (panel != m_panels.end())
            windows.append(panel->second.window.get());
    }
    return windows;
}

void KeyDisplayOverlayController::observeScreens()
{
    if (m_observing)
        return;
    m_observing = true;
    if (!m_environment.observesScreens)
        return;
    const auto changed = [this] { screenParametersChanged(); };
    const auto watch = [this, changed](QScreen* screen) {
        m_screenConnections.push_back(connect(screen, &QScreen::geometryChanged, this, changed));
        m_screenConnections.push_back(connect(screen, &QScreen::availableGeometryChanged, this, changed));
    };
    for (QScreen* screen : QGuiApplication::screens())
        watch(screen);
    auto* application = qGuiApp;
    m_screenConnections.push_back(connect(application, &QGuiApplication::screenAdded, this, [watch, changed](QScreen* s) {
        watch(s);
        changed();
    }));
    m_screenConnections.push_back(connect(application, &QGuiApplication::screenRemoved, this, changed));
    m_screenConnections.push_back(connect(application, &QGuiApplication::primaryScreenChanged, this, changed));
}

void KeyDisplayOverlayController::show(const OverlayContent& content, bool animated)
{
    observeScreens();
    // Before any panel is made, content that places none has nothing to animate: the desktop's
    // motion setting (and the overlay's display connection it is read over) waits for a drawing.
    const bool placesNothing = m_panels.empty() && content.lines.empty() && content.clicks.empty()
                               && !content.keepsWindowsOnScreen;
    if (animated && !placesNothing && !reducesMotion()) {
        m_state.setContent(content, true);
        syncPanels(true);
        return;
    }
    m_state.setContent(content, false);
    if (!animated) {
        for (auto& [display, panel] : m_panels) {
            (void)display;
            panel.window->setContentView(makeView(panel.screen, *panel.window));
        }
    }
    syncPanels(false);
    for (QWidget* window : overlayWindows())
        window->repaint();
}

KeyDisplayOverlayView* KeyDisplayOverlayController::makeView(const OverlayScreen& screen,
                                                             const KeyDisplayOverlayWindow& window)
{
    KeyDisplayOverlayView::Environment environment;
    environment.scheduler = m_environment.scheduler;
    environment.clock = m_environment.clock;
    environment.reduceMotion = [this] { return reducesMotion(); };
    const bool translucent = platform::isTranslucentOverlay(window);
    environment.translucent = [translucent] { return translucent; };
    return new KeyDisplayOverlayView(m_state, screen, std::move(environment));
}

KeyDisplayOverlayWindow* KeyDisplayOverlayController::placePanel(const OverlayScreen& screen)
{
    const auto found = m_panels.find(screen.display);
    if (found != m_panels.end()) {
        Panel& panel = found->second;
        if (panel.screen.frame == screen.frame && panel.screen.visibleFrame == screen.visibleFrame)
            return panel.window.get();
        panel.window->setFrame(screen.frame);
        panel.window->setContentView(makeView(screen, *panel.window));
        panel.screen = screen;
        return panel.window.get();
    }
    auto window = std::make_unique<KeyDisplayOverlayWindow>(screen.frame, *m_environment.windows);
    window->setContentView(makeView(screen, *window));
    KeyDisplayOverlayWindow* made = window.get();
    m_panels.emplace(screen.display, Panel{screen, std::move(window)});
    return made;
}

void KeyDisplayOverlayController::closePanel(Panel& panel)
{
    panel.window->hide();
    panel.window->removeContentView();
    panel.window->close();
}

void KeyDisplayOverlayController::syncPanels(bool animated)
{
    const std::optional<OverlayContent>& content = m_state.content();
    if (!content)
        return;
    const QList<QWidget*> before = overlayWindows();
    const std::vector<OverlayScreen> screens = m_environment.screens();
    for (auto it = m_panels.begin(); it != m_panels.end();) {
        const bool present = std::any_of(screens.begin(), screens.end(),
                                         [&](const OverlayScreen& screen) { return screen.display == it->first; });
        if (present) {
            ++it;
            continue;
        }
        closePanel(it->second);
        it = m_panels.erase(it);
    }
    const std::set<quint32> targets = targetDisplays(*content, screens);
    std::vector<quint32> shown;
    for (const OverlayScreen& screen : screens) {
        const bool wasShown = std::find(m_onScreen.begin(), m_onScreen.end(), screen.display) != m_onScreen.end();
        const bool targeted = targets.contains(screen.display);
        if (wasShown) {
            if (targeted || animated) {
                placePanel(screen);
                shown.push_back(screen.display);
            } else if (const auto panel = m_panels.find(screen.display); panel != m_panels.end()) {
                panel->second.window->hide();
            }
        } else if (targeted) {
            KeyDisplayOverlayWindow* window = placePanel(screen);
            m_environment.windows->orderFront(*window);
            shown.push_back(screen.display);
        }
    }
    m_onScreen = shown;
    m_pendingTakeDown.cancel();
    const bool untargetedShown = std::any_of(m_onScreen.begin(), m_onScreen.end(),
                                             [&](quint32 display) { return !targets.contains(display); });
    if (untargetedShown) {
        m_pendingTakeDown = m_environment.scheduler->schedule(takeDownDelay, [weak = QPointer(this)] {
            if (weak)
                weak->takeDown();
        });
    }
    if (overlayWindows() != before && onWindowsChange)
        onWindowsChange();
}

void KeyDisplayOverlayController::takeDown()
{
    syncPanels(false);
}

void KeyDisplayOverlayController::screenParametersChanged()
{
    if (m_state.content())
        syncPanels(false);
}

void KeyDisplayOverlayController::compositingChanged()
{
    // A panel keeps the visual it was made with: a translucent one shows black without a manager,
    // over its whole screen, and an opaque one stays opaque (cut to its drawing) under one.
    const bool translucent = m_environment.windows->hasCompositor();
    std::vector<quint32> unfit;
    for (const auto& [display, panel] : m_panels)
        if (platform::isTranslucentOverlay(*panel.window) != translucent)
            unfit.push_back(display);
    bool remadeShown = false;
    for (const quint32 display : unfit) {
        auto found = m_panels.find(display);
        Panel old{found->second.screen, std::move(found->second.window)};
        m_panels.erase(found);
        // The new panel is in front before the old one goes, so that the keys never leave.
        if (std::find(m_onScreen.begin(), m_onScreen.end(), display) != m_onScreen.end()) {
            KeyDisplayOverlayWindow* window = placePanel(old.screen);
            m_environment.windows->orderFront(*window);
            window->repaint();
            remadeShown = true;
        }
        closePanel(old);
    }
    if (remadeShown && onWindowsChange)
        onWindowsChange();
}

void KeyDisplayOverlayController::hide()
{
    for (const auto& connection : m_screenConnections)
        disconnect(connection);
    m_screenConnections.clear();
    m_observing = false;
    m_pendingTakeDown.cancel();
    m_state.setContent(std::nullopt, false);
    const bool wasShown = !m_onScreen.empty();
    for (auto& [display, panel] : m_panels) {
        (void)display;
        closePanel(panel);
    }
    m_panels.clear();
    m_onScreen.clear();
    if (wasShown && onWindowsChange)
        onWindowsChange();
}

} // namespace vl::keystrokes
