#pragma once

// The label of a settings row: the title, and under it the subtitle as a smaller, dimmer secondary
// line. The title is the accessible name, the subtitle the accessible description.
#include <QString>
#include <QWidget>

class QLabel;

namespace vl::foundation {

class SettingsRowLabel : public QWidget {
    Q_OBJECT

public:
    SettingsRowLabel(const QString& title, const QString& subtitle, QWidget* parent = nullptr);

    QString title() const;
    QString subtitle() const;

private:
    QLabel* m_title;
    QLabel* m_subtitle;
};

} // namespace vl::foundation
