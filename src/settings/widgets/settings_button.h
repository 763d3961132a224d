#pragma once

// The settings button look: the label (13 points, medium) padded 12 left and right, at least 26
// high, on a rounded rectangle of radius 6 filled with the accent colour (prominent) or the control
// fill, drawn at 70% while pressed; white text when prominent, red for a destructive button,
// else the primary colour; the whole button at 45% opacity while disabled. An optional symbol
// shows before the title.
#include <QAbstractButton>

namespace vl::settings {

class SettingsButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit SettingsButton(const QString& title, bool isProminent = false, QWidget* parent = nullptr);

    bool isProminent() const { return m_prominent; }
    void setProminent(bool prominent);
    bool isDestructive() const { return m_destructive; }
    void setDestructive(bool destructive);
    void setSystemImage(const QString& systemImage);

    // What the button is drawn with now (tests and screenshots read them).
    QColor fillColor() const;
    QColor foregroundColor() const;
    qreal opacity() const { return isEnabled() ? 1.0 : 0.45; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_prominent;
    bool m_destructive = false;
    QString m_systemImage;
};

} // namespace vl::settings
