#include "recording/control/views/control_bar_view.h"

#include "recording/control/views/control_bar_meter.h"
#include "recording/control/views/recording_hover_labels.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedLayout>

namespace vl::recording {

namespace {

// The red recording dot before the timer: pulses while recording, dims while paused.
class ControlBarRecordingDot final : public QWidget {
public:
    explicit ControlBarRecordingDot(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(8, 8);
    }
    double opacity = 1;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        QColor red(255, 59, 48);
        red.setAlphaF(float(opacity));
        painter.setBrush(red);
        painter.drawEllipse(QRectF(rect()));
    }
};

// The handle the bar is dragged by: it moves the bar's window itself (the panel has no frame and
// the window manager leaves it alone) and tells the view when a drag ends.
class ControlBarDragHandle final : public QLabel {
public:
    ControlBarDragHandle(QWidget* parent, std::function<void()> moved)
        : QLabel(QStringLiteral("≡"), parent)
        , m_moved(std::move(moved))
    {
        setCursor(Qt::OpenHandCursor);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        m_grab = event->globalPosition().toPoint() - window()->pos();
        m_dragging = true;
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (m_dragging)
            window()->move(event->globalPosition().toPoint() - m_grab);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (!m_dragging || event->button() != Qt::LeftButton)
            return;
        m_dragging = false;
        if (m_moved)
            m_moved();
    }

private:
    std::function<void()> m_moved;
    QPoint m_grab;
    bool m_dragging = false;
};

// A control of the bar painted by itself: style sheets cost more to paint than the whole bar may
// take 30 times a second. Icon buttons: a glyph on a white fill by state (pressed, on, hovered);
// text buttons: a rounded tint, filled (Stop) or faint.
class ControlBarButton final : public QPushButton {
public:
    ControlBarButton(const QString& text, QWidget* parent, bool isText, QColor tint = Qt::white, bool filled = false)
        : QPushButton(text, parent)
        , m_isText(isText)
        , m_tint(tint)
        , m_filled(filled)
    {
        setAttribute(Qt::WA_Hover);
        QFont f = font();
        f.setPixelSize(isText ? 12 : 13);
        f.setWeight(QFont::DemiBold);
        setFont(f);
        if (isText) {
            setFixedHeight(26);
            setFixedWidth(QFontMetrics(f).horizontalAdvance(text) + 22);
        }
    }
    bool isWarning = false;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF area = QRectF(rect());
        const bool pressed = isDown();
        if (m_isText) {
            QColor fill = m_tint;
            fill.setAlphaF(float(m_filled ? (pressed ? 0.75 : 0.9) : (pressed ? 0.32 : 0.18)));
            painter.setOpacity(isEnabled() ? 1.0 : 0.4);
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            painter.drawRoundedRect(area, 8, 8);
            painter.setPen(m_filled ? QColor(Qt::white) : m_tint);
        } else {
            double opacity = 0;
            if (isEnabled())
                opacity = pressed ? 0.22 : isChecked() ? 0.16 : underMouse() ? 0.1 : 0;
            if (opacity > 0) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(QColor::fromRgbF(1, 1, 1, float(opacity)));
                painter.drawRoundedRect(area, 8, 8);
            }
            const QColor orange(255, 149, 0);
            painter.setPen(isWarning ? orange : QColor::fromRgbF(1, 1, 1, isEnabled() ? 0.9f : 0.3f));
        }
        // Colour-emoji glyphs are PNG pictures the font decodes at each drawing: the label is drawn
        // once per text and colour and reused.
        const QColor ink = painter.pen().color();
        const qreal ratio = devicePixelRatioF();
        if (m_label.isNull() || m_labelText != text() || m_labelInk != ink || m_label.size() != size() * ratio) {
            m_label = QImage(size() * ratio, QImage::Format_ARGB32_Premultiplied);
            m_label.setDevicePixelRatio(ratio);
            m_label.fill(Qt::transparent);
            QPainter glyphs(&m_label);
            glyphs.setRenderHint(QPainter::TextAntialiasing);
            glyphs.setPen(ink);
            glyphs.setFont(font());
            glyphs.drawText(QRectF(QPointF(0, 0), QSizeF(size())), Qt::AlignCenter, text());
            m_labelText = text();
            m_labelInk = ink;
        }
        painter.drawImage(QPointF(0, 0), m_label);
    }

private:
    QImage m_label;
    QString m_labelText;
    QColor m_labelInk;
    bool m_isText;
    QColor m_tint;
    bool m_filled;
};

QFrame* barDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedSize(1, 18);
    line->setStyleSheet(QStringLiteral("background: rgba(255,255,255,38);"));
    line->setContentsMargins(3, 0, 3, 0);
    return line;
}

