#include "common/endless_body.h"

#include <QSslSocket>
#include <QTcpSocket>

namespace vl::test {

void EndlessBody::pourInto(QTcpSocket* socket)
{
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket] { pour(socket); });
    pour(socket);
}

void EndlessBody::pour(QTcpSocket* socket)
{
    static const QByteArray block(64 * 1024, 'x');
    const auto* tls = qobject_cast<QSslSocket*>(socket);
    const auto queued = [&] { return socket->bytesToWrite() + (tls ? tls->encryptedBytesToWrite() : 0); };
    while (socket->state() == QAbstractSocket::ConnectedState && queued() < 4 * block.size()) {
        if (sent >= cap) {
            gaveUp = true;
            socket->disconnectFromHost();
            return;
        }
        sent += socket->write(block);
    }
}

} // namespace vl::test
