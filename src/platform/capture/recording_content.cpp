#include "platform/capture/recording_content.h"

namespace vl::platform {

const RecordingContent::Display* RecordingContent::display(quint32 id) const
{
    for (const Display& candidate : displays) {
        if (candidate.id == id)
            return &candidate;
    }
    return nullptr;
}

const RecordingContent::Window* RecordingContent::window(quint32 id) const
{
    for (const Window& candidate : windows) {
        if (candidate.id == id)
            return &candidate;
    }
    return nullptr;
}

} // namespace vl::platform
