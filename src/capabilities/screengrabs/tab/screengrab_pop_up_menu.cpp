#include "capabilities/screengrabs/tab/screengrab_pop_up_menu.h"

#include <QAction>
#include <QMenu>

namespace vl::screengrabs {

ScreengrabPopUpMenu::ScreengrabPopUpMenu(QWidget* anchor, QObject* parent)
    : QObject(parent)
    , m_anchor(anchor)
{
}

std::optional<QString> ScreengrabPopUpMenu::shownKey(const QStringList& keys)
{
    QStringList rest = keys;
    bool shift = false;
    bool command = false;
    if (!rest.isEmpty() && rest.first() == QStringLiteral("⇧")) {
        shift = true;
        rest.removeFirst();
    }
    if (!rest.isEmpty() && rest.first() == QStringLiteral("⌘")) {
        command = true;
        rest.removeFirst();
    }
    // Shift is shown only with Ctrl (the agent and share keys).
    if (shift && !command)
        return std::nullopt;
    if (rest.size() != 1)
        return std::nullopt;
    const QString& key = rest.first();
    QString name;
    if (key == QStringLiteral("↵"))
        name = QStringLiteral("Return");
    else if (key == QStringLiteral("⌫"))
        name = QStringLiteral("Backspace");
    else if (key.size() == 1 && key.at(0).isLetter())
        name = key.toUpper();
    else
        return std::nullopt;
    if (shift)
        return QStringLiteral("Ctrl+Shift+") + name;
    return command ? QStringLiteral("Ctrl+") + name : name;
}

QMenu* ScreengrabPopUpMenu::makeMenu(const std::vector<ScreengrabDetail::MenuItem>& items, Run run, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("palette.screengrabs.shareMenu"));
    for (const ScreengrabDetail::MenuItem& item : items) {
        if (item.startsGroup)
            menu->addSeparator();
        QString text = item.title;
        text.replace(u'&', QStringLiteral("&&"));
        if (const auto key = shownKey(item.keys))
            text += u'\t' + *key;
        QAction* action = menu->addAction(text);
        action->setObjectName(QStringLiteral("palette.screengrabs.shareMenu.") + toString(item.action));
        action->setEnabled(item.isEnabled);
        const ScreengrabAction chosen = item.action;
        QObject::connect(action, &QAction::triggered, menu, [run, chosen] {
            if (run)
                run(chosen);
        });
    }
    return menu;
}

QMenu* ScreengrabPopUpMenu::popUp(const std::vector<ScreengrabDetail::MenuItem>& items, Run run,
                                  std::optional<QPoint> globalPosition)
{
    if (!m_anchor)
        return nullptr;
    QMenu* menu = makeMenu(items, std::move(run), m_anchor);
    menu->popup(globalPosition.value_or(m_anchor->mapToGlobal(QPoint(0, 0))));
    return menu;
}

QMenu* ScreengrabPopUpMenu::popUpBelow(const std::vector<ScreengrabDetail::MenuItem>& items, Run run)
{
    if (!m_anchor)
        return nullptr;
    QMenu* menu = makeMenu(items, std::move(run), m_anchor);
    menu->popup(m_anchor->mapToGlobal(QPoint(0, m_anchor->height() + 4)));
    return menu;
}

} // namespace vl::screengrabs
