#pragma once

// Names of entries that appear in watched folders: created, written and closed, or moved in.
// One object watches a set of folders (replaced as a whole); it reports on the main thread.
// The Linux backend is inotify; tests may drive the simulated one.
#include <QObject>
#include <QString>
#include <QStringList>

namespace vl::platform {

class FolderEvents : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~FolderEvents() override = default;

    // Replaces the watched folders; returns those that could not be watched.
    virtual QStringList watch(const QStringList& folders) = 0;
    virtual QStringList watchedFolders() const = 0;

Q_SIGNALS:
    // An entry named `name` was created, finished writing or moved into `folder`.
    void named(const QString& folder, const QString& name);
};

// Reports only what a test tells it.
class SimulatedFolderEvents final : public FolderEvents {
    Q_OBJECT
public:
    using FolderEvents::FolderEvents;
    QStringList watch(const QStringList& folders) override
    {
        m_folders = folders;
        return {};
    }
    QStringList watchedFolders() const override { return m_folders; }
    void announce(const QString& folder, const QString& name) { Q_EMIT named(folder, name); }

private:
    QStringList m_folders;
};

} // namespace vl::platform
