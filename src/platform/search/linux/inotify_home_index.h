#pragma once

// The home folder's file-name index: the tree is read on a worker thread when start() is called
// (hidden entries and hidden folders skipped), kept current with inotify, and searched on that
// thread. Each search carries a generation number; the worker gives up a search as soon as a newer
// one is issued, and the main thread drops any answer whose generation is no longer current, so a
// slow answer to an earlier text never lands after the text changed.
//
// A folder the kernel will not watch (the user's watch limit reached) stays in the index as it
// was read; the failure is logged once.
#include "platform/search/file_searching.h"

#include <QThread>

#include <atomic>
#include <memory>

namespace vl::platform {

class InotifyHomeIndex final : public FileSearching {
    Q_OBJECT
public:
    explicit InotifyHomeIndex(QString homePath, QObject* parent = nullptr);
    ~InotifyHomeIndex() override;

    void start() override;
    void search(const QString& text) override;
    void cancel() override;
    bool isReady() const override { return m_ready; }

    const QString& homePath() const { return m_homePath; }
    // Live entries in the index (read across threads; for diagnostics and tests).
    std::size_t entryCount() const { return m_entryCount->load(); }

private:
    class Worker;

    void deliver(quint64 generation, const QString& text, const std::vector<FileSearchResult>& results);

    QString m_homePath;
    std::shared_ptr<std::atomic<quint64>> m_generation;
    std::shared_ptr<std::atomic<std::size_t>> m_entryCount;
    QThread m_thread;
    Worker* m_worker = nullptr;
    bool m_started = false;
    bool m_ready = false;
};

} // namespace vl::platform
