#include "app/menubar/status_item_controller.h"

#include "app/windows/main_window_router.h"
#include "app/menubar/status_item_icon.h"
#include "core/shortcut_display.h"
#include "foundation/product_paths.h"
#include "platform/bundle_info.h"
#include "platform/ui/system_color.h"
#include "platform/ui/system_symbol.h"
#include "support/main_thread.h"

#include <QAction>
#include <algorithm>
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>
#include <QPainter>
#include <QSystemTrayIcon>

namespace vl::app {

namespace {

// The badge of "Check for Updates…": a small red circle.
QIcon badgeIcon()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(platform::systemColor(platform::SystemColor::red, false));
    painter.drawEllipse(QRectF(4.5, 4.5, 7, 7));
    return QIcon(pixmap);
}

QString capitalisedFirst(const QString& text)
{
    if (text.isEmpty())
        return text;
    return text.left(1).toUpper() + text.mid(1);
}

} // namespace

StatusItemController& StatusItemController::shared()
{
    support::assertMainThread();
    static auto* instance = new StatusItemController(MainWindowRouter::shared());
    return *instance;
}

StatusItemController::StatusItemController(MainWindowRouter& router, QObject* parent)
    : QObject(parent), m_router(router)
{
}

StatusItemController::~StatusItemController()
{
    if (m_statusItem)
        m_statusItem->setContextMenu(nullptr);
}

QString StatusItemController::openEntryText(const std::optional<core::ShortcutBinding>& binding)
{
    // The key goes after a tab, where menus show a shortcut, in the same words as the settings;
    // a key sequence would read "Meta+Space" there.
    const QString title = QStringLiteral("Open Vellumet");
    if (!binding)
        return title;
    const QString keys = core::ShortcutDisplay::text(*binding);
    return keys.isEmpty() ? title : title + QLatin1Char('\t') + keys;
}

QIcon StatusItemController::symbolIcon(const QString& name) const
{
    return platform::SystemSymbol::icon(name, QApplication::palette().color(QPalette::WindowText));
}

void StatusItemController::install()
{
    support::assertMainThread();
    if (m_statusItem)
        return;
    m_menu = std::make_unique<QMenu>();
    m_menu->setObjectName(QStringLiteral("statusMenu"));
    m_menu->setToolTipsVisible(true);
    connect(m_menu.get(), &QMenu::aboutToShow, this, &StatusItemController::menuWillOpen);
    connect(m_menu.get(), &QMenu::aboutToHide, this, &StatusItemController::menuDidClose);
    buildMenu(*m_menu);

    m_statusItem = std::make_unique<QSystemTrayIcon>();
    m_statusItem->setContextMenu(m_menu.get());
    // A click opens the menu, as a right click does.
    connect(m_statusItem.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger && m_menu && !m_menu->isVisible())
            m_menu->popup(QCursor::pos());
    });
    refresh();
    m_statusItem->show();
}

void StatusItemController::refresh()
{
    support::assertMainThread();
    m_shownTitle = status ? status->title() : std::nullopt;
    refreshOpenMenu();

    m_showsAttentionDot = attention && !attention->phrases().empty();
    const QString name = attention ? attention->text(QStringLiteral("Vellumet")) : QStringLiteral("Vellumet");
    QStringList label{name};
    QStringList tip{name};
    if (m_shownTitle)
        tip.append(*m_shownTitle);
    if (status) {
        if (const auto spoken = status->spokenTitle()) {
            label.append(*spoken);
            if (*spoken != m_shownTitle)
                tip.append(*spoken);
        }
    }
    m_accessibilityLabel = label.join(QStringLiteral(", "));
    m_toolTip = tip.join(QStringLiteral(", "));

    // The picture stays the icon: a tray slot has no room for a title beside it.
    StatusItemIcon icon;
    icon.mascot = mascot;
    icon.showsAttentionDot = m_showsAttentionDot;
    icon.textColor = QApplication::palette().color(QPalette::WindowText);
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    m_iconImage = icon.render(ratio);

    if (!m_statusItem)
        return;
    m_statusItem->setIcon(QIcon(QPixmap::fromImage(m_iconImage)));
    // The tray's tool tip is what assistive technology reads for the item, and where the title
    // shows.
    m_statusItem->setToolTip(m_toolTip);
}

