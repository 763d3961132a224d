#pragma once

// The share server that Vellumet's Share Link uploads to: one owner, a data folder, the API under
// /api/share/v1 that the client calls, the page a link opens (a <video>), the agent link (the
// document's Markdown), the one-time sign-up page, /login/ and /account/. Answers HTTPS from a
// certificate and key, or plain HTTP on loopback only (behind a TLS proxy on the same machine).
// Main thread.
#include "share/server/share_server_faults.h"
#include "share/server/share_server_http.h"
#include "share/server/share_server_listener.h"

#include <QAbstractHttpServer>
#include <QDateTime>
#include <QHash>
#include <QHostAddress>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class QTcpSocket;
class QThread;
class QThreadPool;
class QTimer;

namespace vl::share::server {

struct ShareServerOptions {
    // Where owner, shares and their files are kept.
    QString dataFolder;
    // The address users reach the server at ("https://share.example.org"); without it, the scheme
    // of the connection and the request's Host field.
    std::optional<QUrl> publicAddress;
    // All stored files together; none: no limit.
    std::optional<qint64> limitBytes;
    // A share is deleted this many days after it was made; 0 keeps shares until they are stopped.
    int keepDays = 30;
    // The size of a video part and the largest body the server reads: QHttpServer holds a whole
    // request in memory, so a longer one is refused before it is read.
    qint64 partBytes = 8 << 20;
    // The longest recording taken.
    std::chrono::milliseconds longestRecording = std::chrono::hours(4);
    // The largest video taken.
    qint64 largestVideo = qint64(8) << 30;
    // Caps and deadlines of connections (the largest body is `partBytes`).
    ShareServerLimits limits;
    // The time the server goes by (expiries, sessions, the wrong-password limit); none: the
    // system's clock. Tests hold it still where a count per minute must not depend on their speed.
    std::function<QDateTime()> clock;
};

class ShareServerOwner;
class ShareServerStaging;
struct ShareServerShare;

class ShareServer final : public QAbstractHttpServer {
    Q_OBJECT
public:
    static inline const QString apiPath = QStringLiteral("/api/share/v1/");

    explicit ShareServer(ShareServerOptions options, QObject* parent = nullptr);
    ~ShareServer() override;

    // Makes the data folder and reads what it holds; false with a sentence when it cannot.
    bool open(QString* problem);
    // Listens on the address; TLS when a configuration is given, else loopback only. The port, or
    // none with a sentence.
    std::optional<quint16> start(const QHostAddress& address, quint16 port, std::optional<QSslConfiguration> tls,
                                 QString* problem);
    // The address a user types into Vellumet's Server row once start() has succeeded.
    QUrl address() const;

    void setFaults(std::vector<ShareServerFault> faults) { m_faults = std::move(faults); }
    // Deletes the shares whose deletion date has come; the number deleted.
    int removeExpired(const QDateTime& now);
    // The bytes of every stored file.
    qint64 usedBytes() const;
    // The ids of the shares kept, newest first.
    QStringList shareIDs() const;
    // Where a share's files are kept.
    QString shareFolder(const QString& id) const;
    bool hasOwner() const;
    // The code the first sign-up asks for, as the owner types it ("3F9A-0C21-B7E4"); it is also in
    // the data folder's setup-code file. Empty once the server has an owner.
    QString setUpCode() const;

Q_SIGNALS:
    // A request was answered (or its answer scheduled).
    void requestHandled();
    // A connection ended (and the memory of its request with it).
    void connectionClosed();

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    QDateTime now() const;
    // Sets the sweep of expired shares for the next deletion date.
    void scheduleSweep();
    void answer(const ShareServerCall& call, QTcpSocket* socket);
    // Writes the answer that `socket` waited for (nothing more of it was read meanwhile), then
    // reads on; nothing when the connection has ended.
    void answerLate(const QPointer<QTcpSocket>& socket, const ShareServerAnswer& answer, bool close);
    ShareServerAnswer route(const ShareServerCall& call, QTcpSocket* socket, bool* streamed);
    ShareServerAnswer api(const ShareServerCall& call, const QStringList& segments, QTcpSocket* socket, bool* streamed);
    ShareServerAnswer page(const ShareServerCall& call, const QStringList& segments, QTcpSocket* socket,
                           bool* streamed);

