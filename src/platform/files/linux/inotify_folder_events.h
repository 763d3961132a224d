#pragma once

// Folder events over inotify: creation, close after writing and moves into each watched folder
// (its top level only), read on the main thread through a socket notifier.
#include "platform/files/folder_events.h"

#include <QHash>

class QSocketNotifier;

namespace vl::platform {

class InotifyFolderEvents final : public FolderEvents {
    Q_OBJECT
public:
    explicit InotifyFolderEvents(QObject* parent = nullptr);
    ~InotifyFolderEvents() override;

    QStringList watch(const QStringList& folders) override;
    QStringList watchedFolders() const override { return m_watches.values(); }

private:
    void readEvents();

    int m_descriptor = -1;
    QSocketNotifier* m_notifier = nullptr;
    QHash<int, QString> m_watches;
};

} // namespace vl::platform
