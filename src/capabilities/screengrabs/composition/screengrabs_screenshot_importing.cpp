#include "capabilities/screengrabs/composition/screengrabs_screenshot_importing.h"

#include "capabilities/screengrabs/history/screenshot_index.h"

#include <QFileInfo>
#include <QUuid>

namespace vl::screengrabs {

ScreenshotIndexImporting::ScreenshotIndexImporting(ScreenshotIndex& index)
    : m_index(&index)
{
}

bool ScreenshotIndexImporting::isWritable() const { return m_index && m_index->isWritable(); }

bool ScreenshotIndexImporting::hasFingerprint(const QString& fingerprint) const
{
    if (!m_index)
        return false;
    for (const IndexedScreenshot& item : m_index->screenshots())
        if (item.entry.fingerprint == fingerprint)
            return true;
    return false;
}

std::optional<QString> ScreenshotIndexImporting::placeFile(const QString& path)
{
    return m_index ? m_index->placeFile(path) : std::nullopt;
}

bool ScreenshotIndexImporting::isListed(const QString& placedPath) const
{
    return m_index && m_index->screenshotNamed(placedPath).has_value();
}

void ScreenshotIndexImporting::addScreenshot(const QString& placedPath, const QDateTime& capturedAt,
                                             const QString& pasteboardType, const QString& fingerprint)
{
    if (!m_index)
        return;
    ScreenshotIndexEntry entry;
    entry.id = QUuid::createUuid();
    entry.file = QFileInfo(placedPath).fileName();
    entry.capturedAt = capturedAt;
    entry.pasteboardType = pasteboardType;
    entry.fingerprint = fingerprint;
    m_index->updateScreenshots(IndexedScreenshot{entry, m_index->folder() + u'/' + entry.file});
    try {
        m_index->save();
    } catch (const std::exception&) {
        // The entry stays listed and reaches the file with the index's next save.
    }
}

} // namespace vl::screengrabs
