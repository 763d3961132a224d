#pragma once

// Short labels beside the recording panels' controls in place of the desktop's tool tips, which a
// panel that never takes focus does not get: resting on a control for half a second shows its
// label above it (below when there is no room); moving on to another control shows the next label
// at once while labels are "warm" (half a second after one hid); a click hides the label and keeps
// it away from the clicked control until the pointer has left it. The controls' texts are their
// tool-tip texts; tracked controls get no desktop tool tip. Global y-up points. Main thread only.
#include "support/scheduler.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QLabel;

namespace vl::recording {

class RecordingHoverLabelPresenting {
public:
    virtual ~RecordingHoverLabelPresenting() = default;
    virtual void show(const QString& text, const QRectF& anchorFrame, const QRectF& visibleFrame) = 0;
    virtual void hide() = 0;
};

// The label's own window: a dark rounded card with one text wrapped at 320 points (less on a narrow
// screen), never focused, click-through; cut to its card without a compositor.
class RecordingHoverLabelWindow final : public QWidget, public RecordingHoverLabelPresenting {
public:
    RecordingHoverLabelWindow();
    void show(const QString& text, const QRectF& anchorFrame, const QRectF& visibleFrame) override;
    void hide() override;
    QSize measure(const QString& text, const QRectF& visibleFrame) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_text = nullptr;
};

class RecordingHoverLabels final : public QObject {
    Q_OBJECT
public:
    struct Anchor {
        const QObject* owner = nullptr;
        QString text;
        QRectF frame;
        QRectF visibleFrame;
        const QObject* surface = nullptr;
        friend bool operator==(const Anchor&, const Anchor&) = default;
    };
    static constexpr std::chrono::milliseconds hoverWait{500};
    static constexpr std::chrono::milliseconds coolDown{500};
    static constexpr std::chrono::milliseconds pollInterval{100};

    // `pointer`: the pointer now, y-up. `anchorOf`: a control's anchor now (none while hidden); the
    // default reads the widget's place on its screen.
    RecordingHoverLabels(std::unique_ptr<RecordingHoverLabelPresenting> presenter, support::Scheduler& scheduler,
                         std::function<QPointF()> pointer,
                         std::function<std::optional<Anchor>(QWidget&)> anchorOf = {});
    ~RecordingHoverLabels() override;

    // The process's labels, in a label window of their own.
    static RecordingHoverLabels& shared();

    // Labels `control` with its tool-tip text from now on; its desktop tool tip stays away.
    void track(QWidget* control);
    void untrack(QWidget* control);
    // A panel hides: a label of one of its controls goes at once, without a warm period.
    void surfaceHidden(const QObject* window);
    // A mouse button went down anywhere in the program.
    void handleClick();
    // One poll now (the timer's step).
    void poll();

    std::optional<Anchor> hovered() const { return m_hovered; }
    std::optional<Anchor> shown() const { return m_shown; }
    const QObject* pressed() const { return m_pressed; }
    bool isWarm() const { return m_isWarm; }
    bool isPolling() const { return m_polling.isPending(); }

    // Where a label of `size` goes beside `anchor` inside `visibleFrame` (global y-up).
    static QRectF placeLabel(QSizeF size, const QRectF& anchor, const QRectF& visibleFrame);
    // A widget's anchor on the screens Qt lists.
    static std::optional<Anchor> widgetAnchor(QWidget& control);

    // The click monitor and the tool-tip guard.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::optional<Anchor> anchorUnderPointer();
    void forget(const QObject* owner);
    void enter(const Anchor& anchor);
    void showLabel(const Anchor& anchor);
    void hideLabel(bool warm);
    void cancelTimer();
    void schedulePoll();

    std::unique_ptr<RecordingHoverLabelPresenting> m_presenter;
    support::Scheduler& m_scheduler;
    std::function<QPointF()> m_pointer;
    std::function<std::optional<Anchor>(QWidget&)> m_anchorOf;
    std::map<const QObject*, QPointer<QWidget>> m_tracked;
    std::optional<Anchor> m_hovered;
    std::optional<Anchor> m_shown;
    const QObject* m_pressed = nullptr;
    bool m_isWarm = false;
    support::ScheduledCall m_waiting;
    support::ScheduledCall m_cooling;
    support::ScheduledCall m_polling;
};

} // namespace vl::recording
