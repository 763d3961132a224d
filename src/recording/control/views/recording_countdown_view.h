#pragma once

// The countdown before a take: a 140 x 140 rounded square with the seconds left in large digits and
// a Cancel button. Every panel of one countdown shares one RecordingCountdownState, so all show the
// same number. Main thread only.
#include <QObject>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace vl::recording {

class RecordingCountdownState final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    int remaining() const { return m_remaining; }
    void setRemaining(int remaining);

Q_SIGNALS:
    void remainingChanged();

private:
    int m_remaining = 0;
};

class RecordingCountdownView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int side = 140;

    RecordingCountdownView(RecordingCountdownState& state, std::function<void()> cancel, QWidget* parent = nullptr);

    QLabel* number() const { return m_number; }
    QPushButton* cancelButton() const { return m_cancel; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void update_();

    RecordingCountdownState& m_state;
    std::function<void()> m_cancelAction;
    QLabel* m_number = nullptr;
    QPushButton* m_cancel = nullptr;
};

} // namespace vl::recording
