#pragma once

// The small on/off switch of the settings look: a capsule track (the accent colour when on, a faint
// primary when off) with a white knob; 45% opacity while disabled. Checkable; a click toggles it.
#include <QAbstractButton>

namespace vl::settings {

class SettingsSwitch : public QAbstractButton {
    Q_OBJECT

public:
    explicit SettingsSwitch(QWidget* parent = nullptr);

    QSize sizeHint() const override { return QSize(32, 18); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace vl::settings
