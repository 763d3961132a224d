#include "recording/edit/recording_edits.h"

#include <algorithm>
#include <cmath>

namespace vl::recording {

RecordingTimeRange RecordingTimeRange::make(double a, double b)
{
    return a <= b ? RecordingTimeRange{a, b} : RecordingTimeRange{b, a};
}

QString toString(RecordingBlurStrength strength)
{
    switch (strength) {
    case RecordingBlurStrength::low: return QStringLiteral("low");
    case RecordingBlurStrength::medium: return QStringLiteral("medium");
    case RecordingBlurStrength::high: return QStringLiteral("high");
    }
    return {};
}

std::optional<RecordingBlurStrength> blurStrengthFromString(QStringView text)
{
    for (auto s : {RecordingBlurStrength::low, RecordingBlurStrength::medium, RecordingBlurStrength::high})
        if (toString(s) == text)
            return s;
    return std::nullopt;
}

int blockSize(RecordingBlurStrength strength)
{
    switch (strength) {
    case RecordingBlurStrength::low: return 20;
    case RecordingBlurStrength::medium: return 28;
    case RecordingBlurStrength::high: return 40;
    }
    return 40;
}

QString toString(RecordingCropAspect aspect)
{
    switch (aspect) {
    case RecordingCropAspect::free: return QStringLiteral("free");
    case RecordingCropAspect::widescreen: return QStringLiteral("widescreen");
    case RecordingCropAspect::square: return QStringLiteral("square");
    }
    return {};
}

std::optional<RecordingCropAspect> cropAspectFromString(QStringView text)
{
    for (auto a : {RecordingCropAspect::free, RecordingCropAspect::widescreen, RecordingCropAspect::square})
        if (toString(a) == text)
            return a;
    return std::nullopt;
}

std::optional<double> ratio(RecordingCropAspect aspect)
{
    switch (aspect) {
    case RecordingCropAspect::free: return std::nullopt;
    case RecordingCropAspect::widescreen: return 16.0 / 9.0;
    case RecordingCropAspect::square: return 1.0;
    }
    return std::nullopt;
}

double keptLength(const QList<RecordingTimeRange>& ranges)
{
    double total = 0;
    for (const auto& r : ranges)
        total += r.length();
    return total;
}

RecordingEdits::RecordingEdits(double duration_, int displayCount)
    : duration(std::max(duration_, 0.0)), trim{0, std::max(duration_, 0.0)}
{
    for (int i = 0; i < std::max(displayCount, 1); ++i)
        displays.append(RecordingDisplayEdits{});
}

QList<RecordingTimeRange> RecordingEdits::keptRanges(const QList<RecordingTimeRange>& cuts, double start, double end)
{
    QList<RecordingTimeRange> result;
    double cursor = start;
    for (const auto& cut : cuts) {
        if (!(cut.start < end && start < cut.end))
            continue;
        if (cursor < cut.start)
            result.append({cursor, cut.start});
        cursor = std::max(cursor, cut.end);
    }
    if (cursor < end)
        result.append({cursor, end});
    return result;
}

bool RecordingEdits::accepts(const QList<RecordingTimeRange>& kept) const
{
    if (kept.isEmpty())
        return duration <= 0;
    const double length = keptLength(kept);
    if (duration >= 0.5)
        return length >= 0.5;
    return length >= duration;
}

bool RecordingEdits::setTrim(double start, double end)
{
    const auto range = RecordingTimeRange::make(std::clamp(start, 0.0, duration), std::clamp(end, 0.0, duration));
    if (!accepts(keptRanges(cuts, range.start, range.end)))
        return false;
    trim = range;
    return true;
}

bool RecordingEdits::addCut(double start, double end)
{
    start = std::max(start, 0.0);
    end = std::min(end, duration);
    if (!(start < end))
        return false;
    RecordingTimeRange merged{start, end};
    QList<RecordingTimeRange> next;
    for (const auto& cut : cuts) {
        if (cut.start <= merged.end && merged.start <= cut.end)
            merged = {std::min(cut.start, merged.start), std::max(cut.end, merged.end)};
        else
            next.append(cut);
    }
    next.append(merged);
    std::stable_sort(next.begin(), next.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
    const auto kept = keptRanges(next, trim.start, trim.end);
    if (!accepts(kept) || kept == keptRanges())
        return false;
    cuts = next;
    return true;
}

QList<RecordingTimeRange> RecordingEdits::clampedKeptRanges(double limit) const
{
    const double top = std::max(limit, 0.0);
    QList<RecordingTimeRange> result;
    for (auto r : keptRanges()) {
        r.start = std::max(r.start, 0.0);
        r.end = std::min(r.end, top);
        if (r.start < r.end)
            result.append(r);
    }
    return result;
}

std::optional<double> RecordingEdits::sourceTime(const QList<RecordingTimeRange>& kept, double t)
{
    if (kept.isEmpty())
        return std::nullopt;
    t = std::max(t, 0.0);
    for (const auto& r : kept) {
        if (t < r.length())
            return r.start + t;
        t -= r.length();
    }
    return kept.last().end;
}

bool RecordingEdits::hasTimingEdits() const
{
    if (!(trim == RecordingTimeRange{0, duration}))
        return true;
    return std::any_of(cuts.begin(), cuts.end(),
                       [&](const auto& c) { return c.start < trim.end && trim.start < c.end; });
}

bool RecordingEdits::isUnedited() const
{
    if (hasTimingEdits())
        return false;
    return std::none_of(displays.begin(), displays.end(),
                        [](const auto& d) { return d.crop.has_value() || !d.blurs.isEmpty(); });
}

std::optional<QRectF> RecordingEdits::normalizedRect(const QRectF& rect)
{
    const QRectF r = rect.normalized();
    const QRectF unit(0, 0, 1, 1);
    const bool inside = r.left() >= 0 && r.top() >= 0 && r.right() <= 1 && r.bottom() <= 1;
    if (inside && r.width() > 0 && r.height() > 0)
        return r;
    const double left = std::max(r.left(), 0.0), top = std::max(r.top(), 0.0);
    const double right = std::min(r.right(), 1.0), bottom = std::min(r.bottom(), 1.0);
    if (!(right - left > 0) || !(bottom - top > 0))
        return std::nullopt;
    Q_UNUSED(unit);
    return QRectF(left, top, right - left, bottom - top);
}

bool RecordingEdits::setCrop(std::optional<QRectF> rect, std::optional<RecordingCropAspect> aspect, int display)
{
    if (display < 0 || display >= displays.size())
        return false;
    std::optional<QRectF> crop;
    if (rect) {
        crop = normalizedRect(*rect);
        if (crop) {
            const QRectF grown = crop->adjusted(-0.0001, -0.0001, 0.0001, 0.0001);
            if (grown.left() <= 0 && grown.top() <= 0 && grown.right() >= 1 && grown.bottom() >= 1)
                crop.reset();
        }
    }
    auto& edits = displays[display];
    edits.crop = crop;
    if (aspect)
        edits.cropAspect = *aspect;
    else if (!rect)
        edits.cropAspect = RecordingCropAspect::free;
    return true;
}

int RecordingEdits::nextBlurID() const
{
    int largest = 0;
    for (const auto& d : displays)
        for (const auto& b : d.blurs)
            largest = std::max(largest, b.id);
    return largest + 1;
}

std::optional<int> RecordingEdits::addBlur(RecordingBlurStrength strength, int display, const QRectF& rect)
{
    if (display < 0 || display >= displays.size())
        return std::nullopt;
    const auto r = normalizedRect(rect);
    if (!r)
        return std::nullopt;
    const int id = nextBlurID();
    displays[display].blurs.append(RecordingBlur{id, *r, strength, {0, duration}});
    return id;
}

RecordingBlur* RecordingEdits::findBlur(int id, int display)
{
    if (display < 0 || display >= displays.size())
        return nullptr;
    for (auto& b : displays[display].blurs)
        if (b.id == id)
            return &b;
    return nullptr;
}

bool RecordingEdits::setBlurRect(int id, int display, const QRectF& rect)
{
    const auto r = normalizedRect(rect);
    auto* blur = r ? findBlur(id, display) : nullptr;
    if (!blur)
        return false;
    blur->rect = *r;
    return true;
}

bool RecordingEdits::setBlurStrength(int id, int display, RecordingBlurStrength strength)
{
    auto* blur = findBlur(id, display);
    if (!blur)
        return false;
    blur->strength = strength;
    return true;
}

bool RecordingEdits::removeBlur(int id, int display)
{
    if (display < 0 || display >= displays.size())
        return false;
    auto& blurs = displays[display].blurs;
    for (qsizetype i = 0; i < blurs.size(); ++i)
        if (blurs[i].id == id) {
            blurs.removeAt(i);
            return true;
        }
    return false;
}

void RecordingEdits::moveBlurEdge(int id, int display, RecordingBlurEnd which, double t)
{
    auto* blur = findBlur(id, display);
    if (!blur)
        return;
    const double m = std::min(duration, 0.1);
    if (which == RecordingBlurEnd::end) {
        const double end = std::max(std::min(t, duration), blur->time.start + m);
        blur->time = RecordingTimeRange::make(end, blur->time.start);
    } else {
        const double start = std::min(std::max(t, 0.0), blur->time.end - m);
        blur->time = RecordingTimeRange::make(start, blur->time.end);
    }
}

QRect RecordingDisplayEdits::cropPixelRect(int width, int height) const
{
    if (!crop)
        return QRect(0, 0, width, height);
    const QRectF scaled = QRectF(crop->x() * width, crop->y() * height, crop->width() * width,
                                 crop->height() * height)
                              .normalized();
    const auto roundAway = [](double v) { return int(std::round(v)); };
    const int x = std::max(0, std::min(roundAway(scaled.left()), width - 2));
    const int y = std::max(0, std::min(roundAway(scaled.top()), height - 2));
    const auto side = [&](double size, int limit) {
        int s = std::min(roundAway(size), limit);
        s = int(std::floor(s / 2.0)) * 2;
        return std::max(s, 2);
    };
    const int w = side(scaled.width(), width - x);
    const int h = side(scaled.height(), height - y);
    return QRect(x, y, w, h).intersected(QRect(0, 0, width, height));
}

} // namespace vl::recording
