#pragma once

// Where the chapters of an agent document start: where speech resumes after a clear pause, at
// the longest pause of long talk, and at screen changes in long silent stretches.
#include "agentdocs/recording_transcript.h"

#include <QList>

#include <optional>

namespace vl::agentdocs {

class AgentDocumentChapters {
public:
    struct Spoken {
        int from = 0;
        int to = 0;
        friend bool operator==(const Spoken&, const Spoken&) = default;
    };
    using Group = QList<Spoken>;

    // Chapter starts in ms, ascending and unique. `screenChanges` holds one list of change times
    // per scanned video, in the order of the readable displays; the first max(displays, 1) count.
    static QList<int> starts(const QList<RecordingTranscriptLine>& lines, int lengthMilliseconds, int readableDisplays,
                             const QList<QList<int>>& screenChanges);

    // The steps of `starts`, open for tests.
    static QList<Group> group(const QList<Spoken>& stretches, const QList<int>& changes);
    static QList<Group> absorbShort(const QList<Group>& groups);
    static QList<Group> split(const QList<Group>& groups);
    static QList<int> picks(std::optional<int> previousStart, const QList<int>& candidates, int spanEnd);
};

} // namespace vl::agentdocs