void StatusItemController::menuWillOpen()
{
    // Rebuilt every time it opens, so the entries are never stale.
    if (m_menu)
        buildMenu(*m_menu);
    m_quickSearchWasVisibleWhenMenuOpened = quickSearchIsVisible ? quickSearchIsVisible() : false;
    m_openMenu = m_menu.get();
}

void StatusItemController::menuDidClose()
{
    m_openMenu = nullptr;
}

void StatusItemController::applyItem(StatusEntry& entry, const MenuBarItem& item)
{
    if (!entry.action)
        return;
    if (entry.action->text() != item.title)
        entry.action->setText(item.title);
    entry.action->setIcon(item.systemImage ? symbolIcon(*item.systemImage) : QIcon());
    entry.action->setCheckable(item.isChecked);
    entry.action->setChecked(item.isChecked);
    *entry.run = item.action;
}

void StatusItemController::buildMenu(QMenu& menu)
{
    menu.clear();
    const StatusMenuUpdateSnapshot snapshot = updateSnapshot ? updateSnapshot() : StatusMenuUpdateSnapshot();

    const auto add = [&](const QString& title, const QString& objectName, void (StatusItemController::*slot)()) {
        QAction* action = menu.addAction(title);
        action->setObjectName(objectName);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };

    if (snapshot.canRestart) {
        QAction* restart = add(QStringLiteral("Restart to Update"), QStringLiteral("statusMenu.restartToUpdate"),
                               &StatusItemController::restartToUpdate);
        restart->setIcon(symbolIcon(QStringLiteral("arrow.down.circle.fill")));
        menu.addSeparator();
    }

    // The title a busy capability publishes, at the head of the menu as text to read.
    m_titleEntry = nullptr;
    if (m_shownTitle) {
        m_titleEntry = menu.addAction(*m_shownTitle);
        m_titleEntry->setObjectName(QStringLiteral("statusMenu.title"));
        m_titleEntry->setEnabled(false);
        menu.addSeparator();
    }

    m_statusEntries.clear();
    if (status) {
        for (const std::vector<MenuBarItem>& group : status->itemGroups()) {
            for (const MenuBarItem& item : group) {
                StatusEntry entry{item.id, menu.addAction(item.title), std::make_shared<std::function<void()>>()};
                entry.action->setObjectName(QStringLiteral("statusMenu.item.") + item.id);
                entry.action->setData(item.id);
                applyItem(entry, item);
                // Each entry keeps its own action, also when another entry has the same id.
                connect(entry.action, &QAction::triggered, this, [run = entry.run] {
                    if (*run)
                        (*run)();
                });
                m_statusEntries.push_back(std::move(entry));
            }
            menu.addSeparator();
        }
    }

    QAction* open = add(openEntryText(quickSearchShortcut ? quickSearchShortcut() : std::nullopt),
                        QStringLiteral("statusMenu.openVellumet"), &StatusItemController::toggleQuickSearch);
    open->setIcon(symbolIcon(QStringLiteral("magnifyingglass")));
    menu.addSeparator();

    add(QStringLiteral("About Vellumet"), QStringLiteral("statusMenu.about"), &StatusItemController::showAbout);

    QAction* updates = add(QStringLiteral("Check for Updates…"), QStringLiteral("statusMenu.checkForUpdates"),
                           &StatusItemController::checkForUpdates);
    updates->setEnabled(snapshot.canRestart || snapshot.canCheck);
    if (const auto badge = snapshot.badgePhrase()) {
        updates->setIcon(badgeIcon());
        updates->setIconText(capitalisedFirst(*badge)); // the badge's description
        updates->setToolTip(snapshot.statusText);
    }

    QAction* settings =
        add(QStringLiteral("Settings…"), QStringLiteral("statusMenu.settings"), &StatusItemController::openSettings);
    settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    settings->setIcon(symbolIcon(QStringLiteral("gearshape")));

    add(QStringLiteral("Report a Problem…"), QStringLiteral("statusMenu.reportProblem"),
        &StatusItemController::reportProblem);
    menu.addSeparator();

    QAction* quitEntry =
        add(QStringLiteral("Quit Vellumet"), QStringLiteral("statusMenu.quit"), &StatusItemController::quit);
    quitEntry->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
}

