#pragma once

#include <QObject>

class QShortcut;
class QWidget;

namespace vl::settings {

// Ctrl+F puts the keyboard focus into the search field, from anywhere in the host's window.
class SettingsSearchShortcut : public QObject {
    Q_OBJECT

public:
    SettingsSearchShortcut(QWidget* host, QWidget* searchField);

    QShortcut* shortcut() const { return m_shortcut; }

private:
    QShortcut* m_shortcut;
};

} // namespace vl::settings
