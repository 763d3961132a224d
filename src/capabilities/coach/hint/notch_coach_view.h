#pragma once

// The coach hint at the top centre of the screen: the application's icon with the action and the
// application's name, then the shortcut as glowing keycaps, on a black shape with square top
// corners, rounded bottom corners and a rainbow border that fades out towards the top edge. With
// a notch the texts sit left of it and the keys right of it, each side equally wide; without one
// (every Linux screen) they share one row at least 340 wide.
//
// The keys read as the application itself shows its menu shortcuts: "⌘N" is "Ctrl" "N".
//
// When it is first shown the hint grows out of the top edge (from half its width and a fifth of its
// height, fading in) on a spring of response 0.42 s and damping 0.62; its border turns once every
// 2.4 s for as long as it shows; the keycaps pop in left to right, the first 0.25 s after the
// hint appears and each next one 0.12 s later, on springs of response 0.3 s and damping 0.5
// (from 40 % size and transparent). With reduced motion everything is in place at once and the
// border stands still. Frames and pops run on the given scheduler.
#include "framework/notices/notch_notice_presenting.h"
#include "support/scheduler.h"

#include <QIcon>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <vector>

namespace vl::coach {

class NotchCoachView final : public QWidget {
    Q_OBJECT
public:
    // `scheduler` runs the entrance, the border's turn and the key pops (not owned; none: the
    // hint appears at once, as with `reduceMotion`).
    NotchCoachView(app::NotchCoachPresentation presentation, QIcon icon, double notchWidth, double notchHeight,
                   support::Scheduler* scheduler = nullptr, bool reduceMotion = false, QWidget* parent = nullptr);
    ~NotchCoachView() override;

    // The factory the notice presenter calls for each hint.
    static QWidget* make(const app::NotchCoachPresentation& presentation, const QIcon& icon, double notchWidth,
                         double height, support::Scheduler* scheduler, bool reduceMotion);

    // The keycap texts as shown: the Linux in-window names of the presentation's keys.
    static QStringList shownKeys(const QStringList& glyphKeys);
    // The width W of each side (texts and keys) in the notch layout.
    static int sideWidth(const QString& action, const QString& application, const QStringList& keys);

    const app::NotchCoachPresentation& presentation() const { return m_presentation; }
    const QStringList& keys() const { return m_keys; }

    QSize sizeHint() const override;
    // Where each keycap lies at rest, and the texts' area, in the view's coordinates.
    std::vector<QRectF> keyRects() const;
    QRectF textRect() const;

    // ---- the entrance, as far as it has run ----------------------------------------------------
    // False until the view is first shown, then true for good.
    bool isShown() const { return m_isShown; }
    // The entrance spring's position: 0 hidden, 1 at rest (it overshoots a little on the way).
    double appearance() const { return m_appearance; }
    // The hint's scale about its top centre, across and down, and its opacity.
    QPointF scale() const { return {0.5 + 0.5 * m_appearance, 0.2 + 0.8 * m_appearance}; }
    double opacity() const { return std::clamp(m_appearance, 0.0, 1.0); }
    // Where the border's gradient starts, in degrees: one turn every 2.4 s.
    double glowAngle() const { return m_glowAngle; }
    // How many keycaps have popped in.
    int poppedKeys() const { return m_poppedKeys; }
    // Keycap `index`'s pop spring: 0 before it popped, 1 at rest; its scale is 0.4 + 0.6 of it.
    double keyAppearance(int index) const;
    // Whether animation frames are still scheduled.
    bool isAnimating() const { return m_frame.isPending(); }

    static constexpr std::chrono::milliseconds firstPop{250};
    static constexpr std::chrono::milliseconds popInterval{120};
    static constexpr std::chrono::milliseconds glowTurn{2400};

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    static constexpr int kPadding = 24; // room for the shadow

    QRect contentRect() const;
    void enter();
    void runFrame();
    void scheduleFrame(std::chrono::milliseconds delay);
    bool springsSettled() const;
    double seconds() const;

    support::Scheduler* m_scheduler;
    bool m_reduceMotion;
    bool m_isShown = false;
    double m_appearance = 0;
    double m_glowAngle = 0;
    int m_poppedKeys = 0;
    // Animation time: frames run so far.
    std::chrono::milliseconds m_elapsed{0};
    std::chrono::milliseconds m_frameDelay{0};
    support::ScheduledCall m_frame;
    std::vector<support::ScheduledCall> m_pops;

    app::NotchCoachPresentation m_presentation;
    QIcon m_icon;
    double m_notchWidth;
    double m_notchHeight;
    QStringList m_keys;
};

} // namespace vl::coach
