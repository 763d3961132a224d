#include "platform/files/file_manager_items.h"

namespace vl::platform {

void SimulatedFileManagerItems::setFileManager(qint32 pid)
{
    std::lock_guard guard(m_lock);
    m_fileManager = pid;
}

void SimulatedFileManagerItems::setTrashHolder(qint32 pid)
{
    std::lock_guard guard(m_lock);
    m_trashHolder = pid;
}

void SimulatedFileManagerItems::addTrashTarget(const AccessibilityElement& element)
{
    std::lock_guard guard(m_lock);
    m_trashTargets.append(element);
}

void SimulatedFileManagerItems::setItemPath(const AccessibilityElement& element, const QString& path)
{
    std::lock_guard guard(m_lock);
    for (auto& entry : m_paths) {
        if (entry.first == element) {
            entry.second = path;
            return;
        }
    }
    m_paths.append({element, path});
}

bool SimulatedFileManagerItems::isFileManager(qint32 pid) const
{
    std::lock_guard guard(m_lock);
    return m_fileManager == pid;
}

bool SimulatedFileManagerItems::showsTrash(qint32 pid) const
{
    std::lock_guard guard(m_lock);
    return m_trashHolder == pid;
}

bool SimulatedFileManagerItems::isTrashTarget(const AccessibilityElement& element) const
{
    std::lock_guard guard(m_lock);
    return m_trashTargets.contains(element);
}

std::optional<QString> SimulatedFileManagerItems::itemPath(const AccessibilityElement& element) const
{
    std::lock_guard guard(m_lock);
    for (const auto& [item, path] : m_paths) {
        if (item == element)
            return path;
    }
    return std::nullopt;
}

} // namespace vl::platform
