#pragma once

// What is drawn over the recorded screens while a take counts down, starts, runs or pauses: live
// drawing with its tools panel, the three drawing keys while drawing is on (Esc ends drawing,
// Backspace clears, Ctrl+Z undoes), the fading of marks, and the link to the control bar's draw
// button. One per take; made, shown and dropped by the recording control. Main thread only.
#include "core/shortcut_binding.h"
#include "recording/control/recording_drawing.h"
#include "recording/control/views/recording_drawing_layer.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <functional>
#include <optional>

namespace vl::app {
class OwnWindowKeyClaims;
}
namespace vl::platform {
class UserDefaults;
}

namespace vl::recording {

class ControlBarModel;
class RecordingDrawingToolbar;

enum class RecordingDrawingKey { end, clear, undo };

// Registers the drawing keys as desktop-wide hot keys while drawing is on.
class RecordingDrawingKeyRegistering {
public:
    virtual ~RecordingDrawingKeyRegistering() = default;
    virtual void registerDrawingKey(const QString& identifier, const core::ShortcutBinding& binding,
                                    std::function<void()> handler) = 0;
    virtual void unregisterDrawingKey(const QString& identifier) = 0;
};

// The drawing style the user chose last, kept under "screencast.drawingStyle".
class RecordingDrawingMemory {
public:
    static inline const QString key = QStringLiteral("screencast.drawingStyle");
    static RecordingDrawingStyle load(const platform::UserDefaults& defaults);
    static void save(const RecordingDrawingStyle& style, platform::UserDefaults& defaults);
};

class RecordingOverlays final : public QObject, public RecordingDrawingCanvasDelegate {
    Q_OBJECT
public:
    struct Options {
        RecordingDrawingLayer::Options layer;
        RecordingDrawingKeyRegistering* keys = nullptr;
        app::OwnWindowKeyClaims* ownKeys = nullptr;
        // The connected displays now.
        std::function<QList<RecordingOverlayDisplay>()> connectedDisplays;
        // Seconds on a steady clock.
        std::function<double()> clock;
        // The fade ticks' period; none leaves fading marks to the next change.
        std::optional<int> tickIntervalMs = 33;
        RecordingDrawingStyle style;
    };

    // The three keys, their identifiers ("screencast.draw.end", ...) and bindings, in their order.
    struct KeyEntry {
        RecordingDrawingKey key;
        QString identifier;
        core::ShortcutBinding binding;
    };
    static const QList<KeyEntry>& drawingKeys();
    static inline const QString ownKeysOwner = QStringLiteral("screencast.draw");

    explicit RecordingOverlays(Options options, QObject* parent = nullptr);
    ~RecordingOverlays() override;

    std::function<void(const QList<quint32>&)> onOverlayWindowsChange;
    std::function<void(bool)> onDrawingChange;
    std::function<void(const RecordingDrawingStyle&)> onStyleChange;

    void show(const QSet<quint32>& recordedDisplays);
    void hide();
    // Follows the control bar: its draw button toggles drawing, its frame (global y-up, none while
    // hidden) places the tools.
    void attachBar(ControlBarModel* model, std::function<std::optional<QRectF>()> barFrame);
    void detachBar();
    void startDrawing();
    void endDrawing();
    void toggleDrawing();
    void undo();
    void clear();
    void refreshDisplays();
    // The recorded window went to other displays: drawing moves there, marks elsewhere go.
    void setRecordedDisplays(const QSet<quint32>& recordedDisplays);
    void performDrawingKey(RecordingDrawingKey key);
    // Runs one fade step now (the timer's step).
    void tick();

    bool isShown() const { return m_isShown; }
    bool isDrawing() const { return m_isDrawing; }
    bool hasMarks() const { return m_hasMarks; }
    const RecordingDrawingStyle& style() const { return m_style; }
    void setStyle(const RecordingDrawingStyle& style);
    const RecordingDrawing& drawing() const { return m_drawing; }
    RecordingDrawingLayer& layer() { return m_layer; }
    RecordingDrawingToolbar& toolbar() const { return *m_toolbar; }
    bool isFading() const { return m_fade.isActive(); }
    const QSet<quint32>& recordedDisplays() const { return m_recorded; }

    QList<RecordingVisibleMark> visibleMarks(quint32 display) override;
    void beginMark(quint32 display, QPointF point) override;
    void extendMark(quint32 display, QPointF point) override;
    void finishMark(quint32 display, QPointF point) override;

Q_SIGNALS:
    void changed();

private:
    void setDrawing(bool drawing);
    void claimDrawingKeys();
    void releaseDrawingKeys();
    void redraw(const RecordingMark& mark);
    void updateMarks();
    void positionToolbar();

    Options m_options;
    RecordingDrawingLayer m_layer;
    RecordingDrawingToolbar* m_toolbar = nullptr;
    bool m_isShown = false;
    bool m_isDrawing = false;
    bool m_hasMarks = false;
    RecordingDrawingStyle m_style;
    RecordingDrawing m_drawing;
    QSet<quint32> m_recorded;
    QTimer m_fade;
    QPointer<ControlBarModel> m_bar;
    std::function<std::optional<QRectF>()> m_barFrame;
};

} // namespace vl::recording