// Linux has no system symbol names: each symbol of the bar is drawn by a glyph.
QString glyph(const QString& symbol)
{
    static const QHash<QString, QString> glyphs{
        {QStringLiteral("pause.fill"), QStringLiteral("❚❚")},     {QStringLiteral("play.fill"), QStringLiteral("▶")},
        {QStringLiteral("pencil"), QStringLiteral("✎")},          {QStringLiteral("mic.fill"), QStringLiteral("🎙")},
        {QStringLiteral("mic.slash.fill"), QStringLiteral("🎙̸")}, {QStringLiteral("mic.slash"), QStringLiteral("🎙̸")},
        {QStringLiteral("speaker.wave.2.fill"), QStringLiteral("🔊")}, {QStringLiteral("speaker.slash.fill"), QStringLiteral("🔇")},
        {QStringLiteral("speaker.slash"), QStringLiteral("🔇")},  {QStringLiteral("arrow.counterclockwise"), QStringLiteral("↺")},
        {QStringLiteral("trash"), QStringLiteral("🗑")},
    };
    return glyphs.value(symbol, symbol);
}

} // namespace

ControlBarView::ControlBarView(ControlBarModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(&model)
    , m_clock(&bar_meter::referenceSeconds)
{
    m_meterTicks.setInterval(bar_meter::meterIntervalMs);
    m_dotTicks.setInterval(bar_meter::dotIntervalMs);
    connect(&m_meterTicks, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    connect(&m_dotTicks, &QTimer::timeout, this, [this] { updateDot(); });
    setObjectName(QStringLiteral("screencast.bar"));
    setAccessibleName(QStringLiteral("Recording controls"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 6, 7, 6);
    row->setSpacing(4);
    // The bar is always its ideal size.
    row->setSizeConstraint(QLayout::SetFixedSize);

    auto* handle = new ControlBarDragHandle(this, [this] {
        if (onMoved)
            onMoved();
    });
    handle->setObjectName(QStringLiteral("screencast.bar.handle"));
    handle->setFixedSize(18, 30);
    handle->setAlignment(Qt::AlignCenter);
    QPalette handlePalette = handle->palette();
    handlePalette.setColor(QPalette::WindowText, QColor(255, 255, 255, 89));
    handle->setPalette(handlePalette);
    QFont handleFont = handle->font();
    handleFont.setPixelSize(12);
    handleFont.setBold(true);
    handle->setFont(handleFont);
    handle->setToolTip(QStringLiteral("Drag to move"));
    row->addWidget(handle);

    auto* status = new QWidget(this);
    auto* statusRow = new QHBoxLayout(status);
    statusRow->setContentsMargins(4, 0, 4, 0);
    statusRow->setSpacing(7);
    m_dot = new ControlBarRecordingDot(status);
    statusRow->addWidget(m_dot);
    m_timer = new QLabel(status);
    m_timer->setObjectName(QStringLiteral("screencast.bar.timer"));
    m_timer->setAccessibleName(QStringLiteral("Recorded"));
    m_timer->setFixedWidth(46);
    QFont timerFont = m_timer->font();
    timerFont.setPixelSize(13);
    timerFont.setWeight(QFont::DemiBold);
    m_timer->setFont(timerFont);
    statusRow->addWidget(m_timer);
    row->addWidget(status);
    row->addWidget(barDivider(this));

    auto* layers = new QWidget(this);
    auto* stack = new QStackedLayout(layers);
    stack->setStackingMode(QStackedLayout::StackAll);
    m_controls = new QWidget(layers);
    auto* controls = new QHBoxLayout(m_controls);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(2);
    iconButton(controls, QStringLiteral("screencast.bar.pause"), [this] { m_model->togglePause(); });
    iconButton(controls, QStringLiteral("screencast.bar.draw"), [this] { m_model->toggleDrawing(); })->setCheckable(true);
    iconButton(controls, QStringLiteral("screencast.bar.microphone"),
               [this] { m_model->toggleAudio(RecordingAudioSource::microphone); });
    iconButton(controls, QStringLiteral("screencast.bar.systemAudio"),
               [this] { m_model->toggleAudio(RecordingAudioSource::systemAudio); });
    controls->addWidget(barDivider(m_controls));
    iconButton(controls, QStringLiteral("screencast.bar.restart"), [this] { m_model->ask(ControlBarQuestion::restart); });
    iconButton(controls, QStringLiteral("screencast.bar.discard"), [this] { m_model->ask(ControlBarQuestion::discard); });
    controls->addWidget(barDivider(m_controls));
    textButton(controls, QStringLiteral("screencast.bar.stop"), QStringLiteral("Stop"), QColor(255, 59, 48), true,
               [this] { static_cast<void>(m_model->stop()); });
    stack->addWidget(m_controls);
    // Hidden under a question, the controls keep their room, so the bar keeps its width.
    QSizePolicy keepsRoom = m_controls->sizePolicy();
    keepsRoom.setRetainSizeWhenHidden(true);
    m_controls->setSizePolicy(keepsRoom);

    m_confirmation = new QWidget(layers);
    auto* confirm = new QHBoxLayout(m_confirmation);
    confirm->setContentsMargins(0, 0, 0, 0);
    confirm->setSpacing(6);
    confirm->addStretch();
    m_question = new QLabel(m_confirmation);
    m_question->setObjectName(QStringLiteral("screencast.bar.question"));
    m_question->setStyleSheet(QStringLiteral("color: white; font-size: 12px; font-weight: 600; padding: 0 6px;"));
    confirm->addWidget(m_question);
    const auto answer = [this] { static_cast<void>(m_model->confirm()); };
    textButton(confirm, QStringLiteral("screencast.bar.confirmDiscard"), QStringLiteral("Discard"), QColor(255, 59, 48),
               false, answer);
    textButton(confirm, QStringLiteral("screencast.bar.confirmRestart"), QStringLiteral("Restart"), QColor(255, 59, 48),
               false, answer);
    textButton(confirm, QStringLiteral("screencast.bar.keep"), QStringLiteral("Keep"), Qt::white, false,
               [this] { m_model->cancelQuestion(); })
        ->setToolTip(QStringLiteral("Keep recording"));
    stack->addWidget(m_confirmation);
    row->addWidget(layers);

    connect(&model, &ControlBarModel::changed, this, &ControlBarView::refresh);
    refresh();
}

QPushButton* ControlBarView::iconButton(QHBoxLayout* row, const QString& identifier, std::function<void()> action)
{
    auto* b = new ControlBarButton(QString(), row->parentWidget(), false);
    b->setObjectName(identifier);
    b->setFixedSize(30, 30);
    b->setFocusPolicy(Qt::NoFocus);
    connect(b, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
    row->addWidget(b);
    return b;
}

QPushButton* ControlBarView::textButton(QHBoxLayout* row, const QString& identifier, const QString& text,
                                        const QColor& tint, bool filled, std::function<void()> action)
{
    auto* b = new ControlBarButton(text, row->parentWidget(), true, tint, filled);
    b->setObjectName(identifier);
    b->setFocusPolicy(Qt::NoFocus);
    connect(b, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
    row->addWidget(b);
    return b;
}

QPushButton* ControlBarView::button(const QString& identifier) const { return findChild<QPushButton*>(identifier); }

void ControlBarView::refresh()
{
    if (!m_model)
        return;
    ControlBarModel& model = *m_model;
    const RecordingPhase phase = model.recording().phase();
    const bool paused = phase.kind == RecordingPhase::Kind::paused;
    updateDot();
    const bool live = phase.kind == RecordingPhase::Kind::recording;
    // Each part redraws by itself only while it moves.
    const bool meterMoves = live && !m_reducesMotion && model.meterLevel().has_value() && isVisible();
    const bool dotPulses = live && !m_reducesMotion && isVisible();
    if (meterMoves != m_meterTicks.isActive())
        meterMoves ? m_meterTicks.start() : m_meterTicks.stop();
    if (dotPulses != m_dotTicks.isActive())
        dotPulses ? m_dotTicks.start() : m_dotTicks.stop();
    m_timer->setText(ControlBarModel::timerText(model.recording().elapsed()));
    m_timer->setAccessibleDescription(model.timerAccessibilityValue());
    // Palettes, not style sheets: a re-polish at every tick would cost more than the bar.
    const QColor timerColour = QColor::fromRgbF(1, 1, 1, paused ? 0.5f : 1.0f);
    if (m_timer->palette().color(QPalette::WindowText) != timerColour) {
        QPalette palette = m_timer->palette();
        palette.setColor(QPalette::WindowText, timerColour);
        m_timer->setPalette(palette);
    }

    const bool canControl = model.canControl();
    QPushButton* pause = button(QStringLiteral("screencast.bar.pause"));
    pause->setText(glyph(paused ? QStringLiteral("play.fill") : QStringLiteral("pause.fill")));
    pause->setEnabled(canControl);
    pause->setAccessibleName(paused ? QStringLiteral("Resume") : QStringLiteral("Pause"));
    pause->setToolTip(paused ? QStringLiteral("Resume recording") : QStringLiteral("Pause recording"));

    QPushButton* draw = button(QStringLiteral("screencast.bar.draw"));
    draw->setVisible(static_cast<bool>(model.onToggleDrawing()));
    draw->setText(glyph(QStringLiteral("pencil")));
    draw->setChecked(model.isDrawing());
    draw->setEnabled(canControl);
    draw->setAccessibleName(QStringLiteral("Draw"));
    draw->setAccessibleDescription(model.isDrawing() ? QStringLiteral("On") : QStringLiteral("Off"));
    draw->setToolTip(model.isDrawing() ? QStringLiteral("Stop drawing") : QStringLiteral("Draw on the screen"));

    const std::pair<const char*, RecordingAudioSource> sounds[] = {{"microphone", RecordingAudioSource::microphone},
                                                                    {"systemAudio", RecordingAudioSource::systemAudio}};
    for (const auto& [name, source] : sounds) {
        const ControlBarAudioButton audio = model.audioButton(source);
        QPushButton* b = button(QStringLiteral("screencast.bar.") + QLatin1String(name));
        b->setText(glyph(audio.systemImage));
        static_cast<ControlBarButton*>(b)->isWarning = audio.isWarning;
        b->setEnabled(canControl && audio.isEnabled);
        b->setAccessibleName(audio.label);
        b->setAccessibleDescription(b->isEnabled() ? QString() : audio.help);
        b->setToolTip(audio.help);
    }
    QPushButton* restart = button(QStringLiteral("screencast.bar.restart"));
    restart->setText(glyph(QStringLiteral("arrow.counterclockwise")));
    restart->setEnabled(canControl);
    restart->setAccessibleName(QStringLiteral("Restart"));
    restart->setToolTip(QStringLiteral("Start over: what’s recorded so far is thrown away"));
    QPushButton* discard = button(QStringLiteral("screencast.bar.discard"));
    discard->setText(glyph(QStringLiteral("trash")));
    discard->setEnabled(model.canAct(ControlBarQuestion::discard));
    discard->setAccessibleName(QStringLiteral("Discard"));
    discard->setToolTip(QStringLiteral("Discard this recording"));
    QPushButton* stop = button(QStringLiteral("screencast.bar.stop"));
    stop->setEnabled(canControl);
    stop->setToolTip(QStringLiteral("Stop and keep the recording"));

    const auto question = model.question();
    // The controls keep their room under a question, so the bar keeps its width.
    m_controls->setVisible(!question);
    m_confirmation->setVisible(bool(question));
    if (question) {
        const bool discardAsked = *question == ControlBarQuestion::discard;
        m_question->setText(discardAsked ? QStringLiteral("Discard?") : QStringLiteral("Restart?"));
        m_confirmation->setAccessibleName(discardAsked ? QStringLiteral("Discard this recording?")
                                                       : QStringLiteral("Restart this recording?"));
        QPushButton* yes = button(QStringLiteral("screencast.bar.confirmDiscard"));
        QPushButton* again = button(QStringLiteral("screencast.bar.confirmRestart"));
        yes->setVisible(discardAsked);
        again->setVisible(!discardAsked);
        yes->setToolTip(QStringLiteral("Delete this recording"));
        again->setToolTip(QStringLiteral("Start over: what’s recorded so far is thrown away"));
        m_confirmation->setEnabled(model.canAct(*question));
        m_confirmation->raise();
    }
    update();
}

void ControlBarView::setHoverLabels(RecordingHoverLabels* labels)
{
    if (!labels)
        return;
    for (QWidget* control : findChildren<QWidget*>())
        if (!control->toolTip().isEmpty())
            labels->track(control);
}

void ControlBarView::setReducesMotion(bool reduces)
{
    m_reducesMotion = reduces;
    refresh();
}

void ControlBarView::setClock(std::function<double()> clock)
{
    m_clock = std::move(clock);
    refresh();
}

void ControlBarView::updateDot()
{
    if (!m_model)
        return;
    const auto kind = m_model->recording().phase().kind;
    auto* dot = static_cast<ControlBarRecordingDot*>(m_dot);
    const double opacity = bar_meter::dotOpacity(kind == RecordingPhase::Kind::recording,
                                                 kind == RecordingPhase::Kind::paused, m_reducesMotion, m_clock());
    if (opacity != dot->opacity) {
        dot->opacity = opacity;
        dot->update();
    }
}

void ControlBarView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refresh();
}

void ControlBarView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_meterTicks.stop();
    m_dotTicks.stop();
}

void ControlBarView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    painter.fillPath(shape, QColor::fromRgbF(0.075, 0.075, 0.075));
    // The microphone's level as a soft wave behind the controls.
    if (m_model)
        if (const auto level = m_model->meterLevel()) {
            painter.save();
            painter.setClipPath(shape);
            bar_meter::paintWave(painter, QSizeF(size()), *level, m_reducesMotion ? 0.0 : m_clock());
            painter.restore();
        }
    painter.setPen(QPen(QColor(255, 255, 255, 36), 1));
    painter.drawPath(shape);
}

} // namespace vl::recording
