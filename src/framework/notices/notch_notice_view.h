#pragma once

// The notice drawn at the top centre of the screen: one black row hanging from the top edge. On a
// screen with a notch the row is the message on a left wing, a gap as wide as the notch, and a
// symbol or keycaps on a right wing, as if the camera housing widened; without a notch (every
// Linux screen) the gap has no width and the row is a compact tab: 16 pixels, the message, 8, the
// symbol or keycaps, 16. The bottom corners are rounded (12), the top ones square.
//
// When it is first put on screen it grows out of the top from 60 % width and fades in on a
// spring (response 0.32 s, damping 0.78) and the symbol bounces once; with reduced motion it is
// at full width and opacity at once. Animation frames run on the given scheduler.
//
// Main thread only.
#include "support/scheduler.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <algorithm>

namespace vl::app {

class NotchNoticeView : public QWidget {
    Q_OBJECT
public:
    struct Content {
        QString message;
        QString systemImage;
        QColor tint;
        QStringList keys; // keycap labels shown instead of the symbol; empty for a symbol notice
        double notchWidth = 0;
        double wingWidth = 0;
        double height = 28;
        bool reduceMotion = false;
        friend bool operator==(const Content&, const Content&) = default;
    };

    // `scheduler` runs the appearance frames (not owned; none: appear without animation).
    explicit NotchNoticeView(Content content, support::Scheduler* scheduler, QWidget* parent = nullptr);
    ~NotchNoticeView() override;

    const Content& content() const { return m_content; }
    bool hasNotch() const { return m_content.notchWidth > 0; }
    // Whether the symbol is drawn (it is not when there are keys).
    bool showsSymbol() const { return m_content.keys.isEmpty(); }

    // False until the view is first shown, then true for good.
    bool isShown() const { return m_isShown; }
    // The spring's position: 0 before appearing, 1 at rest (it overshoots a little on the way).
    double appearance() const { return m_appearance; }
    // Horizontal scale around the top centre: 0.6 hidden, 1 shown.
    double horizontalScale() const { return 0.6 + 0.4 * m_appearance; }
    double contentOpacity() const { return std::clamp(m_appearance, 0.0, 1.0); }
    // Whether a spring is running now.
    bool isAnimating() const { return m_frame.isPending(); }
    // The symbol's scale while it bounces (1 at rest).
    double symbolScale() const { return m_symbolScale; }

    // The font the message is drawn and measured in: the system font, 13 pixels, semibold.
    static QFont messageFont();
    // The message's width in that font.
    static double messageWidth(const QString& message);
    // The width of the right-hand content: 25 per keycap, 20 for a symbol.
    static double rightContentWidth(qsizetype keyCount) { return keyCount > 0 ? 25.0 * double(keyCount) : 20.0; }

    // Where the pieces lie, in the view's unscaled coordinates.
    QRectF messageRect() const;
    QRectF gapRect() const;
    QRectF rightContentRect() const;
    // One rectangle per keycap, left to right.
    QList<QRectF> keycapRects() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static constexpr double keycapSize = 22;
    static constexpr double keycapSpacing = 3;
    static constexpr double symbolBox = 20;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void appear();
    void runFrame();
    double leftWidth() const;
    double rightWidth() const;

    Content m_content;
    support::Scheduler* m_scheduler = nullptr;
    bool m_isShown = false;
    double m_appearance = 0;
    double m_symbolScale = 1;
    int m_frameIndex = 0;
    support::ScheduledCall m_frame;
};

} // namespace vl::app
