#pragma once

// Tells when the connected screens change: a screen added or removed (RandR), or one that moves
// or changes its size. Nothing without a GUI application.
#include <QObject>

class QScreen;

namespace vl::recording {

class RecordingScreenWatch final : public QObject {
    Q_OBJECT
public:
    explicit RecordingScreenWatch(QObject* parent = nullptr);

Q_SIGNALS:
    // Once per change, as the application reports it; the screens may still be settling: listen
    // with a queued connection to read them.
    void changed();

private:
    void follow(QScreen* screen);
};

} // namespace vl::recording
