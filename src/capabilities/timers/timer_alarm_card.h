#pragma once

// The alarm card: a dark rounded card with an orange edge and a soft shadow. From left to right:
// the bell (moving while the alarm rings) or a still timer symbol, the alarm's title and detail,
// "Repeat" when the alarm can repeat, and an orange "Stop". The card never takes an alarm down
// itself: its buttons run the actions it was given.
#include "capabilities/timers/timer_alarm.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QVariantAnimation;

namespace vl::timers {

class TimerAlarmCard final : public QWidget {
    Q_OBJECT
public:
    TimerAlarmCard(const TimerAlarm& alarm, std::function<void()> stop, std::function<void()> repeatTimer,
                   QWidget* parent = nullptr);
    ~TimerAlarmCard() override;

    const TimerAlarm& alarm() const { return m_alarm; }
    QLabel* symbol() const { return m_symbol; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* detailLabel() const { return m_detail; }
    // None when the alarm cannot repeat.
    QPushButton* repeatButton() const { return m_repeat; }
    QPushButton* stopButton() const { return m_stop; }
    // The bell's bounce runs.
    bool isRingingEffectActive() const;

    static constexpr int outerMargin = 16;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TimerAlarm m_alarm;
    std::function<void()> m_stopAction;
    std::function<void()> m_repeatAction;
    QWidget* m_surface = nullptr;
    QLabel* m_symbol = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_detail = nullptr;
    QPushButton* m_repeat = nullptr;
    QPushButton* m_stop = nullptr;
    QVariantAnimation* m_bounce = nullptr;
};

} // namespace vl::timers
