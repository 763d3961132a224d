#pragma once

// Plays a movie file, or only some time ranges of it laid end to end, through a frame filter: the
// picture shows on a main-thread QImage that a view paints, the sound goes to the default output.
// Times are seconds: "movie time" on the file's own clock, "played time" on the clock of the ranges
// laid end to end (the same clock when no ranges are given). Main thread only.
#include <QImage>
#include <QRectF>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

namespace vl::platform {

struct MovieTimeRange {
    double start = 0;
    double end = 0;
    double length() const { return end - start; }
    friend bool operator==(const MovieTimeRange&, const MovieTimeRange&) = default;
};

struct MoviePlayerItem {
    QString file;
    // The parts that play, in movie time, ascending and apart; empty: the whole movie.
    QList<MovieTimeRange> ranges;
    // Turns a decoded frame (RGB32) shown at a movie time into the picture to show; called on the
    // player's own thread. The frame is the whole picture, scaled by the player (see `filterShows`):
    // the filter works at any size. Empty: the frame as decoded.
    std::function<QImage(const QImage& frame, double movieTime)> frameFilter;
    // The part of the frame the filter's picture shows, in units of the frame. The player decodes
    // and converts the frame at the size that brings that part to the view's size (never above the
    // movie's own), so that converting and filtering work on no more pixels than are shown.
    QRectF filterShows = QRectF(0, 0, 1, 1);
};

class MoviePlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Replaces what is loaded; the position goes to 0 and playback pauses. `loadFinished` tells the
    // outcome of the latest load only.
    virtual void load(const MoviePlayerItem& item) = 0;
    // Removes the item: nothing shows, nothing plays.
    virtual void unload() = 0;
    // An item is loaded or loading (false after a failed load).
    virtual bool hasItem() const = 0;
    // Seconds of played time; 0 until the load finished.
    virtual double duration() const = 0;
    // The played time shown now.
    virtual double position() const = 0;
    virtual bool isPlaying() const = 0;
    // From the position; pauses by itself at the end.
    virtual void play() = 0;
    virtual void pause() = 0;
    // Frame-exact: shows the latest frame whose time is at or before `seconds` of played time.
    virtual void seek(double seconds) = 0;
    // The size the view shows pictures at; frames are scaled to fit it keeping their aspect.
    virtual void setViewSize(QSize size) = 0;
    // The picture to show now; null before the first frame.
    virtual QImage currentFrame() const = 0;

Q_SIGNALS:
    void loadFinished(bool ok);
    // At most 30 times a second while playing, and after every seek.
    void positionChanged();
    void frameChanged();
    void playingChanged();
};

// Makes the player of the machine (the libav one on Linux).
using MoviePlayerFactory = std::function<std::unique_ptr<MoviePlayer>()>;

} // namespace vl::platform
