#include "quicksearch/panel/quick_search_panel_host.h"

#include "support/log.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace vl::quicksearch {

namespace {

const support::Log& panelHostLog()
{
    static const support::Log log(QStringLiteral("panel"));
    return log;
}

bool isModifierKey(int key)
{
    return key == Qt::Key_Control || key == Qt::Key_Shift || key == Qt::Key_Alt || key == Qt::Key_Meta
        || key == Qt::Key_Super_L || key == Qt::Key_Super_R;
}

} // namespace

QuickSearchPanelHost::QuickSearchPanelHost(bool isOnScreen, QObject* parent)
    : QObject(parent)
    , m_isOnScreen(isOnScreen)
{
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &QuickSearchPanelHost::focusWindowChanged);
}

QuickSearchPanelHost::~QuickSearchPanelHost()
{
    removeMonitors();
    delete m_panel;
}

QRect QuickSearchPanelHost::placement(const QRect& availableArea)
{
    return QRect(availableArea.left() + (availableArea.width() - panelWidth) / 2, availableArea.top() + topGap,
                 panelWidth, panelHeight);
}

void QuickSearchPanelHost::makePanel(QuickSearchPanelOwner* owner, QWidget* rootView)
{
    delete m_panel;
    m_owner = owner;
    auto* window = new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    window->setObjectName(QStringLiteral("commandPalette"));
    window->setAttribute(Qt::WA_TranslucentBackground);
    window->setAttribute(Qt::WA_ShowWithoutActivating, !m_isOnScreen);
    if (!m_isOnScreen)
        window->setWindowFlag(Qt::WindowDoesNotAcceptFocus);
    window->setFixedSize(panelWidth, panelHeight);
    rootView->setParent(window);
    rootView->setGeometry(0, 0, panelWidth, panelHeight);
    m_panel = window;
}

void QuickSearchPanelHost::showPanel()
{
    if (!m_panel)
        return;
    removeMonitors();
    qApp->installEventFilter(this);
    m_watching = true;
    m_reclaims = 0;
    if (watchOutside)
        watchOutside();
    if (presentPanel) {
        presentPanel(*m_panel);
    } else {
        QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (screen)
            m_panel->setGeometry(placement(screen->availableGeometry()));
        m_panel->show();
        m_panel->raise();
        if (m_isOnScreen)
            m_panel->activateWindow();
    }
    QPointer<QuickSearchPanelHost> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->m_panel)
            self->focusSearchField();
    });
}

void QuickSearchPanelHost::orderOut(bool giveKeyboardBack)
{
    if (m_panel && dismissPanel)
        dismissPanel(*m_panel, giveKeyboardBack);
    else if (m_panel)
        m_panel->hide();
    m_wasKey = false;
}

void QuickSearchPanelHost::removeMonitors()
{
    if (!m_watching)
        return;
    qApp->removeEventFilter(this);
    m_watching = false;
    m_composing = false;
    if (stopWatchingOutside)
        stopWatchingOutside();
}

bool QuickSearchPanelHost::isPanelVisible() const
{
    return m_panel && m_panel->isVisible();
}

bool QuickSearchPanelHost::isPanelKey() const
{
    return m_panel && m_panel->isActiveWindow();
}

bool QuickSearchPanelHost::isPanelKeyByWindowManager() const
{
    return isPanelKey() && (!isActiveByWindowManager || isActiveByWindowManager(*m_panel));
}

void QuickSearchPanelHost::makePanelKey()
{
    if (m_panel && m_isOnScreen)
        m_panel->activateWindow();
}

KeyWindow QuickSearchPanelHost::keyWindow() const
{
    QWidget* active = QApplication::activeWindow();
    if (!active)
        return KeyWindow::none;
    return isPanelsOwnWindow(active) ? KeyWindow::panel : KeyWindow::other;
}

bool QuickSearchPanelHost::hasSelectedText() const
{
    if (!m_panel)
        return false;
    if (auto* field = qobject_cast<QLineEdit*>(m_panel->focusWidget()))
        return field->hasSelectedText();
    return false;
}

bool QuickSearchPanelHost::hasMarkedText() const
{
    return m_composing;
}

