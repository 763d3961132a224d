#pragma once

// The close button of the permission assistant's cards: the "xmark" symbol (caption size,
// semibold) centred in a 20-point circle of black at 16% opacity, with 10 points of padding on
// every side, so the button reacts to clicks well outside the drawn circle.
#include <QAbstractButton>

#include <functional>

namespace vl::permissions {

class PermissionAssistantCloseButton final : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int circleDiameter = 20;
    static constexpr int padding = 10;
    static constexpr int sideLength = circleDiameter + 2 * padding;

    // `label` is the accessibility label; activating the button runs `dismiss`.
    PermissionAssistantCloseButton(const QString& label, std::function<void()> dismiss, QWidget* parent = nullptr);

    // The drawn circle, in the button's coordinates.
    QRect circleRect() const;

    QSize sizeHint() const override { return QSize(sideLength, sideLength); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace vl::permissions
