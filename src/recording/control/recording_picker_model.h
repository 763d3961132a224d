#pragma once

// The state of one opening of the recording picker: what is being picked, the bar's switches, the
// screens, the pickable windows, the hovered and selected window, the selected screen and the area
// editor. It turns that state into the RecordingChoice the controller hands to the recorder, gives
// the bar's hint line and answers the picker panels' mouse events. Global points, y upwards; the
// capture system's window frames (top-left, y down) are converted with the layout's primaryHeight.
//
// Main thread only. Observed fields signal only on a real change; operations that change what the
// panels draw end by calling onChange.
#include "platform/capture/recording_audio.h"
#include "platform/capture/recording_content.h"
#include "recording/control/recording_area_editor.h"
#include "recording/control/recording_picker_choices.h"
#include "recording/engine/model/recording_take.h"
#include "recording/control/recording_preferences.h"
#include "recording/control/recording_screen_layout.h"
#include "recording/engine/model/recording_target.h"

#include <QList>
#include <QObject>
#include <QSet>

#include <functional>
#include <optional>

namespace vl::recording {

struct RecordingChoice {
    struct Region {
        quint32 display = 0;
        QRectF frame;
        friend bool operator==(const Region&, const Region&) = default;
    };

    RecordingTarget target;
    QList<Region> regions;
    std::optional<RecordingPickedArea> area;
    platform::RecordingAudio audio;
    bool showsShortcuts = false;
    bool highlightsClicks = false;
    bool savesInputTrack = false;
    RecordingOwnWindows ownWindows;
    std::optional<Region> barScreen;

    // Where the countdown shows: every region, then the bar's screen when it is not among them.
    QList<QRectF> countdownFrames() const;
    friend bool operator==(const RecordingChoice&, const RecordingChoice&) = default;
};

struct RecordingScreenPreview {
    enum class Kind { screen, all };
    Kind kind = Kind::all;
    quint32 display = 0;
    static RecordingScreenPreview screen(quint32 display) { return {Kind::screen, display}; }
    static RecordingScreenPreview all() { return {Kind::all, 0}; }
    friend bool operator==(const RecordingScreenPreview&, const RecordingScreenPreview&) = default;
};

class RecordingPickerModel final : public QObject {
    Q_OBJECT
public:
    using Window = platform::RecordingContent::Window;

    RecordingPickerModel(RecordingScreenLayout layout, const RecordingPreferences& preferences,
                         bool microphoneAvailable, RecordingPickerTarget target,
                         std::optional<RecordingPickerChoices::Screen> rememberedScreen, RecordingOwnWindows ownWindows,
                         std::optional<RecordingPickedArea> rememberedArea, std::optional<quint32> pointerDisplay,
                         QObject* parent = nullptr);

    // Observed state.
    RecordingPickerTarget target() const { return m_target; }
    void setTarget(RecordingPickerTarget target);
    bool recordsMicrophone() const { return m_recordsMicrophone; }
    void setRecordsMicrophone(bool on);
    bool recordsSystemAudio() const { return m_recordsSystemAudio; }
    void setRecordsSystemAudio(bool on);
    bool showsShortcuts() const { return m_showsShortcuts; }
    void setShowsShortcuts(bool on);
    bool highlightsClicks() const { return m_highlightsClicks; }
    void setHighlightsClicks(bool on);
    bool savesInputTrack() const { return m_savesInputTrack; }
    void setSavesInputTrack(bool on);
    bool showsVellumet() const { return m_showsVellumet; }
    void setShowsVellumet(bool on);
    bool showsControls() const { return m_showsControls; }
    void setShowsControls(bool on);
    const QList<Window>& windows() const { return m_windows; }
    void setWindows(QList<Window> windows);
    std::optional<quint32> hoveredWindow() const { return m_hoveredWindow; }
    std::optional<quint32> selectedWindow() const { return m_selectedWindow; }
    std::optional<quint32> selectedScreen() const { return m_selectedScreen; }
    std::optional<RecordingScreenPreview> previewedScreens() const { return m_previewedScreens; }
    void setPreviewedScreens(std::optional<RecordingScreenPreview> preview);
    const std::optional<RecordingAreaEditor>& areaEditor() const { return m_areaEditor; }

    // Fixed at creation.
    bool microphoneAvailable() const { return m_microphoneAvailable; }
    bool microphoneSetting() const { return m_microphoneSetting; }
    const RecordingScreenLayout& layout() const { return m_layout; }
    const std::optional<RecordingScreen>& pointerScreen() const { return m_pointerScreen; }
    const std::optional<RecordingPickerChoices::Screen>& rememberedScreen() const { return m_rememberedScreen; }

    // Kept current by the picker view; clicks inside it are not picks.
    std::optional<QRectF> barFrame;
    // Set by the panels while shown: redraw every panel.
    std::function<void()> onChange;

    std::optional<RecordingChoice> choice() const;
    bool canConfirm() const { return choice().has_value(); }
    RecordingPickerChoices choices() const;
    RecordingSwitches switches() const;
    std::optional<RecordingPickedArea> pickedArea() const;
    QString hint() const;

    // Mouse events of a picker panel; the point is global. press answers whether to confirm now.
    bool press(const RecordingScreen& screen, int clickCount, QPointF point);
    void drag(QPointF point);
    void release();
    void hover(QPointF point);

    std::optional<QRectF> windowFrame(quint32 window) const;
    std::optional<Window> windowAt(QPointF point) const;
    void selectScreen(quint32 display);
    void selectAllScreens();
    bool isScreenSelected(const RecordingScreen& screen) const;

    // The windows a picker may offer, in the content's order.
    static QList<Window> selectableWindows(const QList<platform::RecordingContent::Display>& displays,
                                           const QList<Window>& windows, qint32 ownProcessID,
                                           const QSet<quint32>& excluded);

Q_SIGNALS:
    void changed();

private:
    void changedNow();
    template <class T>
    void assign(T& field, T value);

    RecordingPickerTarget m_target = RecordingPickerTarget::screen;
    bool m_recordsMicrophone = false;
    bool m_recordsSystemAudio = false;
    bool m_showsShortcuts = false;
    bool m_highlightsClicks = false;
    bool m_savesInputTrack = false;
    bool m_showsVellumet = false;
    bool m_showsControls = false;
    bool m_microphoneAvailable = false;
    bool m_microphoneSetting = false;
    RecordingScreenLayout m_layout;
    std::optional<RecordingScreen> m_pointerScreen;
    std::optional<RecordingPickerChoices::Screen> m_rememberedScreen;
    QList<Window> m_windows;
    std::optional<quint32> m_hoveredWindow;
    std::optional<quint32> m_selectedWindow;
    std::optional<quint32> m_selectedScreen;
    std::optional<RecordingScreenPreview> m_previewedScreens;
    std::optional<RecordingAreaEditor> m_areaEditor;
};

} // namespace vl::recording
