#include "share/share_take.h"

#include "recording/engine/model/recording_metadata.h"

#include <QDir>
#include <QJsonObject>

#include <cmath>

namespace vl::share {

std::optional<ShareTakeDisplay> ShareTake::shareDisplay() const
{
    if (mainDisplay) {
        for (const ShareTakeDisplay& display : displays) {
            if (display.number == *mainDisplay)
                return display;
        }
    }
    if (displays.empty())
        return std::nullopt;
    return displays.front();
}

std::optional<ShareTake> ShareTake::read(const QString& takeFolder)
{
    recording::RecordingMetadata metadata;
    try {
        metadata = recording::RecordingMetadata::read(QDir(takeFolder).filePath(QStringLiteral("meta.json")));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    ShareTake take;
    take.startedAt = metadata.startedAt;
    take.durationMs = std::isfinite(metadata.duration) && metadata.duration > 0
        ? qint64(std::llround(metadata.duration * 1000.0))
        : 0;
    int number = 0;
    for (const auto& video : metadata.videos) {
        ShareTakeDisplay display;
        display.number = ++number;
        display.file = video.file;
        display.mixdown = video.mixdown;
        display.pixelWidth = video.width;
        display.pixelHeight = video.height;
        display.input = video.input;
        display.hasAudio = video.tracks.size() > 1;
        take.displays.push_back(display);
    }
    if (metadata.review) {
        const QJsonValue main = metadata.review->value(QStringLiteral("mainDisplay"));
        if (main.isDouble() && main.toDouble() == std::floor(main.toDouble()))
            take.mainDisplay = main.toInt();
    }
    return take;
}

int shareVideoSide(int side, int longest)
{
    const double x = longest <= 2560 ? double(side) : double(side) * 2560.0 / double(longest);
    const qint64 whole = qint64(std::floor(x));
    if (whole < 4)
        return 2;
    return int(whole - whole % 2);
}

} // namespace vl::share
