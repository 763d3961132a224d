#include "recording/engine/scan/screen_scan.h"

#include "recording/engine/model/capture_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace vl::recording {

ScreenFeaturePrint ScreenFeaturePrint::of(const QImage& image)
{
    ScreenFeaturePrint print;
    if (image.isNull())
        return print;
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    print.cells.fill(0.0f, columns * rows);
    QVector<int> counts(columns * rows, 0);
    const int width = grey.width();
    const int height = grey.height();
    for (int y = 0; y < height; ++y) {
        const uchar* line = grey.constScanLine(y);
        const int row = std::min(rows - 1, y * rows / height);
        for (int x = 0; x < width; ++x) {
            const int cell = row * columns + std::min(columns - 1, x * columns / width);
            print.cells[cell] += float(line[x]) / 255.0f;
            ++counts[cell];
        }
    }
    for (int i = 0; i < print.cells.size(); ++i)
        print.cells[i] = counts[i] > 0 ? print.cells[i] / float(counts[i]) : 0.0f;
    return print;
}

double ScreenFeaturePrint::distance(const ScreenFeaturePrint& other) const
{
    if (cells.isEmpty() || cells.size() != other.cells.size())
        return std::numeric_limits<double>::infinity();
    int changed = 0;
    for (int i = 0; i < cells.size(); ++i) {
        if (std::fabs(cells[i] - other.cells[i]) > cellTolerance)
            ++changed;
    }
    return double(changed) / double(cells.size());
}

bool ScreenFeaturePrint::changedFrom(const ScreenFeaturePrint& other, double threshold) const
{
    if (cells.isEmpty() || cells.size() != other.cells.size())
        return true;
    if (std::isnan(threshold))
        return false;
    const qsizetype count = cells.size();
    const double size = double(count);
    // The fewest changed cells whose share reaches the threshold, as distance() divides.
    qsizetype needed = qsizetype(std::clamp(std::ceil(threshold * size), 0.0, size + 1));
    while (needed > 0 && double(needed - 1) / size >= threshold)
        --needed;
    while (needed <= count && !(double(needed) / size >= threshold))
        ++needed;
    if (needed == 0)
        return true;
    const float* mine = cells.constData();
    const float* theirs = other.cells.constData();
    // A still screen gives the very same print again: no cell changed.
    if (std::memcmp(mine, theirs, size_t(count) * sizeof(float)) == 0)
        return false;
    qsizetype changed = 0;
    for (qsizetype i = 0; i < count; ++i) {
        if (std::fabs(mine[i] - theirs[i]) > cellTolerance) {
            if (++changed >= needed)
                return true;
        } else if (changed + (count - i - 1) < needed) {
            return false;
        }
    }
    return false;
}

ScreenScan ScreenScan::build(QList<QList<Sample>> displays, const QList<qint64>& durations, double threshold)
{
    ScreenScan scan;
    scan.threshold = threshold;
    const qsizetype pairs = std::min(displays.size(), durations.size());
    for (qsizetype i = 0; i < pairs; ++i)
        scan.ends.append(displays[i].isEmpty() ? 0 : durations[i]);
    for (const QList<Sample>& samples : displays) {
        QList<qint64> changes;
        for (qsizetype i = 1; i < samples.size(); ++i) {
            if (samples[i - 1].print.distance(samples[i].print) >= threshold)
                changes.append(samples[i].milliseconds);
        }
        scan.changes.append(changes);
    }
    scan.displays = std::move(displays);
    return scan;
}

const ScreenScan::Sample* ScreenScan::nearestSample(qint64 milliseconds, const QList<Sample>& samples)
{
    auto it = std::lower_bound(samples.begin(), samples.end(), milliseconds,
                               [](const Sample& sample, qint64 t) { return sample.milliseconds < t; });
    const Sample* after = it != samples.end() ? &*it : nullptr;
    const Sample* before = it != samples.begin() ? &*(it - 1) : nullptr;
    if (!before)
        return after;
    if (!after)
        return before;
    return std::llabs(after->milliseconds - milliseconds) < std::llabs(milliseconds - before->milliseconds) ? after
                                                                                                          : before;
}

ScreenScan::SampledVideo ScreenScan::sampleVideo(platform::MediaSystem& media, const QString& file,
                                                 const support::CancellationToken& cancel)
{
    auto throwIfCancelled = [&] {
        if (cancel.isCancelled())
            throw ScreenScanError(ScreenScanError::Kind::cancelled);
    };
    std::unique_ptr<platform::FrameReader> reader;
    try {
        reader = media.openFrameReader(file);
    } catch (const platform::MediaError&) {
        throwIfCancelled();
        return {};
    }
    const auto rounded = roundedTimeValue(1000, reader->duration());
    if (!rounded || *rounded <= 0) {
        throwIfCancelled();
        return {};
    }
    SampledVideo video;
    video.duration = std::min<qint64>(*rounded, 2147483647);
    const qint64 step = video.duration < 30000 ? 500 : 2000;
    const double tolerance = double(step) / 4.0 / 1000.0;
    for (qint64 requested = 0; requested < video.duration; requested += step) {
        throwIfCancelled();
        // The duration in a header is only a bound: sampling stops where the stream ends.
        const auto image = reader->frameNear(double(requested) / 1000.0, tolerance, QSize(360, 360));
        if (!image)
            break;
        const auto actual = roundedTimeValue(1000, reader->lastFrameTime());
        if (!actual)
            continue;
        const qint64 ms = std::clamp<qint64>(*actual, 0, 2147483647);
        if (!video.samples.isEmpty() && video.samples.last().milliseconds >= ms)
            continue;
        video.samples.append({ms, ScreenFeaturePrint::of(*image)});
    }
    throwIfCancelled();
    return video;
}

ScreenScan ScreenScan::scan(platform::MediaSystem& media, const QStringList& files, const support::CancellationToken& cancel)
{
    QList<QList<Sample>> displays;
    QList<qint64> durations;
    for (const QString& file : files) {
        SampledVideo video = sampleVideo(media, file, cancel);
        displays.append(std::move(video.samples));
        durations.append(video.duration);
    }
    ScreenScan result = build(std::move(displays), durations, defaultThreshold);
    if (!std::any_of(result.ends.begin(), result.ends.end(), [](qint64 end) { return end > 0; }))
        throw ScreenScanError(ScreenScanError::Kind::noFrameRead);
    return result;
}

} // namespace vl::recording
