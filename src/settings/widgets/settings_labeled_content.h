#pragma once

// The settings look of a labelled value: the label, a flexible gap of at least 12, and the content
// in the secondary colour at the trailing end of the row, vertically centred.
#include <QWidget>

namespace vl::settings {

class SettingsLabeledContent : public QWidget {
    Q_OBJECT

public:
    // The row takes both widgets. A SettingsLabel content is coloured secondary.
    SettingsLabeledContent(QWidget* label, QWidget* content, QWidget* parent = nullptr);

    QWidget* label() const { return m_label; }
    QWidget* content() const { return m_content; }

private:
    QWidget* m_label;
    QWidget* m_content;
};

} // namespace vl::settings
