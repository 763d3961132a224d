#include "recording/control/views/recording_overlay_windows.h"

#include "recording/control/views/recording_hover_labels.h"
#include "recording/control/views/recording_picker_bar.h"
#include "recording/control/views/recording_picker_view.h"

#include "platform/overlay/desktop_compositing.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPalette>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <QPainter>
#include <QPainterPath>

namespace vl::recording {

namespace {

constexpr Qt::WindowFlags panelFlags =
    Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::BypassWindowManagerHint | Qt::Tool;

// Dims a screen outside the recorded area and outlines the area.
class RecordingAreaHighlightView final : public QWidget {
public:
    RecordingAreaHighlightView(QRectF area, QWidget* parent = nullptr)
        : QWidget(parent, panelFlags)
        , m_area(area)
    {
        setObjectName(QStringLiteral("screencastAreaHighlight"));
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shade;
        shade.addRect(QRectF(rect()));
        QPainterPath hole;
        hole.addRect(m_area);
        painter.fillPath(shade.subtracted(hole), QColor(0, 0, 0, int(0.28 * 255)));
        painter.setPen(QPen(QColor(255, 255, 255, int(0.7 * 255)), 1));
        painter.drawRect(m_area.adjusted(-1.5, -1.5, 1.5, 1.5));
    }

private:
    QRectF m_area;
};

void closePanels(std::vector<QPointer<QWidget>>& panels)
{
    for (const auto& panel : panels)
        if (panel) {
            panel->hide();
            panel->deleteLater();
        }
    panels.clear();
}

} // namespace

RecordingOverlayWindows::RecordingOverlayWindows(Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    m_dropSpares.setSingleShot(true);
    m_dropSpares.setInterval(spareLifeMs);
    connect(&m_dropSpares, &QTimer::timeout, this, &RecordingOverlayWindows::dropSparePanels);
}

RecordingOverlayWindows::~RecordingOverlayWindows()
{
    hidePicker();
    for (const auto& panel : m_sparePanels)
        delete panel.data();
    for (auto* panels : {&m_countdownPanels, &m_highlightPanels})
        for (const auto& panel : *panels)
            delete panel.data();
}

QRect RecordingOverlayWindows::topLeftFrame(const QRectF& yUp) const
{
    return m_layout.toTopLeft(yUp).toAlignedRect();
}

void RecordingOverlayWindows::placeBar()
{
    auto* panel = m_bar ? qobject_cast<QWidget*>(m_bar->parent()) : nullptr;
    if (!panel)
        return;
    m_bar->adjustSize();
    // Centred, clear of the desktop's panels, and at least 8 points from the screen's sides.
    const int width = std::min(m_bar->width(), std::max(0, panel->width() - 16));
    m_bar->resize(width, m_bar->height());
    m_bar->move((panel->width() - width) / 2, panel->height() - m_bar->height() - int(std::lround(m_barInset)));
}

void RecordingOverlayWindows::showPicker(RecordingPickerModel* picker, std::function<void()> confirm,
                                         std::function<void()> cancel)
{
    hidePicker();
    if (!picker)
        return;
    m_picker = picker;
    m_layout = picker->layout();
    m_confirm = std::move(confirm);
    m_cancelPicker = std::move(cancel);
    const auto confirmNow = [this] {
        if (m_confirm)
            m_confirm();
    };
    m_dropSpares.stop();
    std::vector<QPointer<RecordingPickerView>> spares;
    spares.swap(m_sparePanels);
    for (const RecordingScreen& screen : m_layout.screens) {
        const QRect placed = topLeftFrame(screen.frame);
        RecordingPickerView* panel = nullptr;
        // A kept panel of the same place and size takes the new still into its own buffers.
        const auto kept = std::find_if(spares.begin(), spares.end(), [&](const QPointer<RecordingPickerView>& spare) {
            return spare && spare->geometry() == placed;
        });
        if (kept != spares.end()) {
            panel = kept->data();
            spares.erase(kept);
            std::function<void(QImage&)> grab;
            if (m_options.grabStill)
                grab = [this, &screen](QImage& into) { m_options.grabStill(screen, into); };
            panel->reopen(*picker, screen, confirmNow, grab);
        } else {
            QImage still;
            if (m_options.grabStill)
                m_options.grabStill(screen, still);
            panel = new RecordingPickerView(*picker, screen, std::move(still), confirmNow);
            panel->setWindowFlags(panelFlags);
            panel->setObjectName(QStringLiteral("screencastPicker"));
            panel->setGeometry(placed);
            panel->installEventFilter(this);
            panel->setFocusPolicy(Qt::StrongFocus);
        }
        m_pickerPanels.emplace_back(panel);
        if (picker->pointerScreen() && picker->pointerScreen()->id == screen.id) {
            m_bar = new RecordingPickerBar(*picker, confirmNow, [this] {
                if (m_cancelPicker)
                    m_cancelPicker();
            }, QStringLiteral("ScreenGrabs"), panel);
            m_barInset = 28;
            if (m_options.visibleFrame)
                m_barInset += std::max(0.0, minY(m_options.visibleFrame(screen)) - minY(screen.frame));
            placeBar();
            m_bar->show();
            panel->setBar(m_bar);
        }
    }
    // Panels no screen took any more (the screens changed) go now.
    for (const auto& spare : spares)
        delete spare.data();
    picker->onChange = [this] {
        for (const auto& panel : m_pickerPanels)
            if (panel)
                panel->update();
        if (m_bar) {
            m_bar->refresh();
            placeBar();
        }
    };
    if (!m_options.showsWindows)
        return;
    for (const auto& panel : m_pickerPanels)
        panel->show();
    if (m_bar)
        for (QWidget* control : m_bar->findChildren<QWidget*>())
            if (!control->toolTip().isEmpty())
                RecordingHoverLabels::shared().track(control);
    if (!m_pickerPanels.empty()) {
        // Panels that bypass the window manager get no focus from it: the picker takes the keyboard.
        m_pickerPanels.front()->activateWindow();
        m_pickerPanels.front()->setFocus();
        m_pickerPanels.front()->grabKeyboard();
    }
}

bool RecordingOverlayWindows::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (m_confirm)
                m_confirm();
            return true;
        }
        if (key == Qt::Key_Escape) {
            if (m_escape)
                m_escape();
            else if (m_cancelPicker)
                m_cancelPicker();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void RecordingOverlayWindows::hidePicker()
{
    if (m_picker)
        m_picker->onChange = nullptr;
    m_picker = nullptr;
    for (const auto& panel : m_pickerPanels)
        if (panel) {
            if (m_options.showsWindows)
                RecordingHoverLabels::shared().surfaceHidden(panel);
            panel->releaseKeyboard();
            panel->hide();
            panel->park();
            m_sparePanels.push_back(panel);
        }
    m_pickerPanels.clear();
    m_bar = nullptr;
    if (!m_sparePanels.empty())
        m_dropSpares.start();
}

void RecordingOverlayWindows::dropSparePanels()
{
    m_dropSpares.stop();
    for (const auto& panel : m_sparePanels)
        if (panel)
            panel->deleteLater();
    m_sparePanels.clear();
}

void RecordingOverlayWindows::showCountdown(int seconds, const QList<QRectF>& frames, std::function<void()> cancel)
{
    m_countdown.setRemaining(seconds);
    if (!m_countdownPanels.empty())
        return;
    for (const QRectF& frame : frames) {
        auto* panel = new RecordingCountdownView(m_countdown, cancel);
        panel->setWindowFlags(panelFlags);
        panel->setObjectName(QStringLiteral("screencastCountdown"));
        panel->setAttribute(Qt::WA_TranslucentBackground);
        // Centred on the frame, and kept inside the screen that holds most of it.
        constexpr double side = RecordingCountdownView::side;
        QPointF origin(frame.center().x() - side / 2, frame.center().y() - side / 2);
        if (const auto screen = m_layout.screenForRect(frame))
            origin = QPointF(std::max(minX(screen->frame), std::min(maxX(screen->frame) - side, origin.x())),
                             std::max(minY(screen->frame), std::min(maxY(screen->frame) - side, origin.y())));
        panel->move(topLeftFrame(QRectF(origin, QSizeF(side, side))).topLeft());
        m_countdownPanels.emplace_back(panel);
        if (m_options.showsWindows) {
            panel->show();
            platform::cutToDrawingWithoutCompositor(*panel);
        }
    }
}

void RecordingOverlayWindows::hideCountdown() { closePanels(m_countdownPanels); }

void RecordingOverlayWindows::showAreaHighlight(const RecordingPickedArea& area)
{
    hideAreaHighlight();
    const auto screen = m_layout.screenWithID(area.display);
    if (!screen)
        return;
    const QRect screenFrame = topLeftFrame(screen->frame);
    const QRectF local = QRectF(topLeftFrame(area.rect)).translated(-screenFrame.topLeft());
    auto* panel = new RecordingAreaHighlightView(local);
    panel->setGeometry(screenFrame);
    m_highlightPanels.emplace_back(panel);
    if (m_options.showsWindows) {
        panel->show();
        // Without a compositor the dimming would be solid black: the panel keeps only its outline.
        platform::cutToDrawingWithoutCompositor(*panel);
    }
}

void RecordingOverlayWindows::hideAreaHighlight() { closePanels(m_highlightPanels); }

void RecordingOverlayWindows::showGettingReady()
{
    if (!m_options.notices)
        return;
    // Stays until the picker (or its failure) takes it down.
    m_gettingReadyNotice = m_options.notices->notify(QStringLiteral("Getting ready…"), QStringLiteral("record.circle"),
                                                     QGuiApplication::palette().color(QPalette::PlaceholderText),
                                                     std::nullopt, std::numeric_limits<double>::infinity());
}

void RecordingOverlayWindows::hideGettingReady()
{
    const std::optional<qint64> notice = std::exchange(m_gettingReadyNotice, std::nullopt);
    // Only while it is still ours: a notice shown since stays.
    auto* timed = dynamic_cast<app::TimedNoticePresenting*>(m_options.notices);
    if (notice && timed && timed->shownNotice() == notice)
        timed->dismiss();
}

void RecordingOverlayWindows::showWarning(const QString& message)
{
    if (m_options.warn)
        m_options.warn(message);
}

} // namespace vl::recording
