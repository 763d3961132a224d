#pragma once

// A TCP proxy between one program and the sync server that can cut the network: cutting closes
// every connection and drops new ones, counting them, until the network is restored. It can also cut on its
// own just before the n-th request whose bytes hold a marker (for instance the n-th upload) goes
// through, so that a test stops an upload in its middle whatever the machine's speed. Runs on a
// thread of its own, so that it keeps forwarding while the test waits in blocking calls.
#include <QByteArray>
#include <QObject>
#include <QThread>

#include <atomic>

class QTcpServer;
class QTcpSocket;

namespace vl::test {

class SyncTestProxy final {
public:
    explicit SyncTestProxy(quint16 serverPort);
    ~SyncTestProxy();
    SyncTestProxy(const SyncTestProxy&) = delete;
    SyncTestProxy& operator=(const SyncTestProxy&) = delete;

    // The port the program connects to; 0 when the proxy could not listen.
    quint16 port() const { return m_port; }

    void cut();
    bool restore();
    bool isCut() const { return m_cut; }
    // The connections dropped because the network was cut: a test waits for the program's next
    // try to fail rather than for a time.
    int droppedConnections() const { return m_dropped; }
    // Cuts the network just before the `count`-th request holding `marker` from now on is
    // forwarded: `count` − 1 such requests go through.
    void cutBefore(const QByteArray& marker, int count);

private:
    class Worker;
    QThread m_thread;
    Worker* m_worker = nullptr;
    quint16 m_port = 0;
    std::atomic<bool> m_cut = false;
    std::atomic<int> m_dropped = 0;
};

} // namespace vl::test
