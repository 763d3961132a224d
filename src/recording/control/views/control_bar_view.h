#pragma once

// The floating control bar's content: a dark rounded row with the drag handle, the recording dot and
// timer, and the controls (pause, draw, the two sounds, restart, discard, Stop), which a confirmation
// covers while a restart or discard is asked. Reads ControlBarModel; refresh() re-reads it (the bar's
// timer ticks call it). Main thread only.
#include "recording/control/control_bar_model.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QHBoxLayout;

namespace vl::recording {

class RecordingHoverLabels;

class ControlBarView final : public QWidget {
    Q_OBJECT
public:
    explicit ControlBarView(ControlBarModel& model, QWidget* parent = nullptr);

    QPushButton* button(const QString& identifier) const;
    QLabel* timer() const { return m_timer; }
    QWidget* confirmation() const { return m_confirmation; }
    void refresh();

    // The desktop asks for less motion: the wave follows the level without rippling and the dot
    // stays lit.
    void setReducesMotion(bool reduces);
    // Seconds on a steady clock for the wave and the pulse (tests give a fixed one).
    void setClock(std::function<double()> clock);
    // Whether the meter or the dot redraws on its own now.
    bool isMeterMoving() const { return m_meterTicks.isActive(); }
    bool isDotPulsing() const { return m_dotTicks.isActive(); }
    QWidget* dot() const { return m_dot; }
    // Labels the controls (the drag handle too) in place of tool tips; none leaves them unlabelled
    // but keeps their accessible descriptions.
    void setHoverLabels(RecordingHoverLabels* labels);
    // The user dragged the bar to a new place.
    std::function<void()> onMoved;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateDot();
    QPushButton* iconButton(QHBoxLayout* row, const QString& identifier, std::function<void()> action);
    QPushButton* textButton(QHBoxLayout* row, const QString& identifier, const QString& text, const QColor& tint,
                            bool filled, std::function<void()> action);

    QPointer<ControlBarModel> m_model;
    QWidget* m_dot = nullptr;
    QLabel* m_timer = nullptr;
    QWidget* m_controls = nullptr;
    QWidget* m_confirmation = nullptr;
    QLabel* m_question = nullptr;
    QTimer m_meterTicks;
    QTimer m_dotTicks;
    bool m_reducesMotion = false;
    std::function<double()> m_clock;
};

} // namespace vl::recording
