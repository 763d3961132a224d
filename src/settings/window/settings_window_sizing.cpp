#include "settings/window/settings_window_sizing.h"

#include "foundation/shell_preferences.h"
#include "support/log.h"
#include "support/scheduler.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QGuiApplication>
#include <QLocale>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <chrono>

namespace vl::settings {

namespace {

const support::Log& fillerLog()
{
    static const support::Log log(QStringLiteral("settings-window"));
    return log;
}

QString rectText(const QRect& rect)
{
    return QStringLiteral("%1x%2+%3+%4").arg(rect.width()).arg(rect.height()).arg(rect.x()).arg(rect.y());
}

// The filler as a static-text element whose value is the published usable area.
class VisibleFrameAccessible : public QAccessibleWidget {
public:
    explicit VisibleFrameAccessible(SettingsWindowFiller* filler)
        : QAccessibleWidget(filler, QAccessible::StaticText)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return static_cast<const SettingsWindowFiller*>(widget())->visibleFrameValue();
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface* visibleFrameAccessibleFactory(const QString& className, QObject* object)
{
    if (className != QLatin1String(SettingsWindowFiller::staticMetaObject.className()))
        return nullptr;
    auto* filler = qobject_cast<SettingsWindowFiller*>(object);
    if (!filler || !filler->reportsVisibleFrame())
        return nullptr;
    return new VisibleFrameAccessible(filler);
}

// The shortest decimal that reads back to the same value; a whole number keeps ".0".
QString shortestDecimal(double value)
{
    QString text = QString::number(value + 0.0, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(u'.'))
        text += QStringLiteral(".0");
    return text;
}

} // namespace

SettingsWindowFiller::SettingsWindowFiller(foundation::ShellPreferences& preferences, bool fitsWindow,
                                           bool reportsVisibleFrame, support::Scheduler& scheduler, QWidget* parent,
                                           Desktop desktop)
    : QWidget(parent)
    , m_preferences(preferences)
    , m_fitsWindow(fitsWindow)
    , m_reportsVisibleFrame(reportsVisibleFrame)
    , m_scheduler(scheduler)
    , m_desktop(std::move(desktop))
{
    static const bool installed = [] {
        QAccessible::installFactory(&visibleFrameAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);

    setFixedSize(0, 0);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);

    if (!m_desktop.mouseButtons)
        m_desktop.mouseButtons = [] { return QGuiApplication::mouseButtons(); };
    if (!m_desktop.visibleFrame) {
        m_desktop.visibleFrame = [](const QWidget& window) -> std::optional<QRect> {
            QScreen* screen = window.screen();
            if (!screen)
                screen = QGuiApplication::primaryScreen();
            if (!screen)
                return std::nullopt;
            return screen->availableGeometry();
        };
    }
    if (!m_desktop.showsWindow) {
        m_desktop.showsWindow = [](const QWidget& window) {
            const QWindow* handle = window.windowHandle();
            return handle && handle->isExposed();
        };
    }
    if (!m_desktop.primaryScreenFrame) {
        m_desktop.primaryScreenFrame = []() -> std::optional<QRect> {
            const auto screens = QGuiApplication::screens();
            if (screens.isEmpty())
                return std::nullopt;
            return screens.first()->geometry();
        };
    }

    if (m_fitsWindow) {
        // A change of any screen's area or of the set of screens re-fits the window.
        auto watchScreen = [this](QScreen* screen) {
            connect(screen, &QScreen::availableGeometryChanged, this, [this] {
                if (m_window)
                    refit();
            });
            connect(screen, &QScreen::geometryChanged, this, [this] {
                if (m_window)
                    refit();
            });
        };
        for (QScreen* screen : QGuiApplication::screens())
            watchScreen(screen);
        connect(qApp, &QGuiApplication::screenAdded, this, [this, watchScreen](QScreen* screen) {
            watchScreen(screen);
            if (m_window)
                refit();
        });
        connect(qApp, &QGuiApplication::screenRemoved, this, [this] {
            if (m_window)
                refit();
        });
    }
    attachToWindow();
}

QWidget* SettingsWindowFiller::managedWindow() const
{
    return m_window.data();
}

bool SettingsWindowFiller::event(QEvent* event)
{
    if (event->type() == QEvent::ParentChange)
        attachToWindow();
    return QWidget::event(event);
}

bool SettingsWindowFiller::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::WindowActivate:
            refit();
            break;
        case QEvent::Show:
        case QEvent::WinIdChange:
            watchWindowHandle();
            break;
        default:
            break;
        }
    }
    return false;
}