    ShareServerAnswer account(const ShareServerCall& call);
    ShareServerAnswer signUpLink(const ShareServerCall& call);
    ShareServerAnswer createShare(const ShareServerCall& call);
    ShareServerAnswer listShares(const ShareServerCall& call);
    ShareServerAnswer deleteShare(const QString& id);
    ShareServerAnswer startVideo(ShareServerShare& share, const ShareServerCall& call);
    ShareServerAnswer putVideoPart(ShareServerShare& share, const QString& number, const ShareServerCall& call);
    ShareServerAnswer completeVideo(ShareServerShare& share, const ShareServerCall& call, QTcpSocket* socket,
                                    bool* streamed);
    // The join of a video's parts has ended: the answer to everyone waiting for it.
    // `error`: the errno of a join that failed.
    void finishVideo(const QString& id, int result, int error);
    ShareServerAnswer putInput(ShareServerShare& share, const QString& name, const ShareServerCall& call);
    ShareServerAnswer startDocument(ShareServerShare& share, const ShareServerCall& call);
    ShareServerAnswer putDocumentFile(ShareServerShare& share, const QString& version, const QString& path,
                                      const ShareServerCall& call);
    ShareServerAnswer completeDocument(ShareServerShare& share, const QString& version);

    ShareServerAnswer signUpPage(const ShareServerCall& call);
    ShareServerAnswer loginPage(const ShareServerCall& call, QTcpSocket* socket, bool* streamed);
    // The answer to the sign-in form once its password is known to be right or not.
    // `device`: the hash of the browser's device cookie, when it sent one the server gave.
    ShareServerAnswer checkLogin(const ShareServerCall& call, bool passwordRight, const QByteArray& device = {});
    // Whether a sign-in code was handed out and has not lapsed.
    bool isPendingCode(const QByteArray& code) const;
    ShareServerAnswer accountPage(const ShareServerCall& call);
    // Wrong passwords (and set-up codes) from the caller's address in the last minute reached the
    // limit: the answer to give instead of checking another.
    // A browser with a device cookie of the server's is counted by that cookie, not its address.
    std::optional<ShareServerAnswer> loginRefused(const ShareServerCall& call, const QString& title,
                                                  const QByteArray& device = {});
    void countFailedLogin(const ShareServerCall& call, const QByteArray& device = {});
    QByteArray sessionCookie(const ShareServerCall& call);
    ShareServerAnswer sharePage(const ShareServerShare& share);
    bool streamFile(const ShareServerCall& call, const QString& path, const QByteArray& type, QTcpSocket* socket);

    QString origin(const ShareServerCall& call) const;
    QString newID() const;
    bool isBound(const ShareServerCall& call) const;
    std::optional<QByteArray> bearer(const ShareServerCall& call) const;
    bool hasSession(const ShareServerCall& call) const;
    QByteArray newSession();
    // Whether the bytes fit in the storage limit besides what is kept, `replacing` bytes set free.
    bool fits(qint64 bytes, qint64 replacing = 0) const;
    // Replaces the share's record whole; false (errno set) when it could not, the old one kept.
    bool save(const ShareServerShare& share) const;
    // A completion stopped dead (a kill) after its video took its place is finished as the server
    // starts: the share made ready, the parts left from the join removed.
    void recoverVideo(ShareServerShare& share) const;
    // Removes the parts of a video that is ready.
    void removeParts(const ShareServerShare& share) const;
    // A form posted from another site (its Origin not this server's): the session cookie is
    // SameSite=Strict, and this refuses it where a browser sends the cookie all the same.
    bool isFromElsewhere(const ShareServerCall& call) const;
    ShareServerShare* find(const QString& id);
    const ShareServerFault* takeFault(const ShareServerCall& call);
    // Ends the process at once, as a kill would, when the fault script asked to stop at `point`.
    void stopIfAsked(const char* point) const;
    ShareServerStaging& staging();

