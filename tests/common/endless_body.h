#pragma once

// The body of a server that never stops sending: what the download limits are tested against.
#include <QtGlobal>

class QTcpSocket;

namespace vl::test {

class EndlessBody {
public:
    // Far beyond any length a test offers: a client that reads on to here never stops on its own,
    // and gets cut off here rather than filling the disk.
    static constexpr qint64 cap = 64LL * 1024 * 1024;

    // Writes to the socket (a plain or a TLS one, after the head) for as long as it is connected,
    // keeping only a few blocks queued; disconnects once `cap` bytes went out.
    void pourInto(QTcpSocket* socket);

    qint64 sent = 0;
    bool gaveUp = false;

private:
    void pour(QTcpSocket* socket);
};

} // namespace vl::test
