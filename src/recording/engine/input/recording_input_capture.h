#pragma once

// What the user did during one take, collected in desktop coordinates and host seconds and placed
// at once into every recorded display's pixels; turned into one input track per display movie
// once the take is over.
#include "foundation/key_press.h"
#include "recording/engine/input/recording_input_track.h"
#include "recording/engine/writing/recording_timeline.h"

#include <QMap>
#include <QPointF>
#include <QRectF>
#include <QSet>

#include <optional>

namespace vl::platform {
class KeyboardLayoutTranslating;
}

namespace vl::recording {

// Where one display's movie looks: a desktop rectangle shown in pixelWidth × pixelHeight pixels,
// stretched on each axis, or scaled uniformly and centred (`scalesToFit`).
struct RecordingInputRegion {
    QRectF frame;
    int pixelWidth = 0;
    int pixelHeight = 0;
    bool scalesToFit = false;
    friend bool operator==(const RecordingInputRegion&, const RecordingInputRegion&) = default;

    // The movie pixel of a desktop position; none for an empty frame or a position that is not
    // finite. Positions outside the frame land outside the picture, unclipped.
    std::optional<QPointF> place(QPointF global) const;
};

// Regions by display index (the 0-based position of the display's stream in the take).
using RecordingInputRegions = QMap<int, RecordingInputRegion>;

struct RecordingInputShortcutKeys {
    QStringList keys;
    std::optional<QString> name;
    friend bool operator==(const RecordingInputShortcutKeys&, const RecordingInputShortcutKeys&) = default;
};

struct RecordingInputCapture {
    QMap<int, QList<RecordingInputTrack::Pointer>> pointer;
    QMap<int, QList<RecordingInputTrack::Click>> clicks;
    QList<RecordingInputTrack::Shortcut> shortcuts;
    bool clicksSaved = false;
    bool shortcutsSaved = false;
    QSet<RecordingInputTrack::Button> droppedDowns;

    friend bool operator==(const RecordingInputCapture&, const RecordingInputCapture&) = default;

    // One sample or click in every region's list (times in host seconds, unrounded).
    void addPointer(const RecordingInputRegions& regions, QPointF global, double hostTime);
    void addClick(RecordingInputTrack::Button button, RecordingInputTrack::Phase phase,
                  const RecordingInputRegions& regions, QPointF global, double hostTime);

    // The keys and standard name of a press that is a shortcut; none for typing, repeats, the
    // program's own synthetic presses and anything while secure input is on. Keys are stored as
    // keycaps (⌃ ⌥ ⇧ ⌘ and the key's cap); the name is looked up by the shortcut's Linux text.
    static std::optional<RecordingInputShortcutKeys> shortcutKeys(const foundation::KeyPress& press, bool secureInput,
                                                                  const platform::KeyboardLayoutTranslating& layout);

    // The track of one display's movie: host times moved onto the movie's clock by `timeline`
    // (origin = the movie's first sample, pauses = the take's), kept within 0...duration.
    RecordingInputTrack track(int display, const QString& movieFileName, int width, int height, int framesPerSecond,
                              const RecordingTimeline& timeline, double duration) const;
};

inline size_t qHash(RecordingInputTrack::Button button, size_t seed = 0)
{
    return ::qHash(static_cast<int>(button), seed);
}

} // namespace vl::recording
