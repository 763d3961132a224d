#include "recording/engine/model/recording_target.h"

namespace vl::recording {

bool operator==(const RecordingTarget& a, const RecordingTarget& b)
{
    if (a.kind != b.kind)
        return false;
    switch (a.kind) {
    case RecordingTarget::Kind::display: return a.display == b.display;
    case RecordingTarget::Kind::window: return a.window == b.window;
    case RecordingTarget::Kind::area:
        // Rectangles compare exactly: two areas differing by a fraction of a point are different takes.
        return a.display == b.display && a.rect.x() == b.rect.x() && a.rect.y() == b.rect.y() &&
               a.rect.width() == b.rect.width() && a.rect.height() == b.rect.height();
    case RecordingTarget::Kind::everyDisplay: return true;
    }
    return false;
}

QString caseWord(const RecordingTarget& target)
{
    switch (target.kind) {
    case RecordingTarget::Kind::display: return QStringLiteral("display");
    case RecordingTarget::Kind::window: return QStringLiteral("window");
    case RecordingTarget::Kind::area: return QStringLiteral("area");
    case RecordingTarget::Kind::everyDisplay: return QStringLiteral("everyDisplay");
    }
    return {};
}

} // namespace vl::recording
