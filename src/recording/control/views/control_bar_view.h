#pragma once

// The floating control bar's content: a dark rounded row with the drag handle, the recording dot and
// timer, and the controls (pause, draw, the two sounds, restart, discard, Stop), which a confirmation
// covers while a restart or discard is asked. Reads ControlBarModel; refresh() re-reads it (the bar's
// timer ticks call it). Main thread only.
#include "recording/control/control_bar_model.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QHBoxLayout;

namespace vl::recording {

class ControlBarView final : public QWidget {
    Q_OBJECT
public:
    explicit ControlBarView(ControlBarModel& model, QWidget* parent = nullptr);

    QPushButton* button(const QString& identifier) const;
    QLabel* timer() const { return m_timer; }
    QWidget* confirmation() const { return m_confirmation; }
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPushButton* iconButton(QHBoxLayout* row, const QString& identifier, std::function<void()> action);
    QPushButton* textButton(QHBoxLayout* row, const QString& identifier, const QString& text, const QColor& tint,
                            bool filled, std::function<void()> action);

    QPointer<ControlBarModel> m_model;
    QWidget* m_dot = nullptr;
    QLabel* m_timer = nullptr;
    QWidget* m_controls = nullptr;
    QWidget* m_confirmation = nullptr;
    QLabel* m_question = nullptr;
};

} // namespace vl::recording
