#include "share/share_http_client.h"

#include "foundation/ephemeral_http_session.h"
#include "platform/network/http_session.h"
#include "share/share_failure.h"

#include <QCoro/QCoroSignal>
#include <QMetaObject>
#include <QPointer>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <deque>

namespace vl::share {

std::optional<QByteArray> ShareHTTPResponse::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

ShareHTTPClient::~ShareHTTPClient() = default;

struct NetworkShareHTTPClient::Private {
    foundation::EphemeralHTTPSession session;
    std::chrono::milliseconds answerDeadline;
    std::chrono::milliseconds stall;
};

namespace {

// A request with a body has no deadline for the whole of it: the watch below ends it (the
// platform's deadline and time-out of silence stay far off, beyond any upload that keeps moving).
constexpr std::chrono::milliseconds kFarDeadline = std::chrono::hours(24 * 7);
// The most of a body the system may still hold, unsent, once it has taken all of it (the largest
// send buffer Linux gives a connection by default).
constexpr qint64 kMostHeldBySystem = 4 << 20;
// The stretch of an upload its pace is measured over.
constexpr qint64 kPaceWindowMs = 5000;
// How often the watch looks at what the system still holds of the body.
constexpr std::chrono::milliseconds kLookEvery(250);

// Follows a request's body as it leaves. While the transport still hands the body to the system,
// the request ends when nothing more has been taken for the stall time, or for three times the
// longest wait between two takings so far, whichever is longer (a large send buffer on a slow link
// is taken back a third at a time, seconds apart). Once all of it has been taken the system may
// still hold a good part of it, sending it at the link's pace for as long as the link needs: where
// the platform tells what the system still holds, the request ends only when none of it has left
// for the stall time, and the answer deadline counts from when the last of it left. Where it does
// not, the answer has the answer deadline and the time the link needs for what may still be held,
// at the pace it took the body. A transport that sends the body anew starts it over.
class UploadWatch final : public QObject {
public:
    UploadWatch(platform::HttpReply* reply, std::chrono::milliseconds stall, std::chrono::milliseconds answerDeadline)
        : QObject(reply)
        , m_reply(reply)
        , m_stall(stall)
        , m_answerDeadline(answerDeadline)
        , m_handingLimit(stall)
    {
        m_clock.start();
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            // Nothing sent at all is no connection, not a slow one; a body the system still holds
            // and does not send is a link that stopped taking it.
            m_stalled = m_sentSome && !m_answering;
            m_look.stop();
            m_reply->abort();
        });
        connect(&m_look, &QTimer::timeout, this, &UploadWatch::look);
        connect(reply, &platform::HttpReply::uploadProgress, this, &UploadWatch::progress);
        connect(reply, &platform::HttpReply::finished, this, [this] {
            m_look.stop();
            m_timer.stop();
        });
        m_timer.start(m_stall);
        m_look.start(kLookEvery);
    }

    bool stalled() const { return m_stalled; }
    // Some of the body left at some time.
    bool sentSome() const { return m_sentSome; }

private:
    void progress(qint64 sent, qint64 total)
    {
        // (Some transports say 0 of 0 once the request is over.)
        if (total <= 0 || (sent == m_sent && total == m_total))
            return;
        const qint64 now = m_clock.elapsed();
        if (sent < m_sent)
            m_pace.clear();
        if (!m_pace.empty())
            m_longestWaitMs = qMax(m_longestWaitMs, now - m_pace.back().first);
        m_sent = sent;
        m_total = total;
        m_sentSome = m_sentSome || sent > 0;
        m_pace.push_back({now, sent});
        while (m_pace.size() > 2 && now - m_pace[1].first >= kPaceWindowMs)
            m_pace.pop_front();
        m_bodySent = sent >= total;
        m_answering = false;
        if (!m_bodySent) {
            m_handingLimit = qMax(m_stall, std::chrono::milliseconds(3 * m_longestWaitMs));
            m_timer.start(m_handingLimit);
            return;
        }
        m_held = m_reply->heldBySystem();
        if (m_held) {
            // What the system holds is followed from here on (look).
            m_timer.start(m_stall);
            follow(*m_held, false);
            return;
        }
        // Bytes a second over the last stretch of the upload (its start fills the system's buffer
        // at once, faster than any link).
        const qint64 spanMs = qMax<qint64>(1, now - m_pace.front().first);
        const qint64 pace = qMax<qint64>(1, (sent - m_pace.front().second) * 1000 / spanMs);
        const qint64 drainMs = qMin(total, kMostHeldBySystem) * 1000 / pace;
        m_answering = true;
        m_timer.start(m_answerDeadline + std::chrono::milliseconds(qMin(drainMs, kFarDeadline.count())));
    }

