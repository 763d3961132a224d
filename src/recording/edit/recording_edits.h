#pragma once
// What the user changes in a take before it is exported in place: a trim, cuts inside it, and per
// display video a crop with an aspect and timed pixelating blurs. A plain value: every operation
// either keeps the invariants or refuses and leaves the value as it was.
//
// Rectangles are unit rectangles of the whole video frame, (0, 0) top-left to (1, 1) bottom-right,
// y downwards. Times are seconds of the recorded movies.
#include <QList>
#include <QRect>
#include <QRectF>
#include <QString>
#include <optional>

namespace vl::recording {

struct RecordingTimeRange {
    double start = 0;
    double end = 0;
    // The smaller time becomes the start.
    static RecordingTimeRange make(double a, double b);
    double length() const { return end - start; }
    friend bool operator==(const RecordingTimeRange&, const RecordingTimeRange&) = default;
};

enum class RecordingBlurStrength { low, medium, high };
QString toString(RecordingBlurStrength strength);
std::optional<RecordingBlurStrength> blurStrengthFromString(QStringView text);
// Pixel block of the pixelation of each strength.
int blockSize(RecordingBlurStrength strength);

enum class RecordingCropAspect { free, widescreen, square };
QString toString(RecordingCropAspect aspect);
std::optional<RecordingCropAspect> cropAspectFromString(QStringView text);
// Width over height; none for free.
std::optional<double> ratio(RecordingCropAspect aspect);

struct RecordingBlur {
    int id = 0;
    QRectF rect;
    RecordingBlurStrength strength = RecordingBlurStrength::high;
    RecordingTimeRange time;
    friend bool operator==(const RecordingBlur&, const RecordingBlur&) = default;
};

struct RecordingDisplayEdits {
    std::optional<QRectF> crop;
    RecordingCropAspect cropAspect = RecordingCropAspect::free;
    QList<RecordingBlur> blurs;
    // The crop in whole pixels of a width × height frame, top-left origin, even sides of at least 2.
    QRect cropPixelRect(int width, int height) const;
    friend bool operator==(const RecordingDisplayEdits&, const RecordingDisplayEdits&) = default;
};

enum class RecordingBlurEnd { start, end };

class RecordingEdits {
public:
    RecordingEdits(double duration = 0, int displayCount = 1);

    double duration = 0;
    RecordingTimeRange trim;
    QList<RecordingTimeRange> cuts;
    QList<RecordingDisplayEdits> displays;

    bool setTrim(double start, double end);
    bool addCut(double start, double end);
    // The parts of start...end that no cut covers; `cuts` sorted by start.
    static QList<RecordingTimeRange> keptRanges(const QList<RecordingTimeRange>& cuts, double start, double end);
    QList<RecordingTimeRange> keptRanges() const { return keptRanges(cuts, trim.start, trim.end); }
    QList<RecordingTimeRange> clampedKeptRanges(double limit) const;
    // Recording time shown at time t of the edited timeline (the kept ranges back to back).
    static std::optional<double> sourceTime(const QList<RecordingTimeRange>& kept, double t);
    bool hasTimingEdits() const;
    bool isUnedited() const;
    static std::optional<QRectF> normalizedRect(const QRectF& rect);

    bool setCrop(std::optional<QRectF> rect, std::optional<RecordingCropAspect> aspect, int display);
    std::optional<int> addBlur(RecordingBlurStrength strength, int display, const QRectF& rect);
    int nextBlurID() const;
    bool setBlurRect(int id, int display, const QRectF& rect);
    bool setBlurStrength(int id, int display, RecordingBlurStrength strength);
    bool removeBlur(int id, int display);
    void moveBlurEdge(int id, int display, RecordingBlurEnd which, double t);

    friend bool operator==(const RecordingEdits&, const RecordingEdits&) = default;

private:
    bool accepts(const QList<RecordingTimeRange>& kept) const;
    RecordingBlur* findBlur(int id, int display);
};

double keptLength(const QList<RecordingTimeRange>& ranges);

} // namespace vl::recording
