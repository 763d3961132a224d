#pragma once

// A frame's lines of text in the order a person reads them (columns side by side read one after
// the other, blocks further down following), and one short line saying what the screen showed.
#include "agentdocs/frame_reading.h"

#include <QList>
#include <QString>

#include <optional>

namespace vl::agentdocs {

QList<FrameTextLine> frameTextReadingOrder(const QList<FrameTextLine>& lines);
// At most 300 characters; lines inside the band (bottom edge at or above `band`, the menu bar of a
// whole display) come last. None when no line holds text after cleaning.
std::optional<QString> onScreenSummary(const QList<FrameTextLine>& lines, std::optional<double> band);

} // namespace vl::agentdocs
