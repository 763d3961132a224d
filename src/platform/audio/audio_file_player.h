#pragma once

// Plays one audio file at a time through the desktop's sound output, at an adjustable rate. The
// owner opens a file, plays, pauses and stops it; the player tells when playing starts or ends
// and when the file turns out not to be playable.
//
// Main thread only.
#include <QObject>
#include <QString>

namespace vl::platform {

class AudioFilePlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~AudioFilePlayer() override = default;

    // Loads the file; false when it cannot be read at all.
    virtual bool open(const QString& path) = 0;
    virtual void setRate(double rate) = 0;
    // Starts or resumes; false when playing did not start.
    virtual bool play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;
    // Seconds into the file.
    virtual double position() const = 0;
    // Length of the file in seconds; 0 while unknown.
    virtual double duration() const = 0;

Q_SIGNALS:
    // Playing started or stopped (also at the end of the file).
    void playingChanged(bool playing);
    // The file played to its end.
    void finished();
    // The file could not be decoded or played.
    void failed();
};

} // namespace vl::platform