void SettingsWindowFiller::attachToWindow()
{
    if (m_window)
        m_window->removeEventFilter(this);
    disconnect(m_screenChanged);
    m_window = nullptr;

    QWidget* window = parentWidget() ? this->window() : nullptr;
    if (!window || !m_fitsWindow)
        return;
    m_window = window;
    window->installEventFilter(this);
    watchWindowHandle();
    schedule(0, [](SettingsWindowFiller& filler) { filler.refit(); });
}

void SettingsWindowFiller::watchWindowHandle()
{
    if (!m_window || !m_window->windowHandle())
        return;
    disconnect(m_screenChanged);
    m_screenChanged = connect(m_window->windowHandle(), &QWindow::screenChanged, this, [this] { refit(); });
}

void SettingsWindowFiller::schedule(int delayMs, std::function<void(SettingsWindowFiller&)> step)
{
    QPointer<SettingsWindowFiller> self(this);
    m_scheduler.schedule(std::chrono::milliseconds(delayMs), [self, step = std::move(step)] {
        if (self)
            step(*self);
    });
}

void SettingsWindowFiller::refit()
{
    fillerLog().debug(QStringLiteral("settings window refit visible=%1 filled=%2 allowed=%3")
                          .arg(m_window && m_window->isVisible())
                          .arg(m_preferences.didFillSettingsWindow())
                          .arg(!m_fillAllowed || m_fillAllowed()));
    if (m_preferences.didFillSettingsWindow() || (m_fillAllowed && !m_fillAllowed()))
        shrinkToScreen();
    else
        fill(1);
    reportVisibleFrame();
}

std::optional<QRect> SettingsWindowFiller::visibleFrameOf(const QWidget& window) const
{
    return m_desktop.visibleFrame(window);
}

QRect SettingsWindowFiller::frameOf(const QWidget& window)
{
    return window.frameGeometry();
}

void SettingsWindowFiller::setFrame(QWidget& window, const QRect& frame)
{
    // Qt places a window by its client area; the decorations add the difference.
    const QRect outer = window.frameGeometry();
    const QRect inner = window.geometry();
    const QMargins margins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                           outer.bottom() - inner.bottom());
    window.setGeometry(frame.marginsRemoved(margins));
}

void SettingsWindowFiller::fill(int attempt, int waits)
{
    if (!m_window || !m_window->isVisible())
        return;
    const auto visible = visibleFrameOf(*m_window);
    if (!visible || m_preferences.didFillSettingsWindow() || (m_fillAllowed && !m_fillAllowed()))
        return;
    // A frame asked for while the window manager was still taking the window in was lost on a
    // busy desktop (the manager placed the window at its old size), while Qt kept the size asked
    // for as the window's own: the check found the frame filled, and the window stayed small for
    // good. The frame is asked for once the window shows.
    if (!m_desktop.showsWindow(*m_window) && waits < maximumAnswerWaits) {
        if (waits == 0)
            fillerLog().debug(QStringLiteral("settings window fill waits for the window system attempt=%1").arg(attempt));
        schedule(fillCheckDelayMs, [attempt, waits](SettingsWindowFiller& filler) { filler.fill(attempt, waits + 1); });
        return;
    }
    fillerLog().debug(QStringLiteral("settings window fill attempt=%1 frame=%2 visible=%3")
                          .arg(attempt)
                          .arg(rectText(frameOf(*m_window)), rectText(*visible)));
    setFrame(*m_window, *visible);
    const QRect used = *visible;
    schedule(fillCheckDelayMs, [used, attempt](SettingsWindowFiller& filler) { filler.confirmFill(used, attempt); });
}

