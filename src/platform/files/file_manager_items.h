#pragma once

// What the shortcut coach needs to know of the desktop's file manager to follow a drag of one of
// its items onto the Trash: whether a process is the file manager, whether an element is the Trash
// an item can be dropped on (and whether a process shows one), and the file an item stands for.
//
// The simulated backend answers what tests set. The desktop's own backend knows no application:
// file managers give no item paths over AT-SPI and no Dock shows a Trash, so it answers no to all.
#include "platform/accessibility/accessibility_element.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <mutex>
#include <optional>

namespace vl::platform {

class FileManagerItems {
public:
    virtual ~FileManagerItems() = default;
    // Whether the process is the file manager whose items can be dragged to the Trash.
    virtual bool isFileManager(qint32 pid) const = 0;
    // Whether the process shows the Trash that items are dropped on.
    virtual bool showsTrash(qint32 pid) const = 0;
    // Whether the element is that Trash itself (not one of its parts).
    virtual bool isTrashTarget(const AccessibilityElement& element) const = 0;
    // The absolute path of the file or folder an item stands for, or none.
    virtual std::optional<QString> itemPath(const AccessibilityElement& element) const = 0;
};

// Answers what it was told. Safe to use from any thread.
class SimulatedFileManagerItems final : public FileManagerItems {
public:
    void setFileManager(qint32 pid);
    void setTrashHolder(qint32 pid);
    void addTrashTarget(const AccessibilityElement& element);
    void setItemPath(const AccessibilityElement& element, const QString& path);

    bool isFileManager(qint32 pid) const override;
    bool showsTrash(qint32 pid) const override;
    bool isTrashTarget(const AccessibilityElement& element) const override;
    std::optional<QString> itemPath(const AccessibilityElement& element) const override;

private:
    mutable std::mutex m_lock;
    std::optional<qint32> m_fileManager;
    std::optional<qint32> m_trashHolder;
    QList<AccessibilityElement> m_trashTargets;
    QList<std::pair<AccessibilityElement, QString>> m_paths;
};

} // namespace vl::platform
