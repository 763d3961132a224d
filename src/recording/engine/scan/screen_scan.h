#pragma once

// When the picture of each recorded display changed: frames sampled at a fixed rhythm (every
// 0.5 s, every 2 s from 30 s on), a small grey-cell print of each, and a change wherever two
// consecutive prints differ enough. Reads the movies only; keeps no state between calls.
#include "platform/media/media_system.h"
#include "support/cancellation_token.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QVector>

#include <optional>
#include <stdexcept>

namespace vl::recording {

// 64 × 36 cells of mean grey (0...1) of a frame of at most 360 pixels a side.
struct ScreenFeaturePrint {
    static constexpr int columns = 64;
    static constexpr int rows = 36;
    // A cell counts as changed when its grey moved by more than this.
    static constexpr float cellTolerance = 0.1f;

    QVector<float> cells;

    static ScreenFeaturePrint of(const QImage& image);
    // The share of cells changed (0...1); infinite when the prints cannot be compared.
    double distance(const ScreenFeaturePrint& other) const;
    // distance(other) >= threshold (true where they cannot be compared), counting cells only until
    // the answer is certain.
    bool changedFrom(const ScreenFeaturePrint& other, double threshold) const;
};

class ScreenScanError : public std::runtime_error {
public:
    enum class Kind { noFrameRead, cancelled };
    explicit ScreenScanError(Kind kind) : std::runtime_error(kind == Kind::noFrameRead ? "no frame read" : "cancelled"), m_kind(kind) {}
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

struct ScreenScan {
    struct Sample {
        qint64 milliseconds = 0;
        ScreenFeaturePrint print;
    };

    // The share of changed cells at or above which consecutive samples count as a change.
    static constexpr double defaultThreshold = 0.1;

    QList<QList<Sample>> displays;
    QList<qint64> ends;
    double threshold = defaultThreshold;
    QList<QList<qint64>> changes;

    static ScreenScan build(QList<QList<Sample>> displays, const QList<qint64>& durations, double threshold);
    static const Sample* nearestSample(qint64 milliseconds, const QList<Sample>& samples);

    struct SampledVideo {
        qint64 duration = 0;
        QList<Sample> samples;
    };
    // Blocks; run it off the main thread. Throws ScreenScanError(cancelled) when cancelled.
    static SampledVideo sampleVideo(platform::MediaSystem& media, const QString& file,
                                    const support::CancellationToken& cancel = {});
    // Throws ScreenScanError: noFrameRead when no video gave a sample, cancelled.
    static ScreenScan scan(platform::MediaSystem& media, const QStringList& files,
                           const support::CancellationToken& cancel = {});
};

} // namespace vl::recording
