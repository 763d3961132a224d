#pragma once

// The frame every card of the permission assistant shares: a row (12 apart, padded 12 left and
// right) of the application's icon (42 by 42), a column of the title "Vellumet" (15 points,
// semibold) over the card's message (11 points, secondary), and the card's accessory at the
// trailing end; the row sits on the card style (the control background at 78% in a rounded
// rectangle of radius 12 with a 1-point separator border), the close button lies over its
// top-trailing corner, and the whole is padded 6 on every side.
//
// A card that wraps its message lets it take every line it needs; one that does not keeps to the
// height the card offers. Cards hold no state: every action is a callback of the assistant panel.
// The card itself carries the container's accessibility label; its buttons stay separate elements.
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QLabel;

namespace vl::settings {
class SettingsLabel;
}

namespace vl::permissions {

class PermissionAssistantCloseButton;

class PermissionAssistantCard : public QWidget {
    Q_OBJECT

public:
    // The area the panel lays every card out in.
    static constexpr QSize cardSize{560, 92};
    static constexpr int iconSize = 42;

    QString message() const;
    bool wrapsMessage() const { return m_wrapsMessage; }
    QLabel* iconLabel() const { return m_icon; }
    settings::SettingsLabel* titleLabel() const { return m_title; }
    settings::SettingsLabel* messageLabel() const { return m_message; }
    QWidget* body() const { return m_body; }
    QWidget* accessory() const { return m_accessory; }
    PermissionAssistantCloseButton* closeButton() const { return m_close; }

    // The card style's colours in a palette.
    static QColor cardFill(const QPalette& palette);
    static QColor cardBorder(const QPalette& palette);
    // The icon the desktop shows for this application, `size` square; a drawn symbol when the
    // application has none.
    static QPixmap applicationIcon(int size);

    QSize sizeHint() const override { return cardSize; }

protected:
    PermissionAssistantCard(const QString& message, bool wrapsMessage, const QString& closeLabel,
                            std::function<void()> dismiss, QWidget* parent = nullptr);

    void setMessage(const QString& message, bool wraps);
    // Installs the accessory at the trailing end of the row; the card takes it.
    void setAccessory(QWidget* accessory);
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeCloseButton();
    void fitMessageHeight();

    bool m_wrapsMessage;
    QWidget* m_body;
    QHBoxLayout* m_row;
    QLabel* m_icon;
    settings::SettingsLabel* m_title;
    settings::SettingsLabel* m_message;
    QWidget* m_accessory = nullptr;
    PermissionAssistantCloseButton* m_close;
};

} // namespace vl::permissions
