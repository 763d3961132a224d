#pragma once

// A screen recording's hold on the key display, as owner "screencast": the configuration the take
// asks for (only shortcuts, never clicks, on its screens and against its window or area), the
// display's panels handed on so that the movie shows them, and the hold let go when the take ends
// or this object goes. Main thread only; holds the display weakly.
#include "capabilities/keystrokes/engine/key_display.h"
#include "capabilities/keystrokes/model/key_display_screen.h"

#include "framework/recording_key_display.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace vl::keystrokes {

class KeyDisplayRecordingHold final : public QObject, public app::RecordingKeyDisplay {
    Q_OBJECT
public:
    struct Sources {
        // The Keystrokes capability's configuration while it is on; none while it is off.
        std::function<std::optional<KeyDisplayConfiguration>()> keystrokesConfiguration;
        // The screens now; default KeyDisplayScreen::all.
        std::function<std::vector<KeyDisplayScreen>()> screens;
    };

    KeyDisplayRecordingHold(KeyDisplay* display, Sources sources);
    ~KeyDisplayRecordingHold() override;

    void hold(const QList<QRect>& screens, const std::optional<QRectF>& anchor) override;
    void release() override;
    bool clear() override;
    QSet<quint32> windows() const override { return m_windows; }

    bool isHolding() const { return m_isHolding; }

    // What a take holds the display with: `given` (Keystrokes' own) or keycaps at the bottom
    // centre, medium, naming actions, lingering 1.5 s; always shortcuts only and no clicks, on
    // `displays`, against `anchor`.
    static KeyDisplayConfiguration recordingConfiguration(const std::optional<KeyDisplayConfiguration>& given,
                                                          const std::set<DisplayID>& displays,
                                                          const std::optional<QRectF>& anchor);
    // The display numbers of the screens with these frames: the screen of the same frame, else the
    // first whose frame holds the frame's centre; frames on no screen are left out.
    static std::set<DisplayID> displaysOf(const QList<QRect>& frames, const std::vector<KeyDisplayScreen>& screens);

private:
    void windowsChanged(const QList<QWidget*>& windows);

    QPointer<KeyDisplay> m_display;
    Sources m_sources;
    bool m_isHolding = false;
    QSet<quint32> m_windows;
};

} // namespace vl::keystrokes
