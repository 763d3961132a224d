#include "platform/desktop/url_opener.h"

#include <QDesktopServices>

namespace vl::platform {

bool DesktopUrlOpener::openUrl(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

bool RecordingUrlOpener::openUrl(const QUrl& url)
{
    std::lock_guard lock(m_mutex);
    m_opened.append(url);
    return m_result;
}

QList<QUrl> RecordingUrlOpener::openedUrls() const
{
    std::lock_guard lock(m_mutex);
    return m_opened;
}

void RecordingUrlOpener::setResult(bool opens)
{
    std::lock_guard lock(m_mutex);
    m_result = opens;
}

} // namespace vl::platform
