#pragma once

// The JSON form of a coaching event, as the coach's history file keeps it: one object keyed by
// the field names; the provenance is an object with exactly one key naming its case. Records
// written before provenance and the read mark existed decode as of unknown origin and unread.
#include "shortcuts/coaching_event.h"

#include "support/coding.h"

namespace vl::shortcuts {

// The built-in example event: Finder, "Open New Window", "⌘N", of unknown origin, unread. Made
// once, on first use, so its identifier and time stay the same for the whole run.
const CoachingEvent& exampleCoachingEvent();

} // namespace vl::shortcuts

namespace vl::support {

template <>
struct Coding<shortcuts::ShortcutProvenance> {
    static shortcuts::ShortcutProvenance decode(const Decoder& decoder);
    static QJsonValue encode(const shortcuts::ShortcutProvenance& provenance);
};

template <>
struct Coding<shortcuts::CoachingEvent> {
    static shortcuts::CoachingEvent decode(const Decoder& decoder);
    static QJsonValue encode(const shortcuts::CoachingEvent& event);
};

} // namespace vl::support
