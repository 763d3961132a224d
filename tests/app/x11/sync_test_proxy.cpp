#include "app/x11/sync_test_proxy.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>
#include <vector>

namespace vl::test {

// Lives on the proxy's thread; every member is touched there only.
class SyncTestProxy::Worker final : public QObject {
public:
    Worker(quint16 serverPort, std::atomic<bool>& cutFlag, std::atomic<int>& dropped)
        : m_serverPort(serverPort)
        , m_cutFlag(cutFlag)
        , m_dropped(dropped)
    {
    }

    quint16 listen(quint16 port)
    {
        if (!m_listener) {
            m_listener = new QTcpServer(this);
            connect(m_listener, &QTcpServer::newConnection, this, [this] { accept(); });
        }
        if (!m_listener->listen(QHostAddress::LocalHost, port))
            return 0;
        return m_listener->serverPort();
    }

    void cut()
    {
        m_cutFlag = true;
        m_armed = false;
        // The listener stays: a connection made while cut is dropped at once, which the program
        // meets as a connection failure, and is counted.
        // Abort, not close: the program sees its connections drop as a network failure would.
        const auto links = std::move(m_links);
        m_links.clear();
        for (const auto& link : links) {
            if (link->client)
                link->client->abort();
            if (link->upstream)
                link->upstream->abort();
            if (link->client)
                link->client->deleteLater();
            if (link->upstream)
                link->upstream->deleteLater();
        }
    }

    bool restore(quint16 port)
    {
        m_cutFlag = false;
        return m_listener && m_listener->isListening() && m_listener->serverPort() == port;
    }

    void cutBefore(const QByteArray& marker, int count)
    {
        m_marker = marker;
        m_remaining = count;
        m_armed = count > 0 && !marker.isEmpty();
    }

private:
    struct Link {
        QPointer<QTcpSocket> client;
        QPointer<QTcpSocket> upstream;
        QByteArray pending;
        QByteArray tail;
    };

    void accept()
    {
        while (QTcpSocket* client = m_listener->nextPendingConnection()) {
            if (m_cutFlag) {
                ++m_dropped;
                client->abort();
                client->deleteLater();
                continue;
            }
            auto link = std::make_shared<Link>();
            link->client = client;
            link->upstream = new QTcpSocket(this);
            client->setParent(this);
            m_links.push_back(link);
            std::weak_ptr<Link> weak = link;
            connect(link->upstream, &QTcpSocket::connected, this, [weak] {
                if (auto held = weak.lock(); held && held->upstream) {
                    held->upstream->write(held->pending);
                    held->pending.clear();
                }
            });
            connect(client, &QTcpSocket::readyRead, this, [this, weak] { fromClient(weak); });
            connect(link->upstream, &QTcpSocket::readyRead, this, [weak] {
                if (auto held = weak.lock(); held && held->client && held->upstream)
                    held->client->write(held->upstream->readAll());
            });
            const auto drop = [this, weak] { close(weak); };
            connect(client, &QTcpSocket::disconnected, this, drop);
            connect(link->upstream, &QTcpSocket::disconnected, this, drop);
            connect(client, &QTcpSocket::errorOccurred, this, drop);
            connect(link->upstream, &QTcpSocket::errorOccurred, this, drop);
            link->upstream->connectToHost(QHostAddress::LocalHost, m_serverPort);
        }
    }

    void fromClient(const std::weak_ptr<Link>& weak)
    {
        auto link = weak.lock();
        if (!link || !link->client || !link->upstream)
            return;
        const QByteArray data = link->client->readAll();
        if (m_armed) {
            const QByteArray window = link->tail + data;
            for (qsizetype at = window.indexOf(m_marker); at >= 0; at = window.indexOf(m_marker, at + 1)) {
                if (--m_remaining == 0) {
                    cut();
                    return;
                }
            }
            link->tail = window.right(m_marker.size() - 1);
        }
        if (link->upstream->state() == QAbstractSocket::ConnectedState)
            link->upstream->write(data);
        else
            link->pending += data;
    }

    void close(const std::weak_ptr<Link>& weak)
    {
        auto link = weak.lock();
        if (!link)
            return;
        std::erase(m_links, link);
        // Let what the server already answered reach the program before the connection goes.
        if (link->client && link->upstream && link->upstream->bytesAvailable() > 0)
            link->client->write(link->upstream->readAll());
        if (link->client) {
            link->client->disconnectFromHost();
            link->client->deleteLater();
        }
        if (link->upstream) {
            link->upstream->disconnectFromHost();
            link->upstream->deleteLater();
        }
    }

    quint16 m_serverPort;
    std::atomic<bool>& m_cutFlag;
    std::atomic<int>& m_dropped;
    QTcpServer* m_listener = nullptr;
    std::vector<std::shared_ptr<Link>> m_links;
    QByteArray m_marker;
    int m_remaining = 0;
    bool m_armed = false;
};

SyncTestProxy::SyncTestProxy(quint16 serverPort)
{
    m_worker = new Worker(serverPort, m_cut, m_dropped);
    m_worker->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start();
    QMetaObject::invokeMethod(m_worker, [this] { m_port = m_worker->listen(0); }, Qt::BlockingQueuedConnection);
}

SyncTestProxy::~SyncTestProxy()
{
    QMetaObject::invokeMethod(m_worker, [this] { m_worker->cut(); }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

void SyncTestProxy::cut()
{
    QMetaObject::invokeMethod(m_worker, [this] { m_worker->cut(); }, Qt::BlockingQueuedConnection);
}

bool SyncTestProxy::restore()
{
    bool listening = false;
    QMetaObject::invokeMethod(m_worker, [&] { listening = m_worker->restore(m_port); }, Qt::BlockingQueuedConnection);
    return listening;
}

void SyncTestProxy::cutBefore(const QByteArray& marker, int count)
{
    QMetaObject::invokeMethod(m_worker, [&] { m_worker->cutBefore(marker, count); }, Qt::BlockingQueuedConnection);
}

} // namespace vl::test
