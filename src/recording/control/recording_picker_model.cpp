#include "recording/control/recording_picker_model.h"

namespace vl::recording {

QList<QRectF> RecordingChoice::countdownFrames() const
{
    QList<QRectF> frames;
    bool barAmongRegions = false;
    for (const Region& region : regions) {
        frames.append(region.frame);
        barAmongRegions = barAmongRegions || (barScreen && region.display == barScreen->display);
    }
    if (barScreen && !barAmongRegions)
        frames.append(barScreen->frame);
    return frames;
}

RecordingPickerModel::RecordingPickerModel(RecordingScreenLayout layout, const RecordingPreferences& preferences,
                                           bool microphoneAvailable, RecordingPickerTarget target,
                                           std::optional<RecordingPickerChoices::Screen> rememberedScreen,
                                           RecordingOwnWindows ownWindows,
                                           std::optional<RecordingPickedArea> rememberedArea,
                                           std::optional<quint32> pointerDisplay, QObject* parent)
    : QObject(parent)
    , m_microphoneAvailable(microphoneAvailable)
    , m_microphoneSetting(preferences.recordsMicrophone)
    , m_layout(std::move(layout))
    , m_rememberedScreen(std::move(rememberedScreen))
{
    m_recordsMicrophone = microphoneAvailable && preferences.recordsMicrophone;
    m_recordsSystemAudio = preferences.recordsSystemAudio;
    m_showsShortcuts = preferences.showsShortcuts;
    m_highlightsClicks = preferences.highlightsClicks;
    m_savesInputTrack = preferences.savesInputTrack;
    m_showsVellumet = ownWindows.showsVellumet;
    m_showsControls = ownWindows.showsControls;

    if (pointerDisplay)
        m_pointerScreen = m_layout.screenWithID(*pointerDisplay);
    if (!m_pointerScreen && !m_layout.screens.isEmpty())
        m_pointerScreen = m_layout.screens.first();

    const std::optional<quint32> pointerNumber =
        m_pointerScreen ? std::optional<quint32>(m_pointerScreen->id) : std::nullopt;
    if (!m_rememberedScreen) {
        m_selectedScreen = pointerNumber;
    } else if (m_rememberedScreen->kind == RecordingPickerChoices::Screen::Kind::display) {
        const auto screen = m_layout.screenWithUUID(m_rememberedScreen->uuid);
        m_selectedScreen = screen ? std::optional<quint32>(screen->id) : pointerNumber;
    } else {
        m_selectedScreen = m_layout.screens.size() >= 2 ? std::nullopt : pointerNumber;
    }

    if (rememberedArea) {
        if (const auto screen = m_layout.screenWithID(rememberedArea->display)) {
            RecordingAreaEditor editor;
            editor.bounds = screen->frame;
            editor.rect = RecordingAreaEditor::clamped(rememberedArea->rect, screen->frame);
            m_areaEditor = editor;
        }
    }
    setTarget(target);
}

void RecordingPickerModel::changedNow()
{
    if (onChange)
        onChange();
}

template <class T>
void RecordingPickerModel::assign(T& field, T value)
{
    if (field == value)
        return;
    field = std::move(value);
    Q_EMIT changed();
}

void RecordingPickerModel::setTarget(RecordingPickerTarget target)
{
    assign(m_target, target);
    assign(m_hoveredWindow, std::optional<quint32>());
    changedNow();
}

void RecordingPickerModel::setRecordsMicrophone(bool on) { assign(m_recordsMicrophone, on); }
void RecordingPickerModel::setRecordsSystemAudio(bool on) { assign(m_recordsSystemAudio, on); }
void RecordingPickerModel::setShowsShortcuts(bool on) { assign(m_showsShortcuts, on); }
void RecordingPickerModel::setHighlightsClicks(bool on) { assign(m_highlightsClicks, on); }
void RecordingPickerModel::setSavesInputTrack(bool on) { assign(m_savesInputTrack, on); }
void RecordingPickerModel::setShowsVellumet(bool on) { assign(m_showsVellumet, on); }
void RecordingPickerModel::setShowsControls(bool on) { assign(m_showsControls, on); }

void RecordingPickerModel::setWindows(QList<Window> windows)
{
    assign(m_windows, std::move(windows));
    if (m_selectedWindow) {
        const bool listed = std::any_of(m_windows.cbegin(), m_windows.cend(),
                                        [this](const Window& w) { return w.id == *m_selectedWindow; });
        if (!listed)
            assign(m_selectedWindow, std::optional<quint32>());
    }
    changedNow();
}

void RecordingPickerModel::setPreviewedScreens(std::optional<RecordingScreenPreview> preview)
{
    if (m_previewedScreens == preview)
        return;
    assign(m_previewedScreens, preview);
    changedNow();
}

std::optional<RecordingPickedArea> RecordingPickerModel::pickedArea() const
{
    if (!m_areaEditor || !m_areaEditor->rect || m_areaEditor->isDrawing())
        return std::nullopt;
    const QRectF rect = *m_areaEditor->rect;
    if (rect.width() < RecordingAreaEditor::minimumSide || rect.height() < RecordingAreaEditor::minimumSide)
        return std::nullopt;
    for (const RecordingScreen& screen : m_layout.screens)
        if (screen.frame == m_areaEditor->bounds)
            return RecordingPickedArea{screen.id, rect};
    if (const auto screen = m_layout.screenForRect(rect))
        return RecordingPickedArea{screen->id, rect};
    return std::nullopt;
}

std::optional<QRectF> RecordingPickerModel::windowFrame(quint32 window) const
{
    for (const Window& w : m_windows)
        if (w.id == window)
            return m_layout.fromTopLeft(w.frame);
    return std::nullopt;
}

std::optional<RecordingPickerModel::Window> RecordingPickerModel::windowAt(QPointF point) const
{
    const QPointF converted = m_layout.pointToTopLeft(point);
    for (const Window& w : m_windows)
        if (containsHalfOpen(w.frame, converted))
            return w;
    return std::nullopt;
}

std::optional<RecordingChoice> RecordingPickerModel::choice() const
{
    RecordingChoice choice;
    switch (m_target) {
    case RecordingPickerTarget::area: {
        const auto area = pickedArea();
        if (!area)
            return std::nullopt;
        const auto screen = m_layout.screenWithID(area->display);
        if (!screen)
            return std::nullopt;
        const QRectF local(minX(area->rect) - minX(screen->frame), maxY(screen->frame) - maxY(area->rect),
                           area->rect.width(), area->rect.height());
        choice.target = RecordingTarget::forArea(area->display, local);
        choice.regions = {{area->display, area->rect}};
        choice.area = area;
        break;
    }
    case RecordingPickerTarget::window: {
        if (!m_selectedWindow)
            return std::nullopt;
        const auto frame = windowFrame(*m_selectedWindow);
        if (!frame)
            return std::nullopt;
        const auto screen = m_layout.screenForRect(*frame);
        if (!screen)
            return std::nullopt;
        choice.target = RecordingTarget::forWindow(*m_selectedWindow);
        choice.regions = {{screen->id, *intersection(*frame, screen->frame)}};
        break;
    }
    case RecordingPickerTarget::screen: {
        const auto selected = m_selectedScreen ? m_layout.screenWithID(*m_selectedScreen) : std::nullopt;
        if (selected) {
            choice.target = RecordingTarget::forDisplay(selected->id);
            choice.regions = {{selected->id, selected->frame}};
        } else {
            const QList<RecordingScreen> sorted = m_layout.sortedScreens();
            if (sorted.isEmpty())
                return std::nullopt;
            choice.target = sorted.size() == 1 ? RecordingTarget::forDisplay(sorted.first().id)
                                               : RecordingTarget::forEveryDisplay();
            for (const RecordingScreen& screen : sorted)
                choice.regions.append({screen.id, screen.frame});
        }
        break;
    }
    }
    choice.audio.microphone = m_recordsMicrophone && m_microphoneAvailable;
    choice.audio.systemAudio = m_recordsSystemAudio;
    choice.showsShortcuts = m_showsShortcuts;
    choice.highlightsClicks = m_highlightsClicks;
    choice.savesInputTrack = m_savesInputTrack;
    // A window recording shows only its window.
    choice.ownWindows.showsVellumet = m_showsVellumet && m_target != RecordingPickerTarget::window;
    choice.ownWindows.showsControls = m_showsControls;
    if (m_pointerScreen)
        choice.barScreen = RecordingChoice::Region{m_pointerScreen->id, m_pointerScreen->frame};
    return choice;
}

RecordingPickerChoices RecordingPickerModel::choices() const
{
    RecordingPickerChoices result;
    result.target = m_target;
    result.ownWindows = {m_showsVellumet, m_showsControls};
    if (m_target == RecordingPickerTarget::screen) {
        if (!m_selectedScreen) {
            result.screen = RecordingPickerChoices::Screen::all();
        } else if (const auto screen = m_layout.screenWithID(*m_selectedScreen); screen && screen->uuid) {
            result.screen = RecordingPickerChoices::Screen::display(*screen->uuid);
        }
    } else {
        result.screen = m_rememberedScreen;
    }
    return result;
}

RecordingSwitches RecordingPickerModel::switches() const
{
    // A missing microphone never switches the stored preference off.
    return RecordingSwitches{m_microphoneAvailable ? m_recordsMicrophone : m_microphoneSetting, m_recordsSystemAudio,
                             m_showsShortcuts, m_highlightsClicks, m_savesInputTrack};
}

QString RecordingPickerModel::hint() const
{
    switch (m_target) {
    case RecordingPickerTarget::area:
        return pickedArea() ? QStringLiteral("Drag inside it to move it, or its edges to resize it, or drag elsewhere "
                                             "for a new one.")
                            : QStringLiteral("Drag to choose an area.");
    case RecordingPickerTarget::window:
        return m_selectedWindow ? QStringLiteral("Click another window to change it.")
                                : QStringLiteral("Click a window to choose it.");
    case RecordingPickerTarget::screen:
        if (m_selectedScreen)
            if (const auto screen = m_layout.screenWithID(*m_selectedScreen))
                return QStringLiteral("Records all of ") + m_layout.displayName(*screen) + QStringLiteral(".");
        return QStringLiteral("Records all screens, one file each.");
    }
    return {};
}

bool RecordingPickerModel::press(const RecordingScreen& screen, int clickCount, QPointF point)
{
    if (barFrame && containsHalfOpen(*barFrame, point))
        return false;
    switch (m_target) {
    case RecordingPickerTarget::window: {
        const auto window = windowAt(point);
        if (window) {
            assign(m_hoveredWindow, std::optional<quint32>(window->id));
            assign(m_selectedWindow, std::optional<quint32>(window->id));
            changedNow();
        }
        return window && clickCount == 2;
    }
    case RecordingPickerTarget::screen:
        selectScreen(screen.id);
        return clickCount == 2;
    case RecordingPickerTarget::area: {
        if (clickCount == 2) {
            if (const auto area = pickedArea(); area && containsHalfOpen(area->rect, point))
                return true;
        }
        RecordingAreaEditor editor = m_areaEditor.value_or(RecordingAreaEditor{std::nullopt, screen.frame, std::nullopt});
        editor.begin(point, screen.frame);
        assign(m_areaEditor, std::optional<RecordingAreaEditor>(editor));
        changedNow();
        return false;
    }
    }
    return false;
}

void RecordingPickerModel::drag(QPointF point)
{
    if (m_target != RecordingPickerTarget::area || !m_areaEditor)
        return;
    RecordingAreaEditor editor = *m_areaEditor;
    editor.drag(point);
    assign(m_areaEditor, std::optional<RecordingAreaEditor>(editor));
    changedNow();
}

void RecordingPickerModel::release()
{
    if (m_target != RecordingPickerTarget::area || !m_areaEditor)
        return;
    RecordingAreaEditor editor = *m_areaEditor;
    editor.end();
    assign(m_areaEditor, std::optional<RecordingAreaEditor>(editor));
    changedNow();
}

void RecordingPickerModel::hover(QPointF point)
{
    if (m_target != RecordingPickerTarget::window)
        return;
    std::optional<quint32> hovered;
    if (!(barFrame && containsHalfOpen(*barFrame, point)))
        if (const auto window = windowAt(point))
            hovered = window->id;
    if (hovered == m_hoveredWindow)
        return;
    assign(m_hoveredWindow, hovered);
    changedNow();
}

void RecordingPickerModel::selectScreen(quint32 display)
{
    if (!m_layout.screenWithID(display) || m_selectedScreen == display)
        return;
    assign(m_selectedScreen, std::optional<quint32>(display));
    changedNow();
}

void RecordingPickerModel::selectAllScreens()
{
    if (m_layout.screens.size() < 2 || !m_selectedScreen)
        return;
    assign(m_selectedScreen, std::optional<quint32>());
    changedNow();
}

bool RecordingPickerModel::isScreenSelected(const RecordingScreen& screen) const
{
    return !m_selectedScreen || *m_selectedScreen == screen.id;
}

QList<RecordingPickerModel::Window>
RecordingPickerModel::selectableWindows(const QList<platform::RecordingContent::Display>& displays,
                                        const QList<Window>& windows, qint32 ownProcessID,
                                        const QSet<quint32>& excluded)
{
    QList<Window> result;
    for (const Window& w : windows) {
        if (!w.isOnScreen || w.layer != 0 || excluded.contains(w.id) || w.processID == ownProcessID)
            continue;
        if (!(w.frame.width() > 32 && w.frame.height() > 32))
            continue;
        const bool onADisplay = std::any_of(displays.cbegin(), displays.cend(), [&w](const auto& d) {
            return intersection(d.frame, w.frame).has_value();
        });
        if (onADisplay)
            result.append(w);
    }
    return result;
}

} // namespace vl::recording
