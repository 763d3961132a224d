#include "recording/control/recording_screen_watch.h"

#include <QGuiApplication>
#include <QScreen>

namespace vl::recording {

RecordingScreenWatch::RecordingScreenWatch(QObject* parent)
    : QObject(parent)
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    connect(app, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        follow(screen);
        Q_EMIT changed();
    });
    connect(app, &QGuiApplication::screenRemoved, this, &RecordingScreenWatch::changed);
    connect(app, &QGuiApplication::primaryScreenChanged, this, &RecordingScreenWatch::changed);
    for (QScreen* screen : QGuiApplication::screens())
        follow(screen);
}

void RecordingScreenWatch::follow(QScreen* screen)
{
    connect(screen, &QScreen::geometryChanged, this, &RecordingScreenWatch::changed);
}

} // namespace vl::recording
