#include "recording/control/recording_screen_layout.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace vl::recording {

bool containsHalfOpen(const QRectF& r, QPointF p)
{
    return minX(r) <= p.x() && p.x() < maxX(r) && minY(r) <= p.y() && p.y() < maxY(r);
}

std::optional<QRectF> intersection(const QRectF& a, const QRectF& b)
{
    const double x0 = std::max(minX(a), minX(b));
    const double x1 = std::min(maxX(a), maxX(b));
    const double y0 = std::max(minY(a), minY(b));
    const double y1 = std::min(maxY(a), maxY(b));
    if (!(x1 > x0) || !(y1 > y0))
        return std::nullopt;
    return QRectF(x0, y0, x1 - x0, y1 - y0);
}

RecordingScreenLayout RecordingScreenLayout::current()
{
    QList<RecordingScreen> screens;
    quint32 number = 1;
    for (QScreen* screen : QGuiApplication::screens()) {
        RecordingScreen s;
        s.id = number++;
        s.frame = QRectF(screen->geometry());
        s.scale = std::clamp(screen->devicePixelRatio(), 1.0, 8.0);
        // The name a person knows the monitor by (its EDID model, "DELL U2720Q"); the output's
        // name ("HDMI-1", "screen" under Xvfb) is none, and the layout then numbers the screen.
        s.name = screen->model().trimmed();
        if (const QString serial = screen->serialNumber(); !serial.isEmpty())
            s.uuid = serial;
        screens.append(s);
    }
    return fromTopLeft(std::move(screens));
}

RecordingScreenLayout RecordingScreenLayout::fromTopLeft(QList<RecordingScreen> topLeftScreens)
{
    RecordingScreenLayout topLeft{topLeftScreens};
    const double height = topLeft.primaryHeight();
    for (RecordingScreen& s : topLeftScreens)
        s.frame = QRectF(s.frame.x(), height - (s.frame.y() + s.frame.height()), s.frame.width(), s.frame.height());
    return RecordingScreenLayout{std::move(topLeftScreens)};
}

std::optional<RecordingScreen> RecordingScreenLayout::screenWithID(quint32 id) const
{
    for (const RecordingScreen& s : screens)
        if (s.id == id)
            return s;
    return std::nullopt;
}

std::optional<RecordingScreen> RecordingScreenLayout::screenWithUUID(const QString& uuid) const
{
    for (const RecordingScreen& s : screens)
        if (s.uuid && *s.uuid == uuid)
            return s;
    return std::nullopt;
}

std::optional<RecordingScreen> RecordingScreenLayout::screenAt(QPointF p) const
{
    for (const RecordingScreen& s : screens)
        if (minX(s.frame) <= p.x() && p.x() < maxX(s.frame) && minY(s.frame) < p.y() && p.y() <= maxY(s.frame))
            return s;
    return std::nullopt;
}

std::optional<RecordingScreen> RecordingScreenLayout::screenForRect(const QRectF& rect) const
{
    std::optional<RecordingScreen> best;
    double bestArea = 0;
    for (const RecordingScreen& s : screens) {
        const auto common = intersection(s.frame, rect);
        if (!common)
            continue;
        const double area = common->width() * common->height();
        if (!best || area > bestArea) {
            best = s;
            bestArea = area;
        }
    }
    return best;
}

double RecordingScreenLayout::primaryHeight() const
{
    for (const RecordingScreen& s : screens)
        if (s.frame.x() == 0 && s.frame.y() == 0)
            return s.frame.height();
    return screens.isEmpty() ? 0 : screens.first().frame.height();
}

QList<RecordingScreen> RecordingScreenLayout::sortedScreens() const
{
    QList<RecordingScreen> sorted = screens;
    std::stable_sort(sorted.begin(), sorted.end(), [](const RecordingScreen& a, const RecordingScreen& b) {
        if (minX(a.frame) != minX(b.frame))
            return minX(a.frame) < minX(b.frame);
        return maxY(a.frame) > maxY(b.frame);
    });
    return sorted;
}

int RecordingScreenLayout::screenNumber(const RecordingScreen& screen) const
{
    const QList<RecordingScreen> sorted = sortedScreens();
    for (qsizetype i = 0; i < sorted.size(); ++i)
        if (sorted[i].id == screen.id)
            return int(i) + 1;
    return 1;
}

QString RecordingScreenLayout::displayName(const RecordingScreen& screen) const
{
    if (!screen.name.isEmpty())
        return screen.name;
    return QStringLiteral("Screen ") + QString::number(screenNumber(screen));
}

QRectF RecordingScreenLayout::fromTopLeft(const QRectF& r) const
{
    return QRectF(r.x(), primaryHeight() - (r.y() + r.height()), r.width(), r.height());
}

QRectF RecordingScreenLayout::toTopLeft(const QRectF& r) const
{
    // The conversion is its own inverse.
    return fromTopLeft(r);
}

QPointF RecordingScreenLayout::pointFromTopLeft(QPointF p) const
{
    return QPointF(p.x(), primaryHeight() - p.y());
}

QPointF RecordingScreenLayout::pointToTopLeft(QPointF p) const
{
    return pointFromTopLeft(p);
}

} // namespace vl::recording