void SettingsWindowFiller::confirmFill(const QRect& usedVisibleFrame, int attempt)
{
    if (!m_window || !m_window->isVisible() || m_preferences.didFillSettingsWindow())
        return;
    const QRect visible = visibleFrameOf(*m_window).value_or(usedVisibleFrame);
    // A window system that will not take the frame (a maximum size, a tiling manager) gets three
    // tries; then the fill counts as done and only the re-fit runs from now on.
    if (frameOf(*m_window) == visible || attempt >= maximumFillAttempts) {
        fillerLog().debug(QStringLiteral("settings window fill done attempt=%1 frame=%2 visible=%3")
                              .arg(attempt)
                              .arg(rectText(frameOf(*m_window)), rectText(visible)));
        m_preferences.setDidFillSettingsWindow(true);
        shrinkToScreen();
    } else {
        fill(attempt + 1);
    }
}

void SettingsWindowFiller::shrinkToScreen()
{
    if (!m_window || !m_window->isVisible() || m_window->isFullScreen())
        return;
    const auto visible = visibleFrameOf(*m_window);
    if (!visible)
        return;
    // Resizing under a window the user is dragging fights the drag: wait for the button's release.
    if (m_desktop.mouseButtons() != Qt::NoButton) {
        schedule(mouseRetryDelayMs, [](SettingsWindowFiller& filler) { filler.shrinkToScreen(); });
        return;
    }
    const QRect frame = frameOf(*m_window);
    const QSize decorations = frame.size() - m_window->geometry().size();
    const QSize minimum = m_window->minimumSize() + decorations;
    if (const auto fitted = fittedFrame(frame, *visible, minimum.width(), minimum.height())) {
        fillerLog().debug(QStringLiteral("settings window fit frame=%1 to=%2").arg(rectText(frame), rectText(*fitted)));
        setFrame(*m_window, *fitted);
    }
}

std::optional<QRect> SettingsWindowFiller::fittedFrame(const QRect& frame, const QRect& visible, int minimumWidth,
                                                       int minimumHeight)
{
    if (frame.width() <= visible.width() && frame.height() <= visible.height())
        return std::nullopt;
    const int width = std::max(minimumWidth, std::min(visible.width(), frame.width()));
    const int height = std::max(minimumHeight, std::min(visible.height(), frame.height()));
    // The left and top edges win over the right and bottom ones, so a window larger than the
    // area keeps its title bar reachable.
    const int x = std::max(visible.left(), std::min(visible.left() + visible.width() - width, frame.left()));
    const int y = std::max(visible.top(), std::min(visible.top() + visible.height() - height, frame.top()));
    const QRect fitted(x, y, width, height);
    if (fitted == frame)
        return std::nullopt;
    return fitted;
}

QString SettingsWindowFiller::visibleFrameText(const QRectF& visible, const QRectF& primaryScreen)
{
    // Upward y from the bottom edge of the primary screen.
    const double primaryBottom = primaryScreen.y() + primaryScreen.height();
    const double minY = primaryBottom - (visible.y() + visible.height());
    return QStringList{shortestDecimal(visible.x()), shortestDecimal(minY), shortestDecimal(visible.width()),
                       shortestDecimal(visible.height()), shortestDecimal(primaryScreen.height())}
        .join(u',');
}

void SettingsWindowFiller::reportVisibleFrame()
{
    if (!m_reportsVisibleFrame)
        return;
    setObjectName(QStringLiteral("settings.visibleFrame"));
    schedule(reportDelayMs, [](SettingsWindowFiller& filler) { filler.publishVisibleFrame(); });
}

void SettingsWindowFiller::publishVisibleFrame()
{
    if (!m_window)
        return;
    const auto visible = visibleFrameOf(*m_window);
    const auto primary = m_desktop.primaryScreenFrame();
    if (!visible || !primary)
        return;
    const QString value = visibleFrameText(QRectF(*visible), QRectF(*primary));
    if (value == m_visibleFrameValue)
        return;
    m_visibleFrameValue = value;
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent changed(this, value);
        QAccessible::updateAccessibility(&changed);
    }
}

} // namespace vl::settings
