#include "app/windows/opened_files_router.h"

namespace vl::app {

OpenedFilesRouter& OpenedFilesRouter::shared()
{
    static OpenedFilesRouter* const instance = new OpenedFilesRouter();
    return *instance;
}

void OpenedFilesRouter::open(const QList<QUrl>& urls)
{
    QList<QUrl> files;
    for (const QUrl& url : urls) {
        if (url.isLocalFile())
            files.append(url);
    }
    if (files.isEmpty())
        return;
    if (opener)
        opener(files);
    else
        m_waiting.append(files);
}

QList<QUrl> OpenedFilesRouter::takeWaiting()
{
    return std::exchange(m_waiting, {});
}

} // namespace vl::app