void StatusItemController::refreshOpenMenu()
{
    if (!m_openMenu)
        return;
    std::vector<MenuBarItem> items;
    if (status) {
        for (const auto& group : status->itemGroups())
            items.insert(items.end(), group.begin(), group.end());
    }
    const bool sameEntries = items.size() == m_statusEntries.size()
        && std::equal(items.begin(), items.end(), m_statusEntries.begin(),
                      [](const MenuBarItem& item, const StatusEntry& entry) { return item.id == entry.id; });
    if (!sameEntries || bool(m_titleEntry) != m_shownTitle.has_value()) {
        buildMenu(*m_openMenu);
        return;
    }
    if (m_titleEntry && m_titleEntry->text() != *m_shownTitle)
        m_titleEntry->setText(*m_shownTitle);
    for (size_t i = 0; i < items.size(); ++i)
        applyItem(m_statusEntries[i], items[i]);
}

void StatusItemController::toggleQuickSearch()
{
    if (setQuickSearchVisible)
        setQuickSearchVisible(!m_quickSearchWasVisibleWhenMenuOpened);
}

void StatusItemController::openSettings()
{
    if (m_router.opener) {
        m_router.opener();
        if (m_router.activate)
            m_router.activate();
    } else if (m_router.openWithoutWindow) {
        m_router.openWithoutWindow(m_router);
    } else {
        Q_EMIT openMainWindowRequested();
    }
}

void StatusItemController::showAbout()
{
    if (showAboutAction) {
        showAboutAction();
        return;
    }
    // The application's icon, name and version, wide enough that neither they nor the window's
    // title are cut short.
    auto* box = new QDialog(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    box->setWindowTitle(QStringLiteral("About Vellumet"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("aboutPanel"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(32, 24, 32, 20);
    column->setSpacing(8);
    auto* icon = new QLabel(box);
    icon->setObjectName(QStringLiteral("aboutPanel.icon"));
    const QIcon applicationIcon = QApplication::windowIcon();
    icon->setPixmap((applicationIcon.isNull() ? StatusItemIcon::applicationIcon() : applicationIcon).pixmap(64, 64));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    auto* name = new QLabel(QStringLiteral("Vellumet"), box);
    name->setObjectName(QStringLiteral("aboutPanel.name"));
    QFont nameFont = name->font();
    nameFont.setPointSizeF(nameFont.pointSizeF() * 1.4);
    nameFont.setBold(true);
    name->setFont(nameFont);
    name->setAlignment(Qt::AlignCenter);
    column->addWidget(name);
    auto* version = new QLabel(foundation::ProductPaths::versionDescription(platform::BundleInfo::main()), box);
    version->setObjectName(QStringLiteral("aboutPanel.version"));
    version->setAlignment(Qt::AlignCenter);
    version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(version);
    auto* licence = new QLabel(QStringLiteral("Free software under the GNU GPL, version 3 or later."), box);
    licence->setObjectName(QStringLiteral("aboutPanel.licence"));
    licence->setAlignment(Qt::AlignCenter);
    licence->setWordWrap(true);
    column->addWidget(licence);
    column->addSpacing(8);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, box);
    buttons->setCenterButtons(true);
    connect(buttons, &QDialogButtonBox::accepted, box, &QDialog::accept);
    column->addWidget(buttons);
    box->setMinimumWidth(std::max(320, box->fontMetrics().horizontalAdvance(box->windowTitle()) + 160));
    box->adjustSize();
    box->show();
    box->raise();
    box->activateWindow();
}

void StatusItemController::checkForUpdates()
{
    if (checkForUpdatesAction)
        checkForUpdatesAction();
}

void StatusItemController::restartToUpdate()
{
    if (restartToUpdateAction)
        restartToUpdateAction();
}

void StatusItemController::reportProblem()
{
    if (reportProblemAction)
        reportProblemAction();
}

void StatusItemController::quit()
{
    if (quitAction) {
        quitAction();
        return;
    }
    // After the menu has closed, as the application's own terminate would be.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}

} // namespace vl::app
