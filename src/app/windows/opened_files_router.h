#pragma once

// Files the desktop (or a second start of the program) hands to the application. Until launch
// has installed the opener they wait here, in arrival order; afterwards they pass straight
// through. Anything that is not a file URL is dropped.
//
// Main thread only.
#include <QList>
#include <QUrl>

#include <functional>

namespace vl::app {

class OpenedFilesRouter {
public:
    // The shared instance, created on first use.
    static OpenedFilesRouter& shared();

    std::function<void(const QList<QUrl>&)> opener;

    void open(const QList<QUrl>& urls);

    const QList<QUrl>& waiting() const { return m_waiting; }
    // The waiting files, leaving none.
    QList<QUrl> takeWaiting();

private:
    QList<QUrl> m_waiting;
};

} // namespace vl::app
