#pragma once

// The plain button of the assistant's cards: its title alone (13 points, the primary colour),
// without a bezel, dimmed while pressed or disabled. It never takes the keyboard focus, since the
// panel must not take the keyboard from the application the user works in.
#include <QAbstractButton>

namespace vl::permissions {

class PermissionCardPlainButton final : public QAbstractButton {
    Q_OBJECT

public:
    explicit PermissionCardPlainButton(const QString& title, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace vl::permissions
