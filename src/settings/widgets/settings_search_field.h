#pragma once

// The small search field above list pages: the magnifying glass (secondary) and a plain text
// field (13 points) with a prompt, 8 apart, padded 10 left and right, 29 high, on the field fill in
// a rounded rectangle of radius 8 with a 1-point inner border of the primary colour at 8%. The
// whole field carries the identifier.
#include <QWidget>

class QLineEdit;

namespace vl::settings {

class SettingsSearchField : public QWidget {
    Q_OBJECT

public:
    SettingsSearchField(const QString& prompt, const QString& identifier, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    QLineEdit* lineEdit() const { return m_edit; }

Q_SIGNALS:
    void textChanged(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLineEdit* m_edit;
};

} // namespace vl::settings
