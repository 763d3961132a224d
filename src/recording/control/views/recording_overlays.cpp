#include "recording/control/views/recording_overlays.h"

#include "framework/own_window_key_claims.h"
#include "platform/user_defaults.h"
#include "recording/control/control_bar_model.h"
#include "recording/control/views/recording_drawing_toolbar.h"
#include "support/log.h"

namespace vl::recording {

RecordingDrawingStyle RecordingDrawingMemory::load(const platform::UserDefaults& defaults)
{
    RecordingDrawingStyle style;
    const auto dictionary = defaults.dictionary(key);
    if (!dictionary)
        return style;
    const auto text = [&dictionary](const char* name) -> QString {
        const auto found = dictionary->find(QString::fromLatin1(name));
        return found == dictionary->end() ? QString() : found->asString().value_or(QString());
    };
    style.tool = recordingDrawingToolFromString(text("tool")).value_or(RecordingDrawingTool::pen);
    style.color = recordingDrawingColorFromString(text("color")).value_or(RecordingDrawingColor::red);
    style.lifetime = text("lifetime") == QStringLiteral("stays") ? RecordingMarkLifetime::stays
                                                                 : RecordingMarkLifetime::fades;
    return style;
}

void RecordingDrawingMemory::save(const RecordingDrawingStyle& style, platform::UserDefaults& defaults)
{
    defaults.set(key, platform::DefaultsValue(platform::DefaultsValue::Dictionary{
                          {QStringLiteral("tool"), platform::DefaultsValue(toString(style.tool))},
                          {QStringLiteral("color"), platform::DefaultsValue(toString(style.color))},
                          {QStringLiteral("lifetime"), platform::DefaultsValue(toString(style.lifetime))}}));
}

const QList<RecordingOverlays::KeyEntry>& RecordingOverlays::drawingKeys()
{
    // Stored key codes and modifiers; undo is Ctrl+Z on Linux.
    static const QList<KeyEntry> keys{
        {RecordingDrawingKey::end, QStringLiteral("screencast.draw.end"), {53, 0, QStringLiteral("Esc")}},
        {RecordingDrawingKey::clear, QStringLiteral("screencast.draw.clear"), {51, 0, QStringLiteral("Backspace")}},
        {RecordingDrawingKey::undo, QStringLiteral("screencast.draw.undo"),
         {6, core::ShortcutBinding::controlMask, QStringLiteral("Ctrl+Z")}},
    };
    return keys;
}

RecordingOverlays::RecordingOverlays(Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_layer(m_options.layer)
    , m_style(m_options.style)
{
    m_layer.setDelegate(this);
    m_layer.onWindowsChange = [this](const QList<quint32>& numbers) {
        if (onOverlayWindowsChange)
            onOverlayWindowsChange(numbers);
    };
    m_toolbar = new RecordingDrawingToolbar(*this, m_options.layer.ordersWindowsIn);
    if (m_options.tickIntervalMs)
        m_fade.setInterval(*m_options.tickIntervalMs);
    m_fade.setTimerType(Qt::PreciseTimer);
    connect(&m_fade, &QTimer::timeout, this, &RecordingOverlays::tick);
}

RecordingOverlays::~RecordingOverlays()
{
    if (m_isShown)
        hide();
    delete m_toolbar;
}

void RecordingOverlays::show(const QSet<quint32>& recordedDisplays)
{
    m_recorded = recordedDisplays;
    m_isShown = true;
    m_toolbar->setShowing(false);
    refreshDisplays();
    Q_EMIT changed();
}

void RecordingOverlays::hide()
{
    endDrawing();
    clear();
    m_fade.stop();
    detachBar();
    m_layer.closeWindows();
    m_toolbar->setShowing(false);
    m_recorded.clear();
    m_isShown = false;
    Q_EMIT changed();
}

void RecordingOverlays::setRecordedDisplays(const QSet<quint32>& recordedDisplays)
{
    m_recorded = recordedDisplays;
    refreshDisplays();
}

void RecordingOverlays::refreshDisplays()
{
    if (!m_isShown)
        return;
    QList<RecordingOverlayDisplay> kept;
    for (const auto& display : m_options.connectedDisplays ? m_options.connectedDisplays() : QList<RecordingOverlayDisplay>{})
        if (m_recorded.contains(display.id))
            kept.append(display);
    m_layer.setDisplays(kept);
    QSet<quint32> ids;
    for (const auto& display : kept)
        ids.insert(display.id);
    if (!m_drawing.removeMarks(ids).isEmpty())
        updateMarks();
    if (kept.isEmpty() && m_isDrawing)
        endDrawing();
    if (m_isDrawing)
        positionToolbar();
}

void RecordingOverlays::attachBar(ControlBarModel* model, std::function<std::optional<QRectF>()> barFrame)
{
    detachBar();
    m_bar = model;
    m_barFrame = std::move(barFrame);
    if (!model)
        return;
    model->setOnToggleDrawing([self = QPointer<RecordingOverlays>(this)] {
        if (self)
            self->toggleDrawing();
    });
    model->setDrawing(m_isDrawing);
}

void RecordingOverlays::detachBar()
{
    if (m_bar) {
        m_bar->setOnToggleDrawing(nullptr);
        m_bar->setDrawing(false);
    }
    m_bar = nullptr;
    m_barFrame = nullptr;
}

void RecordingOverlays::startDrawing()
{
    if (!m_isShown || m_layer.displays().isEmpty() || m_isDrawing)
        return;
    setDrawing(true);
}

void RecordingOverlays::endDrawing()
{
    if (!m_isDrawing)
        return;
    if (auto unfinished = std::exchange(m_drawing.current, std::nullopt))
        redraw(*unfinished);
    setDrawing(false);
}

void RecordingOverlays::toggleDrawing()
{
    if (m_isDrawing)
        endDrawing();
    else
        startDrawing();
}

void RecordingOverlays::setDrawing(bool drawing)
{
    static const support::Log log{QStringLiteral("screencast")};
    log.info(drawing ? QStringLiteral("screencast drawing on") : QStringLiteral("screencast drawing off"));
    m_isDrawing = drawing;
    m_layer.setDrawing(drawing);
    m_toolbar->setShowing(drawing);
    if (drawing) {
        positionToolbar();
        claimDrawingKeys();
    } else {
        releaseDrawingKeys();
    }
    if (m_bar)
        m_bar->setDrawing(drawing);
    if (onDrawingChange)
        onDrawingChange(drawing);
    Q_EMIT changed();
}

void RecordingOverlays::claimDrawingKeys()
{
    if (m_options.keys)
        for (const KeyEntry& entry : drawingKeys())
            m_options.keys->registerDrawingKey(entry.identifier, entry.binding,
                                               [self = QPointer<RecordingOverlays>(this), key = entry.key] {
                                                   if (self)
                                                       self->performDrawingKey(key);
                                               });
    if (m_options.ownKeys)
        m_options.ownKeys->claim(ownKeysOwner, [self = QPointer<RecordingOverlays>(this)](
                                                   quint16 keyCode, platform::InputModifiers modifiers)
                                     -> app::OwnWindowKeyClaims::Handler {
            if (!self || !self->m_isDrawing)
                return {};
            const quint32 held = platform::bindingMask(modifiers);
            for (const KeyEntry& entry : drawingKeys())
                if (entry.binding.keyCode == keyCode && entry.binding.modifiers == held)
                    return [self, key = entry.key] {
                        if (self)
                            self->performDrawingKey(key);
                    };
            return {};
        });
}

void RecordingOverlays::releaseDrawingKeys()
{
    if (m_options.keys)
        for (const KeyEntry& entry : drawingKeys())
            m_options.keys->unregisterDrawingKey(entry.identifier);
    if (m_options.ownKeys)
        m_options.ownKeys->release(ownKeysOwner);
}

void RecordingOverlays::performDrawingKey(RecordingDrawingKey key)
{
    if (!m_isDrawing)
        return;
    switch (key) {
    case RecordingDrawingKey::end: endDrawing(); break;
    case RecordingDrawingKey::clear: clear(); break;
    case RecordingDrawingKey::undo: undo(); break;
    }
}

void RecordingOverlays::setStyle(const RecordingDrawingStyle& style)
{
    if (style == m_style)
        return;
    m_style = style;
    if (onStyleChange)
        onStyleChange(style);
    Q_EMIT changed();
}

QList<RecordingVisibleMark> RecordingOverlays::visibleMarks(quint32 display)
{
    return m_drawing.visibleMarks(display, m_options.clock());
}

void RecordingOverlays::beginMark(quint32 display, QPointF point)
{
    if (!m_isDrawing)
        return;
    // A mark left unfinished (its release was lost) goes.
    if (auto lost = std::exchange(m_drawing.current, std::nullopt))
        redraw(*lost);
    m_drawing.begin(display, m_style, point);
    redraw(*m_drawing.current);
    updateMarks();
}

void RecordingOverlays::extendMark(quint32 display, QPointF point)
{
    if (!m_isDrawing || !m_drawing.current || m_drawing.current->display != display)
        return;
    if (const auto changed = m_drawing.extend(point, m_options.clock()))
        m_layer.invalidate(*changed, display);
}

void RecordingOverlays::finishMark(quint32 display, QPointF point)
{
    if (!m_isDrawing || !m_drawing.current || m_drawing.current->display != display)
        return;
    if (const auto changed = m_drawing.extend(point, m_options.clock()))
        m_layer.invalidate(*changed, display);
    const RecordingMark finishing = *m_drawing.current;
    const auto finished = m_drawing.finish(m_options.clock());
    redraw(finished ? *finished : finishing);
    updateMarks();
}

void RecordingOverlays::undo()
{
    if (m_drawing.marks.isEmpty())
        return;
    const RecordingMark last = m_drawing.marks.takeLast();
    redraw(last);
    updateMarks();
}

void RecordingOverlays::clear()
{
    QSet<quint32> touched;
    for (const RecordingMark& mark : m_drawing.clear())
        touched.insert(mark.display);
    for (const quint32 display : touched)
        m_layer.invalidate(std::nullopt, display);
    updateMarks();
}

void RecordingOverlays::redraw(const RecordingMark& mark)
{
    const QRectF area = mark.bounds();
    if (!area.isNull())
        m_layer.invalidate(area, mark.display);
}

void RecordingOverlays::updateMarks()
{
    const bool hasMarks = !m_drawing.marks.isEmpty();
    const bool changedMarks = hasMarks != m_hasMarks;
    m_hasMarks = hasMarks;
    if (m_drawing.hasUnexpiredFadingMarks(m_options.clock())) {
        if (!m_fade.isActive() && m_options.tickIntervalMs)
            m_fade.start();
    } else {
        m_fade.stop();
    }
    if (changedMarks)
        Q_EMIT changed();
}

void RecordingOverlays::tick()
{
    const double now = m_options.clock();
    const QList<RecordingMark> expired = m_drawing.removeExpiredMarks(now);
    for (const RecordingMark& mark : expired)
        redraw(mark);
    for (const RecordingMark& mark : m_drawing.fadingMarks(now))
        redraw(mark);
    if (!expired.isEmpty())
        updateMarks();
    if (!m_drawing.hasUnexpiredFadingMarks(now))
        m_fade.stop();
}

void RecordingOverlays::positionToolbar()
{
    const std::optional<QRectF> bar = m_barFrame ? m_barFrame() : std::nullopt;
    const QList<RecordingOverlayDisplay> connected =
        m_options.connectedDisplays ? m_options.connectedDisplays() : QList<RecordingOverlayDisplay>{};
    std::optional<QRectF> region;
    if (bar) {
        for (const auto& display : connected)
            if (display.frame.contains(bar->center())) {
                region = display.visibleFrame;
                break;
            }
        if (!region)
            for (const auto& display : connected)
                if (display.frame.intersects(*bar)) {
                    region = display.visibleFrame;
                    break;
                }
    }
    if (!region && !m_layer.displays().isEmpty())
        region = m_layer.displays().first().visibleFrame;
    if (!region)
        return;
    m_toolbar->adjustSize();
    const QSizeF size = m_toolbar->sizeHint();
    const QPointF origin = RecordingDrawingToolbar::toolbarOrigin(bar, size, *region);
    m_toolbar->setGeometry(m_options.layer.toScreen(QRectF(origin, size)));
}

} // namespace vl::recording
