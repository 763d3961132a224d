#include "recording/control/views/recording_drawing_toolbar.h"

#include "platform/overlay/desktop_compositing.h"
#include "recording/control/control_bar_placement.h"
#include "recording/control/recording_screen_layout.h"
#include "recording/control/views/recording_hover_labels.h"
#include "recording/control/views/recording_overlays.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

namespace vl::recording {

namespace {

QString drawingToolTitle(RecordingDrawingTool tool)
{
    switch (tool) {
    case RecordingDrawingTool::pen: return QStringLiteral("Pen");
    case RecordingDrawingTool::arrow: return QStringLiteral("Arrow");
    case RecordingDrawingTool::highlighter: return QStringLiteral("Highlighter");
    case RecordingDrawingTool::rectangle: return QStringLiteral("Rectangle");
    }
    return {};
}

// Linux has no system symbol names: the tools are drawn by glyphs.
QString drawingToolGlyph(RecordingDrawingTool tool)
{
    switch (tool) {
    case RecordingDrawingTool::pen: return QStringLiteral("✎");
    case RecordingDrawingTool::arrow: return QStringLiteral("↗");
    case RecordingDrawingTool::highlighter: return QStringLiteral("▍");
    case RecordingDrawingTool::rectangle: return QStringLiteral("▭");
    }
    return {};
}

QString drawingColorTitle(RecordingDrawingColor color)
{
    const QString raw = toString(color);
    return raw.left(1).toUpper() + raw.mid(1);
}

const QString toolbarButtonStyle = QStringLiteral(
    "QPushButton { color: rgba(255,255,255,230); background: transparent; border: none; border-radius: 8px;"
    " font-size: 13px; font-weight: 600; padding: 0 %1px; }"
    "QPushButton:hover:enabled { background: rgba(255,255,255,26); }"
    "QPushButton:checked { background: rgba(255,255,255,41); }"
    "QPushButton:pressed:enabled { background: rgba(255,255,255,56); }"
    "QPushButton:disabled { color: rgba(255,255,255,77); }");

// A colour's dot, ringed in white while it is the chosen one.
class RecordingDrawingSwatch final : public QPushButton {
public:
    RecordingDrawingSwatch(RecordingDrawingColor color, QWidget* parent)
        : QPushButton(parent)
        , m_color(color)
    {
        setFixedSize(26, 30);
        setCheckable(true);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPointF centre = QRectF(rect()).center();
        painter.setPen(Qt::NoPen);
        painter.setBrush(systemColor(m_color));
        painter.drawEllipse(centre, 7, 7);
        if (isChecked()) {
            painter.setPen(QPen(QColor(255, 255, 255, 230), 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(centre, 9.25, 9.25);
        }
    }

private:
    RecordingDrawingColor m_color;
};

} // namespace

RecordingDrawingToolbar::RecordingDrawingToolbar(RecordingOverlays& overlays, bool ordersPanelIn)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint
                           | Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint)
    , m_overlays(&overlays)
    , m_ordersPanelIn(ordersPanelIn)
{
    setObjectName(QStringLiteral("screencastDrawingTools"));
    setAccessibleName(QStringLiteral("Drawing tools"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    // Translucent whether a compositing manager runs or not, and cut to its drawing without one
    // (as it shows and whenever the manager comes or goes): the tools serve every take of the run.
    setAttribute(Qt::WA_TranslucentBackground);
    platform::followCompositingWithCut(*this);
    setFocusPolicy(Qt::NoFocus);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 6, 6, 6);
    row->setSpacing(2);
    row->setSizeConstraint(QLayout::SetFixedSize);
    const auto add = [this, row](QPushButton* b, const QString& identifier, const QString& help,
                                 std::function<void()> action) {
        b->setObjectName(identifier);
        b->setFocusPolicy(Qt::NoFocus);
        b->setToolTip(help);
        b->setAccessibleDescription(help);
        connect(b, &QPushButton::clicked, this, [this, action = std::move(action)] {
            if (m_overlays)
                action();
        });
        row->addWidget(b);
    };
    for (const RecordingDrawingTool tool : allRecordingDrawingTools) {
        auto* b = new QPushButton(drawingToolGlyph(tool), this);
        b->setFixedSize(30, 30);
        b->setCheckable(true);
        b->setStyleSheet(toolbarButtonStyle.arg(0));
        b->setAccessibleName(drawingToolTitle(tool));
        add(b, QStringLiteral("screencast.draw.tool.") + toString(tool), drawingToolTitle(tool), [this, tool] {
            RecordingDrawingStyle style = m_overlays->style();
            style.tool = tool;
            m_overlays->setStyle(style);
        });
    }
    for (const RecordingDrawingColor color : allRecordingDrawingColors) {
        auto* b = new RecordingDrawingSwatch(color, this);
        b->setAccessibleName(drawingColorTitle(color));
        add(b, QStringLiteral("screencast.draw.color.") + toString(color), drawingColorTitle(color), [this, color] {
            RecordingDrawingStyle style = m_overlays->style();
            style.color = color;
            m_overlays->setStyle(style);
        });
    }
    for (const RecordingMarkLifetime lifetime : allRecordingMarkLifetimes) {
        const bool fades = lifetime == RecordingMarkLifetime::fades;
        auto* b = new QPushButton(fades ? QStringLiteral("Fade") : QStringLiteral("Stay"), this);
        b->setFixedHeight(30);
        b->setCheckable(true);
        b->setStyleSheet(toolbarButtonStyle.arg(9).replace(QStringLiteral("13px"), QStringLiteral("12px")));
        add(b, QStringLiteral("screencast.draw.") + toString(lifetime),
            fades ? QStringLiteral("New marks fade a few seconds after you draw them")
                  : QStringLiteral("New marks stay until you clear them"),
            [this, lifetime] {
                RecordingDrawingStyle style = m_overlays->style();
                style.lifetime = lifetime;
                m_overlays->setStyle(style);
            });
    }
    auto* undo = new QPushButton(QStringLiteral("↶"), this);
    undo->setFixedSize(30, 30);
    undo->setStyleSheet(toolbarButtonStyle.arg(0));
    undo->setAccessibleName(QStringLiteral("Undo"));
    add(undo, QStringLiteral("screencast.draw.undo"), QStringLiteral("Undo the last mark (Ctrl+Z)"),
        [this] { m_overlays->undo(); });
    auto* clear = new QPushButton(QStringLiteral("⌫"), this);
    clear->setFixedSize(30, 30);
    clear->setStyleSheet(toolbarButtonStyle.arg(0));
    clear->setAccessibleName(QStringLiteral("Clear"));
    add(clear, QStringLiteral("screencast.draw.clear"), QStringLiteral("Clear the drawing (Backspace). Esc stops drawing."),
        [this] { m_overlays->clear(); });
    connect(&overlays, &RecordingOverlays::changed, this, &RecordingDrawingToolbar::refresh);
    refresh();
    if (m_ordersPanelIn)
        for (QPushButton* b : findChildren<QPushButton*>())
            RecordingHoverLabels::shared().track(b);
}

QPushButton* RecordingDrawingToolbar::button(const QString& identifier) const
{
    return findChild<QPushButton*>(identifier);
}

void RecordingDrawingToolbar::setShowing(bool showing)
{
    m_isShowing = showing;
    refresh();
    if (!m_ordersPanelIn)
        return;
    if (showing) {
        adjustSize();
        show();
        raise();
        platform::cutToDrawingWithoutCompositor(*this);
    } else {
        RecordingHoverLabels::shared().surfaceHidden(this);
        hide();
    }
}

void RecordingDrawingToolbar::refresh()
{
    if (!m_overlays)
        return;
    const RecordingDrawingStyle style = m_overlays->style();
    const auto mark = [this](const QString& identifier, bool on) {
        QPushButton* b = button(identifier);
        b->setChecked(on);
        b->setAccessibleDescription(on ? QStringLiteral("Selected") : QString());
    };
    for (const RecordingDrawingTool tool : allRecordingDrawingTools)
        mark(QStringLiteral("screencast.draw.tool.") + toString(tool), style.tool == tool);
    for (const RecordingDrawingColor color : allRecordingDrawingColors)
        mark(QStringLiteral("screencast.draw.color.") + toString(color), style.color == color);
    for (const RecordingMarkLifetime lifetime : allRecordingMarkLifetimes)
        mark(QStringLiteral("screencast.draw.") + toString(lifetime), style.lifetime == lifetime);
    button(QStringLiteral("screencast.draw.undo"))->setEnabled(m_overlays->hasMarks());
    button(QStringLiteral("screencast.draw.clear"))->setEnabled(m_overlays->hasMarks());
    update();
}

QPointF RecordingDrawingToolbar::toolbarOrigin(const std::optional<QRectF>& bar, QSizeF size,
                                               const QRectF& visibleFrame)
{
    QPointF origin;
    if (!bar) {
        origin = QPointF(visibleFrame.center().x() - size.width() / 2, minY(visibleFrame) + 80);
    } else {
        origin = QPointF(bar->center().x() - size.width() / 2, maxY(*bar) + 8);
        if (origin.y() + size.height() > maxY(visibleFrame))
            origin.setY(minY(*bar) - 8 - size.height());
    }
    return ControlBarPlacement::clamp(origin, size, visibleFrame);
}

void RecordingDrawingToolbar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    painter.fillPath(shape, QColor::fromRgbF(0.075, 0.075, 0.075));
    painter.setPen(QPen(QColor(255, 255, 255, 36), 1));
    painter.drawPath(shape);
}

} // namespace vl::recording