    ShareServerOptions m_options;
    std::unique_ptr<ShareServerOwner> m_owner;
    std::map<QString, std::unique_ptr<ShareServerShare>> m_shares;
    std::vector<ShareServerFault> m_faults;
    // The point a request of the fault script asked the server to stop at.
    QByteArray m_stopAt;
    // One-time sign-up codes: the hash of the computer token each binds, the address that asked,
    // what it is counted as (its address and network), when it lapses, the order it was handed out
    // in, and whether its page was opened (the owner is using it). A code keeps its lifetime
    // whatever others ask, and memory is bounded by a cap on codes and on those of one address
    // and one network. Past the cap a computer on a network holding no code still gets one: the
    // oldest unopened code of the network holding the most makes room; an opened one never does.
    struct Pending {
        QByteArray tokenHash;
        QString client;
        QString address;
        QString network;
        QDateTime lapses;
        quint64 order = 0;
        bool opened = false;
    };
    // Drops the codes that have lapsed.
    void prunePending(const QDateTime& now);
    void forgetPending(const QByteArray& code);
    // The code's page was opened.
    void openPending(const QByteArray& code);
    // Every code taken: ends the one that makes room for a caller from `network`; false when none may.
    bool makeRoomForCode(const QString& network);
    // A network's codes and, oldest first, those not opened (and some that are gone or opened, passed
    // over when met); `listed`: where it stands in m_codesToEnd.
    struct PendingNetwork {
        int codes = 0;
        std::deque<std::pair<quint64, QByteArray>> unopened;
        std::optional<std::pair<int, quint64>> listed;
    };
    // Takes a network out of m_codesToEnd before a change, and puts it back after.
    void unlistNetwork(PendingNetwork& network);
    void listNetwork(const QString& name, PendingNetwork& network);
    QHash<QByteArray, Pending> m_pending;
    // The code of each computer waiting, and the codes in the order they were handed out (the
    // order they lapse in; used ones are skipped).
    QHash<QByteArray, QByteArray> m_pendingByToken;
    std::deque<QByteArray> m_pendingOrder;
    quint64 m_pendingCount = 0;
    QHash<QString, int> m_pendingByAddress;
    QHash<QString, PendingNetwork> m_pendingByNetwork;
    // The networks holding a code not opened, by how many codes they hold, oldest such code first.
    std::map<int, std::set<std::pair<quint64, QString>>> m_codesToEnd;
    // Browser sessions of the owner (in memory: a restart signs the browser out).
    QHash<QByteArray, QDateTime> m_sessions;
    // Wrong passwords of the last minute, by what they are counted as (an address, or the
    // browser's device cookie), and by network; and each of them in the order they came, so that
    // those older than a minute are forgotten one by one (a look at every address the minute
    // held, on every sign-in, grew with the square of the addresses a guesser went through).
    struct FailedLogin {
        QDateTime at;
        QString key;
        // Empty for a browser with a device cookie: it is not counted by network.
        QString network;
    };
    // Forgets the wrong passwords that are a minute old.
    void pruneFailedLogins(const QDateTime& now);
    QHash<QString, int> m_failedByAddress;
    QHash<QString, int> m_failedByNetwork;
    std::deque<FailedLogin> m_failedInOrder;
    // Password checks waiting for a thread, and those under way; by address and by network.
    struct PasswordCheck {
        ShareServerCall call;
        QPointer<QTcpSocket> socket;
        QByteArray password;
        // The hash of the browser's device cookie when it is one the server gave; empty otherwise.
        QByteArray device;
        QString address;
        QString network;
        quint64 order = 0;
        std::chrono::steady_clock::time_point queued;
        // Its network was shown the sign-in form before.
        bool formFirst = false;
        // Counted among its address's and network's checks (it waits or is under way).
        bool counted = false;
    };
    // Starts the checks that come next while threads are free; answers those that waited too long.
    void runPasswordChecks();
    // Whether `a` is checked before `b`.
    bool checksBefore(const PasswordCheck& a, const PasswordCheck& b) const;
    // What a check's network is counted as: its wrong passwords of the last minute and its checks
    // waiting or under way, this one among them.
    size_t networkLoad(const PasswordCheck& check) const;
    // The networks shown the sign-in form lately, oldest first, and when each was last.
    void noteSignInForm(const QString& network);
    bool wasShownSignInForm(const QString& network) const;
    std::deque<std::pair<std::chrono::steady_clock::time_point, QString>> m_formsShown;
    QHash<QString, std::chrono::steady_clock::time_point> m_formShownTo;
    // A password check has ended on its thread.
    void passwordChecked(const PasswordCheck& check, bool right);
    // A check is no longer waiting or under way: its address and network may have another.
    void passwordCheckEnded(const PasswordCheck& check);
    std::vector<PasswordCheck> m_checksWaiting;
    int m_checksRunning = 0;
    quint64 m_checkOrder = 0;
    QHash<QString, int> m_passwordChecksByAddress;
    QHash<QString, int> m_passwordChecksByNetwork;
    QTimer* m_checkSweep = nullptr;
    // The device cookie the browser sent, when the server gave it (its hash); empty otherwise.
    QByteArray deviceOf(const ShareServerCall& call) const;
    // What wrong passwords of `call` are counted under.
    QString failureKey(const ShareServerCall& call, const QByteArray& device) const;
    // How far a fault script moved the server's clock ahead.
    qint64 m_clockAheadMs = 0;
    QByteArray m_setUpCode;
    QTimer* m_sweep = nullptr;
    // Made with the first video part.
    std::unique_ptr<ShareServerStaging> m_staging;
    // Videos being joined on threads of their own, by share, with the connections waiting for
    // the answer (a completion sent again waits for the same one).
    std::map<QString, std::vector<std::pair<QPointer<QTcpSocket>, bool>>> m_joining;
    std::vector<QThread*> m_joins;
    QUrl m_address;
    // Plain HTTP on loopback: the TLS proxy in front says who the caller is.
    bool m_behindProxy = false;
    // The threads password checks run on, at most kPasswordThreads of them (last: it is gone, its
    // checks ended, before the rest).
    std::unique_ptr<QThreadPool> m_checkThreads;
};

} // namespace vl::share::server
