#include "capabilities/clipboard/clipboard_history_files.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace vl::clipboard {

QString resolvedPath(const QString& path)
{
    const QString clean = standardizedPath(path);
    if (clean.isEmpty())
        return clean;
    // Resolve the longest existing head, keep the missing tail as it is.
    QString head = clean;
    QString tail;
    while (!head.isEmpty() && head != QLatin1String("/")) {
        const QString canonical = QFileInfo(head).canonicalFilePath();
        if (!canonical.isEmpty())
            return QDir::cleanPath(tail.isEmpty() ? canonical : canonical + QLatin1Char('/') + tail);
        const qsizetype slash = head.lastIndexOf(QLatin1Char('/'));
        const QString name = head.mid(slash + 1);
        tail = tail.isEmpty() ? name : name + QLatin1Char('/') + tail;
        head = slash <= 0 ? QStringLiteral("/") : head.left(slash);
    }
    return clean;
}

bool ClipboardHistoryFiles::holds(const QString& path) const
{
    const QString folder = resolvedPath(mediaFolder);
    const QString item = resolvedPath(path);
    if (folder.isEmpty() || item.isEmpty())
        return false;
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    return item.startsWith(prefix) && item.size() > prefix.size();
}

void ClipboardHistoryFiles::removeMedia(const ClipboardEntry& entry) const
{
    if (entry.mediaPath && holds(*entry.mediaPath))
        fileManager->removeItem(*entry.mediaPath);
}

void ClipboardHistoryFiles::removeOrphans(const std::vector<ClipboardEntry>& keep) const
{
    QSet<QString> kept;
    for (const ClipboardEntry& entry : keep) {
        if (entry.mediaPath)
            kept.insert(resolvedPath(*entry.mediaPath));
        if (entry.sourcePath)
            kept.insert(resolvedPath(*entry.sourcePath));
    }
    QStringList names;
    if (fileManager->contentsOfFolder(mediaFolder, &names) != 0)
        return;
    const QDir folder(mediaFolder);
    for (const QString& name : names) {
        const QString path = folder.filePath(name);
        if (!kept.contains(resolvedPath(path)))
            fileManager->removeItem(path);
    }
}

} // namespace vl::clipboard
