#pragma once

// One display movie's input track: the pointer path, mouse clicks and keyboard shortcuts of a take
// on the movie's own clock (seconds, pauses left out) and in the movie's pixels. Stored beside the
// movie as "input-<n>.json": one compact JSON object with sorted keys.
#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <utility>

namespace vl::recording {

struct RecordingInputTrack {
    enum class Button { left, right, other };
    enum class Phase { down, up };

    struct Pointer {
        double time = 0;
        double x = 0;
        double y = 0;
        friend bool operator==(const Pointer&, const Pointer&) = default;
    };

    struct Click {
        double time = 0;
        double x = 0;
        double y = 0;
        Button button = Button::left;
        Phase phase = Phase::down;
        friend bool operator==(const Click&, const Click&) = default;
    };

    struct Shortcut {
        double time = 0;
        // The held modifiers' symbols in the order ⌃ ⌥ ⇧ ⌘, then the key's cap.
        QStringList keys;
        std::optional<QString> name;
        friend bool operator==(const Shortcut&, const Shortcut&) = default;
    };

    // The two switches alone, for readers that need nothing else.
    struct Saved {
        bool clicksSaved = false;
        bool shortcutsSaved = false;
        friend bool operator==(const Saved&, const Saved&) = default;
        // Throws support::DecodingError.
        static Saved fromJson(const QJsonValue& value);
        static Saved decoded(const QByteArray& data);
    };

    int version = 1;
    QString video;
    int width = 0;
    int height = 0;
    int framesPerSecond = 1;
    bool clicksSaved = false;
    bool shortcutsSaved = false;
    QList<Pointer> pointer;
    QList<Click> clicks;
    QList<Shortcut> shortcuts;

    friend bool operator==(const RecordingInputTrack&, const RecordingInputTrack&) = default;

    QJsonValue toJson() const;
    // Throws support::DecodingError on a missing key, a wrong type, an unknown button or phase.
    static RecordingInputTrack fromJson(const QJsonValue& value);
    // Compact, keys sorted, slashes as they are. Throws support::EncodingError for numbers JSON
    // cannot hold.
    QByteArray encoded() const;
    static RecordingInputTrack decoded(const QByteArray& data);

    // "video-1.mov" → "input-1.json"; "clip.mov" → "input-clip.json".
    static QString fileName(const QString& movieFileName);

    // The track of a movie cut down to `kept` (ascending, not overlapping (start, end) seconds),
    // cropped to `crop` (old pixels) and scaled to width × height.
    RecordingInputTrack edited(const QList<std::pair<double, double>>& kept, int newWidth, int newHeight,
                               const QRectF& crop) const;

    // Round half away from zero to milliseconds and to tenths.
    static double roundedTime(double seconds);
    static double roundedPosition(double pixels);
};

QString toString(RecordingInputTrack::Button button);
QString toString(RecordingInputTrack::Phase phase);
std::optional<RecordingInputTrack::Button> buttonFromString(QStringView text);
std::optional<RecordingInputTrack::Phase> phaseFromString(QStringView text);

} // namespace vl::recording
