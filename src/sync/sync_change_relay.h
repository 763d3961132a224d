#pragma once

// Turns any number of notices that something changed in the cloud into one call of onChange on
// the main thread's next turn. A relay destroyed before that turn calls nothing.
#include <QObject>

#include <functional>

namespace vl::sync {

class SyncChangeRelay final : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    std::function<void()> onChange;
    bool isScheduled() const { return m_isScheduled; }
    void schedule();

private:
    bool m_isScheduled = false;
};

} // namespace vl::sync
