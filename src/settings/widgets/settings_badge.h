#pragma once

// A small capsule badge: the text at 10 points, semibold, primary colour, padded 7 left and right
// and 2 above and below, on the accent colour at 16%.
#include <QWidget>

namespace vl::settings {

class SettingsBadge : public QWidget {
    Q_OBJECT

public:
    explicit SettingsBadge(const QString& text, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};

} // namespace vl::settings
