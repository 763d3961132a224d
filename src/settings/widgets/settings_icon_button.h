#pragma once

// A square icon button: the symbol at 11 points, semibold, in a 26 by 26 rounded square (radius 6)
// filled with the control fill; 45% opacity while disabled. Its tooltip and its accessibility
// label are both `help`.
#include <QAbstractButton>

#include <functional>

namespace vl::settings {

class SettingsIconButton : public QAbstractButton {
    Q_OBJECT

public:
    SettingsIconButton(const QString& systemImage, const QString& help, std::function<void()> action,
                       QWidget* parent = nullptr);

    QString systemImage() const { return m_systemImage; }
    QSize sizeHint() const override { return QSize(26, 26); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_systemImage;
};

} // namespace vl::settings
