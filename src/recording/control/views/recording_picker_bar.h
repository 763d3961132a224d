#pragma once

// The picker's floating bar on the pointer's screen: the hint line, the screens strip (screen
// target only), and the main bar with the three targets, seven switches, Record and Cancel. Every
// control reads and edits the shared RecordingPickerModel.
#include "recording/control/recording_picker_model.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QHBoxLayout;

namespace vl::recording {

class RecordingPickerBar final : public QWidget {
    Q_OBJECT
public:
    RecordingPickerBar(RecordingPickerModel& model, std::function<void()> confirm, std::function<void()> cancel,
                       QString capabilityTitle = QStringLiteral("ScreenGrabs"), QWidget* parent = nullptr);

    QPushButton* button(const QString& identifier) const;
    QLabel* hintLabel() const { return m_hint; }
    // Re-reads the model.
    void refresh();

private:
    QPushButton* addButton(QHBoxLayout* row, const QString& identifier, const QString& text, const QString& help,
                           std::function<void()> action);
    void rebuildScreens();

    QPointer<RecordingPickerModel> m_model;
    std::function<void()> m_confirm;
    std::function<void()> m_cancel;
    QString m_capabilityTitle;
    QLabel* m_hint = nullptr;
    QWidget* m_strip = nullptr;
    QWidget* m_main = nullptr;
};

} // namespace vl::recording