    // What the system holds of the request, now and then: some of it leaving is a link that
    // moves, however slowly.
    void look()
    {
        const std::optional<qint64> held = m_reply->heldBySystem();
        const bool left = held && m_held && *held < *m_held;
        m_held = held;
        if (!held)
            return;
        if (!m_bodySent) {
            if (left)
                m_timer.start(m_handingLimit);
            return;
        }
        follow(*held, left);
    }

    // The body is all handed on and the system holds `held` bytes of it.
    void follow(qint64 held, bool left)
    {
        if (held == 0) {
            // The last byte left: the server has the answer deadline from now.
            if (!m_answering) {
                m_answering = true;
                m_timer.start(m_answerDeadline);
            }
            return;
        }
        if (left || m_answering) {
            m_answering = false;
            m_timer.start(m_stall);
        }
    }

    platform::HttpReply* m_reply;
    std::chrono::milliseconds m_stall;
    std::chrono::milliseconds m_answerDeadline;
    // The time the system may take nothing of the body while it is handed on.
    std::chrono::milliseconds m_handingLimit;
    QTimer m_timer;
    QTimer m_look;
    QElapsedTimer m_clock;
    // (When, bytes taken) over the last stretch.
    std::deque<std::pair<qint64, qint64>> m_pace;
    // What the system held at the last look.
    std::optional<qint64> m_held;
    qint64 m_sent = -1;
    qint64 m_total = -1;
    qint64 m_longestWaitMs = 0;
    bool m_bodySent = false;
    // The body has left; what is awaited now is the answer.
    bool m_answering = false;
    bool m_sentSome = false;
    bool m_stalled = false;
};

} // namespace

NetworkShareHTTPClient::NetworkShareHTTPClient(foundation::EphemeralHTTPSession session,
                                               std::chrono::milliseconds answerDeadline, std::chrono::milliseconds stall)
    : d(std::make_shared<Private>(Private{std::move(session), answerDeadline, stall}))
{
}

NetworkShareHTTPClient::~NetworkShareHTTPClient() = default;

QCoro::Task<ShareHTTPResponse> NetworkShareHTTPClient::data(ShareHTTPRequest request, support::CancellationToken cancel)
{
    if (cancel.isCancelled())
        throw ShareCancelled();
    // Keeps the manager alive while the reply runs, whatever becomes of this client.
    const std::shared_ptr<Private> keep = d;
    const bool hasBody = request.body.has_value();
    platform::HttpRequest networkRequest;
    networkRequest.url = request.url;
    networkRequest.method = request.method;
    networkRequest.headers = request.headers;
    networkRequest.body = request.body;
    networkRequest.redirects = platform::HttpRedirects::returned;
    // The transfer time-out counts only silence: without a body a server sending a byte now and
    // then would hold the request for ever without a deadline for the whole of it. With one, the
    // watch below ends it.
    networkRequest.transferTimeout = hasBody ? kFarDeadline : foundation::EphemeralHTTPSession::requestTimeout;
    networkRequest.deadline = hasBody ? kFarDeadline : keep->answerDeadline;
    platform::HttpReply* reply = keep->session.session->send(networkRequest);
    QPointer<platform::HttpReply> guarded(reply);
    QPointer<UploadWatch> watch = hasBody ? new UploadWatch(reply, keep->stall, keep->answerDeadline) : nullptr;
    bool overLimit = false;
    const qint64 limit = request.answerLimit;
    QObject::connect(reply, &platform::HttpReply::downloadProgress, reply, [reply, limit, &overLimit](qint64 received, qint64 total) {
        if (received > limit || total > limit) {
            overLimit = true;
            reply->abort();
        }
    });
    // The abort reaches the reply on its own thread's next turn, never inside cancel().
    support::CancellationRegistration registration = cancel.onCancelled([guarded] {
        QMetaObject::invokeMethod(
            guarded.data(), [guarded] { if (guarded) guarded->abort(); }, Qt::QueuedConnection);
    });
    if (!reply->isFinished())
        co_await qCoro(reply, &platform::HttpReply::finished);
    registration = {};
    const auto failure = reply->failure();
    ShareHTTPResponse response;
    const std::optional<int> status = reply->status();
    if (!overLimit && status && failure != platform::HttpReply::Failure::connection
        && failure != platform::HttpReply::Failure::cancelled) {
        response.status = *status;
        response.headers = reply->headers();
        response.body = reply->readAll();
    }
    const bool stalled = watch && watch->stalled();
    const bool closedWhileSending = watch && watch->sentSome() && failure == platform::HttpReply::Failure::connection;
    reply->disconnect();
    reply->deleteLater();
    if (overLimit || response.body.size() > limit)
        throw ShareServiceError(ShareFailure::unexpected);
    if (cancel.isCancelled())
        throw ShareCancelled();
    if (response.status == 0) {
        if (stalled)
            throw ShareTransportError(ShareTransportError::Kind::stalled);
        if (closedWhileSending)
            throw ShareTransportError(ShareTransportError::Kind::closedWhileSending);
        throw ShareTransportError();
    }
    co_return response;
}

} // namespace vl::share
