#include "platform/opening/file_opening.h"

namespace vl::platform {

FileOpenAction fileOpenAction(bool isFolder, bool isDesktopEntry, bool isExecutable)
{
    if (isFolder)
        return FileOpenAction::openFolder;
    if (isDesktopEntry || isExecutable)
        return FileOpenAction::reveal;
    return FileOpenAction::openWithDefault;
}

bool RecordingFileOpener::open(const QString& path)
{
    m_requests.append({Request::Kind::open, path});
    return m_result;
}

bool RecordingFileOpener::reveal(const QString& path)
{
    m_requests.append({Request::Kind::reveal, path});
    return m_result;
}

} // namespace vl::platform
