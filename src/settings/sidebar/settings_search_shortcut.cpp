#include "settings/sidebar/settings_search_shortcut.h"

#include <QPointer>
#include <QWidget>

#include <QKeySequence>
#include <QShortcut>

namespace vl::settings {

SettingsSearchShortcut::SettingsSearchShortcut(QWidget* host, QWidget* searchField)
    : QObject(host)
    , m_shortcut(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), host))
{
    m_shortcut->setContext(Qt::WindowShortcut);
    QPointer<QWidget> field(searchField);
    connect(m_shortcut, &QShortcut::activated, this, [field] {
        if (field)
            field->setFocus(Qt::ShortcutFocusReason);
    });
}

} // namespace vl::settings
