#pragma once

// Lays decoded audio buffers on a gapless timeline of one movie: sample i is time i / rate. Holes
// between buffers become silence, overlapping samples keep their first value, and nothing goes
// past the movie's end. Samples leave in blocks, so a long track never sits in memory whole.
#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vl::platform {

class TrackSamplePlacer {
public:
    // `limit`: the movie's length in samples (ceil(duration × rate)); the stated duration only
    // caps, it is never reserved.
    explicit TrackSamplePlacer(qint64 limit) : m_limit(std::max<qint64>(limit, 0)) {}

    qint64 gathered() const { return m_gathered; }
    bool isFull() const { return m_gathered >= m_limit; }

    // Places `count` samples starting at timeline index `start`, appending what is new to `out`.
    void place(qint64 start, const float* samples, qint64 count, std::vector<float>& out)
    {
        if (count <= 0)
            return;
        if (start < 0) {
            if (m_limit <= 0)
                return;
            start = 0;
        } else if (start >= m_limit) {
            return;
        }
        if (m_gathered < start) {
            out.insert(out.end(), size_t(start - m_gathered), 0.0f);
            m_gathered = start;
        }
        const qint64 covered = m_gathered - start;
        if (covered >= count)
            return;
        const qint64 room = m_limit - m_gathered;
        const qint64 take = std::min(count - covered, room);
        if (take <= 0)
            return;
        out.insert(out.end(), samples + covered, samples + covered + take);
        m_gathered += take;
    }

private:
    qint64 m_limit;
    qint64 m_gathered = 0;
};

} // namespace vl::platform
