#include "capabilities/keystrokes/model/key_display_screen.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace vl::keystrokes {

DisplayID KeyDisplayScreen::displayID(const QScreen& screen)
{
    // FNV-1a over the output name: the same on every run, unlike qHash's per-process seed.
    const QByteArray name = screen.name().toUtf8();
    quint32 hash = 2166136261u;
    for (const char byte : name) {
        hash ^= static_cast<quint8>(byte);
        hash *= 16777619u;
    }
    return hash == 0 ? 1 : hash;
}

std::vector<KeyDisplayScreen> KeyDisplayScreen::all()
{
    std::vector<KeyDisplayScreen> screens;
    QList<QScreen*> list = QGuiApplication::screens();
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary && list.removeOne(primary))
        list.prepend(primary);
    for (QScreen* screen : list)
        screens.push_back({displayID(*screen), QRectF(screen->geometry()), QRectF(screen->availableGeometry())});
    return screens;
}

std::optional<DisplayID> KeyDisplayScreen::displayAt(const std::vector<KeyDisplayScreen>& screens, QPointF point)
{
    for (const KeyDisplayScreen& screen : screens) {
        if (screen.frame.contains(point))
            return screen.display;
    }
    return std::nullopt;
}

std::optional<DisplayID> KeyDisplayScreen::displayUnderPointer()
{
    return displayAt(all(), QPointF(QCursor::pos()));
}

} // namespace vl::keystrokes
