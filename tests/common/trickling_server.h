#pragma once

// A plain HTTP server on the loopback that answers every request with a head stating a body of
// `bodyBytes` and then sends that body one byte every `interval`: a peer slow enough that no
// time-out of silence ever fires. It notes whether the client hung up before the body was whole.
// Lives on the test's thread; the client's replies run on its event loop.
#include <QByteArray>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <chrono>

namespace vl::test {

class TricklingServer {
public:
    TricklingServer(qint64 bodyBytes, std::chrono::milliseconds interval) : m_bodyBytes(bodyBytes), m_interval(interval)
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                serve(socket);
        });
    }

    QUrl base() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort())); }

    // Bytes of the body sent over every connection so far.
    qint64 sent = 0;
    // A client closed its connection before its body was whole.
    bool clientHungUp = false;

private:
    void serve(QTcpSocket* socket)
    {
        socket->setParent(&m_server);
        auto* timer = new QTimer(socket);
        auto* bodySent = new qint64(0);
        QObject::connect(socket, &QObject::destroyed, [bodySent] { delete bodySent; });
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, timer] {
            socket->readAll();
            if (timer->isActive())
                return;
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                          + QByteArray::number(m_bodyBytes) + "\r\n\r\n");
            timer->start(m_interval);
        });
        QObject::connect(timer, &QTimer::timeout, socket, [this, socket, timer, bodySent] {
            if (*bodySent >= m_bodyBytes) {
                timer->stop();
                return;
            }
            socket->write(" ");
            ++*bodySent;
            ++sent;
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket, timer, bodySent] {
            timer->stop();
            if (*bodySent < m_bodyBytes)
                clientHungUp = true;
            socket->deleteLater();
        });
    }

    QTcpServer m_server;
    qint64 m_bodyBytes;
    std::chrono::milliseconds m_interval;
};

} // namespace vl::test
