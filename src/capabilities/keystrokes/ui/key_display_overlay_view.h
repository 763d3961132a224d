#pragma once

// The whole of one overlay panel: as large as its screen, taking no input. While there is
// content it draws the click rings that fall on its screen (when the content is for every
// display or names this one) and the stack of lines (on the configured displays, or else on the
// display under the pointer), placed in the placement area at the content's position.
//
// Animations (lines fading in and out in 0.2 s, rings growing and fading in 0.5 s) run on the
// scheduler and clock it is given; they are left out while motion is reduced, for a change made
// without animation, and on an opaque window (no compositor), which is cut to the shape of what
// it draws instead.
#include "capabilities/keystrokes/ui/key_display_overlay_state.h"
#include "capabilities/keystrokes/ui/keystroke_metrics.h"
#include "capabilities/keystrokes/ui/overlay_content.h"
#include "support/clock.h"
#include "support/scheduler.h"

#include <QDateTime>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace vl::keystrokes {

class KeystrokeStack;

class KeyDisplayOverlayView final : public QWidget {
    Q_OBJECT
public:
    struct Environment {
        support::Scheduler* scheduler = nullptr; // animation frames (not owned)
        const support::Clock* clock = nullptr;   // animation progress (not owned)
        std::function<bool()> reduceMotion = [] { return false; };
        // The window is translucent; false draws without animation and cuts the window.
        std::function<bool()> translucent = [] { return true; };
    };

    static constexpr double lineFade = 0.2; // seconds

    KeyDisplayOverlayView(KeyDisplayOverlayState& state, OverlayScreen screen, Environment environment,
                          QWidget* parent = nullptr);
    ~KeyDisplayOverlayView() override;

    const OverlayScreen& screen() const { return m_screen; }

    // Where the lines may stand on `screen`, in desktop coordinates: the visible frame inset by
    // 32; or, against an anchor, the anchor within the visible frame inset by 16 when that is
    // larger than 64 x 64, else the anchor within the frame inset by a quarter of its size (at
    // most 16); else the default.
    static QRectF placementArea(const OverlayContent& content, const OverlayScreen& screen);
    // Whether this screen shows the lines of `content`, and whether it shows its clicks.
    static bool showsLines(const OverlayContent& content, quint32 display);
    static bool showsClicks(const OverlayContent& content, quint32 display);

    // The stack's rectangle in view coordinates; none when this screen shows no lines.
    std::optional<QRectF> stackRect() const;
    // The centres of the rings drawn now, in view coordinates, by click id.
    std::map<int, QPointF> ringCentres() const;
    // Whether an animation is still running.
    bool isAnimating() const;

    // Draws what the state holds now into `painter` (view coordinates), without background.
    void paintContent(QPainter& painter) const;
    // The region of the view that the content covers (pixels at least faintly drawn).
    QRegion drawnRegion() const;
    // Cuts an opaque window to drawnRegion(); a translucent one is left whole.
    void refreshShape();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Leaving {
        std::shared_ptr<KeystrokeStack> stack;
        QPointF topLeft;
        std::set<int> ids;
        QDateTime since;
    };

    void contentChanged(bool animated);
    bool animates() const;
    QDateTime now() const;
    double progress(const QDateTime& since, double duration) const;
    std::shared_ptr<KeystrokeStack> makeStack(const OverlayContent& content) const;
    QPointF stackTopLeft(const OverlayContent& content, const KeystrokeStack& stack) const;
    void scheduleFrame();

    QPointer<KeyDisplayOverlayState> m_state;
    OverlayScreen m_screen;
    Environment m_environment;
    // Lines and rings that came on screen with animation, by id, and when.
    std::map<int, QDateTime> m_appearing;
    std::map<int, QDateTime> m_rings;
    std::optional<Leaving> m_leaving;
    // The content as last seen, to tell which lines came and went.
    std::optional<OverlayContent> m_lastLines;
    support::ScheduledCall m_frame;
};

} // namespace vl::keystrokes