void QuickSearchPanelHost::focusSearchField()
{
    if (!m_panel)
        return;
    // The first editable, enabled text field, depth first.
    const auto fields = m_panel->findChildren<QLineEdit*>();
    for (QLineEdit* field : fields) {
        if (!field->isReadOnly() && field->isEnabled()) {
            field->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

bool QuickSearchPanelHost::isInPanel(QObject* object) const
{
    auto* widget = qobject_cast<QWidget*>(object);
    return widget && m_panel && (widget == m_panel || m_panel->isAncestorOf(widget));
}

bool QuickSearchPanelHost::isPanelsOwnWindow(const QWidget* window) const
{
    // A pop-up is a window of its own whose parent widget lies in the panel.
    for (const QWidget* widget = window; widget && m_panel; widget = widget->parentWidget()) {
        if (widget == m_panel)
            return true;
    }
    return false;
}

bool QuickSearchPanelHost::isPanelsOwnWindow(const QWindow* window) const
{
    if (!window || !m_panel)
        return false;
    for (const QWindow* w = window; w; w = w->transientParent()) {
        if (w == m_panel->windowHandle())
            return true;
    }
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->windowHandle() == window)
            return isPanelsOwnWindow(widget);
    }
    return false;
}

bool QuickSearchPanelHost::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_owner || !m_panel)
        return false;
    switch (event->type()) {
    case QEvent::InputMethod:
        if (isInPanel(watched))
            m_composing = !static_cast<QInputMethodEvent*>(event)->preeditString().isEmpty();
        return false;
    case QEvent::KeyPress: {
        // Each key reaches the filter once per widget it travels through; only its first
        // delivery, to the focused widget or the window, counts. The focused widget is the
        // focus object of the window that has the keyboard, which is where Qt delivers keys:
        // QApplication's own focus widget can lag behind (it stays empty when the panel takes
        // the keyboard back before Qt noticed it had lost it, as happens when the panel opens
        // again right after a copy), and Ctrl+V would then reach the search field as a paste
        // of the clipboard's text.
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || (widget != QGuiApplication::focusObject() && widget->window() != widget))
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (isModifierKey(key->key())) {
            m_owner->flagsChanged(panelKeyEvent(*key).modifierFlags, isInPanel(watched));
            return false;
        }
        return m_owner->keyDown(panelKeyEvent(*key), isInPanel(watched));
    }
    case QEvent::KeyRelease: {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || widget != QGuiApplication::focusObject())
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (isModifierKey(key->key()))
            m_owner->flagsChanged(panelKeyEvent(*key).modifierFlags, isInPanel(watched));
        return false;
    }
    case QEvent::MouseButtonPress: {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || widget != widget->window())
            return false;
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton || isPanelsOwnWindow(widget))
            return false;
        if (!m_owner->isPresentingConfirmation() && !m_owner->hasOpenHolds()) {
            panelHostLog().debug(QStringLiteral("panel closes: a click outside it"));
            m_owner->closePanel();
        }
        return false;
    }
    default: return false;
    }
}

void QuickSearchPanelHost::focusWindowChanged(QWindow* window)
{
    // The panel's own pop-ups (its menus, a combo box's list) take the keyboard while they are
    // open: the panel keeps it in all but name, and gets it back when they close.
    const bool isKey = m_panel && window && isPanelsOwnWindow(window);
    if (m_wasKey && !isKey && m_owner && isPanelVisible()) {
        // No window of this program has the keyboard. When no other program's window has it
        // either, it went nowhere: the window manager's doing, not the user's (openbox, still
        // handling a window that closed as the panel showed, falls back to no window, and never
        // to a utility window such as the panel). The panel asks for it back instead of closing;
        // another program coming in front, or a click outside, still closes it. A few times per
        // showing, so that a desktop that keeps refusing cannot hold the panel up.
        constexpr int reclaimsPerShowing = 3;
        if (!window && reclaimKeyboard && m_reclaims < reclaimsPerShowing && reclaimKeyboard(*m_panel)) {
            ++m_reclaims;
            panelHostLog().debug(QStringLiteral("panel lost the keyboard to none; asked for it back"));
        } else {
            panelHostLog().debug(QStringLiteral("panel lost the keyboard to %1").arg(window ? window->objectName() : QStringLiteral("none")));
            m_owner->panelDidResignKey();
        }
    }
    m_wasKey = isKey;
}

void QuickSearchPanelHost::noteClickInAnotherApplication()
{
    if (m_owner && m_watching) {
        panelHostLog().debug(QStringLiteral("panel closes: a click in another application"));
        m_owner->closePanel();
    }
}

void QuickSearchPanelHost::noteApplicationActivated(qint64 processIdentifier)
{
    if (!m_owner || !m_watching)
        return;
    if (processIdentifier == QCoreApplication::applicationPid())
        return;
    if (!m_owner->isPresentingConfirmation()) {
        panelHostLog().debug(QStringLiteral("panel closes: application %1 came in front").arg(processIdentifier));
        m_owner->closePanel();
    }
}

} // namespace vl::quicksearch
