#include "share/server/share_server.h"

#include "share/server/share_server_files.h"
#include "share/server/share_server_http.h"
#include "share/server/share_server_listener.h"
#include "share/server/share_server_owner.h"
#include "share/server/share_server_share.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHttpServerRequest>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QRegularExpression>
#include <QSslSocket>
#include <QTcpSocket>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <sodium.h>

#include <algorithm>
#include <cerrno>

#include <unistd.h>

namespace vl::share::server {

namespace {

using namespace std::chrono_literals;

const QByteArray kGet = QByteArrayLiteral("GET");
const QByteArray kPost = QByteArrayLiteral("POST");
const QByteArray kPut = QByteArrayLiteral("PUT");
const QByteArray kDelete = QByteArrayLiteral("DELETE");
const QByteArray kSessionCookie = QByteArrayLiteral("vlshare");
// Given to a browser once it has signed in with the password: it says "this browser signed in
// before", whatever address it comes from next.
const QByteArray kDeviceCookie = QByteArrayLiteral("vldevice");
constexpr auto kSignUpLifetime = 30min;
constexpr auto kSessionLifetime = 12h;
constexpr int kDeviceLifetimeDays = 365;
// Wrong passwords a minute from one address (or one browser with a device cookie); past it that
// address waits.
constexpr int kTriesPerMinute = 10;
// A password check (Argon2id) takes a processor and 64 MiB for about a second. They run on
// threads of their own, at most this many at once and never on more than half the processors, so
// that everyone else is answered meanwhile.
constexpr int kPasswordThreads = 2;
// Checks waiting or under way, in all, from one address and from one network: a guessing address
// or network holds a small share of them, and past it is refused at once (429). Those waiting are
// taken by who comes first: a browser with a device cookie; then a network that was shown the
// sign-in form before it sent a password (as a browser is: a guesser that sends passwords without
// loading the form comes after); then the network with the fewest wrong passwords in the last
// minute and checks waiting or under way (one that has none goes first); then the earliest. When all
// are taken, a sign-in that comes before the last of them takes its place. A check not started
// within kPasswordCheckWait is refused.
constexpr int kPasswordChecks = 64;
constexpr int kPasswordChecksPerAddress = 2;
constexpr int kPasswordChecksPerNetwork = 4;
constexpr auto kPasswordCheckWait = 10s;
// How long, and for how many networks at most, the server remembers that it showed a network the
// sign-in form.
constexpr auto kFormsRemembered = 10min;
constexpr int kMostFormsRemembered = 65536;
// Sign-in codes waiting at once, in all, for one address (each asker may hold a few) and for one
// network: a stranger on many addresses of one network holds a few codes, not all of them. A code
// is small (under a KiB with what counts it): the cap bounds memory. Past it a network holding no
// code still gets one, in place of an unopened code of the network holding the most; a code whose
// page was opened stays good for its lifetime.
constexpr int kPendingCodes = 16384;
constexpr int kPendingPerAddress = 4;
constexpr int kPendingPerNetwork = 16;
constexpr int kShortestPassword = 8;

// One fewer under `key`; a key that counts none is forgotten.
void countDown(QHash<QString, int>& counts, const QString& key)
{
    const auto it = counts.find(key);
    if (it != counts.end() && --*it <= 0)
        counts.erase(it);
}

QByteArray methodText(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get: return kGet;
    case QHttpServerRequest::Method::Put: return kPut;
    case QHttpServerRequest::Method::Delete: return kDelete;
    case QHttpServerRequest::Method::Post: return kPost;
    case QHttpServerRequest::Method::Head: return QByteArrayLiteral("HEAD");
    default: return QByteArrayLiteral("OTHER");
    }
}

bool isShareID(const QString& id)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9]{1,64}")));
    return pattern.match(id).hasMatch();
}

bool isInputName(const QString& name)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("input-[1-9][0-9]?\\.json")));
    return pattern.match(name).hasMatch();
}

// The files an agent document is made of; nothing else is kept or served. The names are matched
// whole (a pattern's "$" also matches before a last line break, which would keep "recording.md"
// and a newline under that name, where no one asks for it).
bool isDocumentPath(const QString& path)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral(
        "recording\\.md|recording\\.json|transcript\\.txt|frames\\.md|asks\\.md|frames/[A-Za-z0-9-]{1,64}\\.(jpg|txt)")));
    return pattern.match(path).hasMatch();
}

QByteArray contentType(const QString& path)
{
    if (path.endsWith(QLatin1String(".md")))
        return "text/markdown; charset=utf-8";
    if (path.endsWith(QLatin1String(".txt")))
        return "text/plain; charset=utf-8";
    if (path.endsWith(QLatin1String(".json")))
        return "application/json";
    if (path.endsWith(QLatin1String(".jpg")))
        return "image/jpeg";
    return "video/mp4";
}

std::optional<QJsonObject> jsonObject(const QByteArray& body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

std::optional<qint64> integer(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const qint64 whole = value.toInteger();
    if (double(whole) != value.toDouble())
        return std::nullopt;
    return whole;
}

QString dateText(const QDateTime& date)
{
    return date.toUTC().toString(Qt::ISODateWithMs);
}

qint64 folderBytes(const QString& folder)
{
    qint64 bytes = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        bytes += it.fileInfo().size();
    }
    return bytes;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    return shareServerWriteRecord(path, bytes);
}

ShareServerAnswer done()
{
    return ShareServerAnswer::json(200, QJsonObject{});
}

ShareServerAnswer badRequest()
{
    return ShareServerAnswer::error(400, "bad_request");
}

ShareServerAnswer notFound()
{
    return ShareServerAnswer::error(404, "not_found");
}

ShareServerAnswer storageFull()
{
    return ShareServerAnswer::error(507, "storage_full");
}

// A file the server could not keep, by the error of the write (errno): a full disk is the storage
// being full, anything else a failure of the server's.
ShareServerAnswer failedToKeep()
{
    // EFBIG: larger than the file system, or the server's user, may keep in one file.
    if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)
        return ShareServerAnswer::error(507, "storage_full");
    return ShareServerAnswer::error(500, "storage_failed");
}

QString failedToKeepPage(const QString& what)
{
    return QStringLiteral("<p>The server could not keep %1: its disk may be full.</p>").arg(what);
}

// `signInCode`: the code of the computer being signed in, which the owner confirms; empty for the
// browser's own sign-in.
QString passwordForm(const QString& sentence, bool repeat, const QString& signInCode = {})
{
    QString form = QStringLiteral("<form method=\"post\">");
    // Each field says what it is, so that a browser neither offers the set-up code as the user name
    // to save with the password nor fills in a password it has kept for the site.
    if (repeat) {
        form += QStringLiteral("<p><label>Set-up code (printed by the server as it started, and in the setup-code "
                               "file of its data folder)<br><input type=\"text\" name=\"setup\" "
                               "autocomplete=\"one-time-code\" required autofocus></label></p>");
    }
    form += QStringLiteral("<p><label>Password<br><input type=\"password\" name=\"password\" "
                           "autocomplete=\"%1\" required%2></label></p>")
                .arg(repeat ? QStringLiteral("new-password") : QStringLiteral("current-password"),
                     repeat ? QString() : QStringLiteral(" autofocus"));
    if (repeat) {
        form += QStringLiteral("<p><label>Password again<br><input type=\"password\" name=\"repeat\" "
                               "autocomplete=\"new-password\" required></label></p>");
    }
    if (!signInCode.isEmpty()) {
        form += QStringLiteral("<p>This signs in the computer whose Vellumet shows the code <strong "
                               "id=\"sign-in-code\">%1</strong>. If Vellumet on your computer shows another code, or "
                               "none, you did not ask for this page: close it.</p><p><label><input type=\"checkbox\" "
                               "name=\"match\" value=\"yes\" required> Vellumet on my computer shows %1</label></p>")
                    .arg(signInCode.toHtmlEscaped());
    }
    form += QStringLiteral("<p><button type=\"submit\">%1</button></p></form>")
                .arg(repeat ? QStringLiteral("Set Password and Sign In") : QStringLiteral("Sign In"));
    return (sentence.isEmpty() ? QString() : QStringLiteral("<p><strong>%1</strong></p>").arg(sentence.toHtmlEscaped()))
        + form;
}

// An answer that signs a browser in: its connection is the owner's from now on.
void markSignedIn(const ShareServerAnswer& answer, QTcpSocket* socket)
{
    const QByteArray session = kSessionCookie + '=';
    for (const auto& [name, value] : answer.headers) {
        // (Signing out sets the cookie empty.)
        if (name == "Set-Cookie" && value.startsWith(session) && !value.startsWith(QByteArray(session + ';')))
            ShareServerListener::signedIn(socket);
    }
}

// A sign-in refused for the checks under way or waiting: the browser tries again a moment later.
ShareServerAnswer tooManySignIns()
{
    ShareServerAnswer answer = ShareServerAnswer::html(
        429, QStringLiteral("Sign in"), QStringLiteral("<p>Too many sign-ins at once. Wait a moment, then try again.</p>"));
    answer.headers.append({QByteArrayLiteral("Retry-After"), QByteArrayLiteral("5")});
    return answer;
}

QString sizeText(qint64 bytes)
{
    if (bytes < 1024 * 1024)
        return QStringLiteral("%1 KB").arg((bytes + 1023) / 1024);
    if (bytes < qint64(1024) * 1024 * 1024)
        return QStringLiteral("%1 MB").arg(double(bytes) / (1024 * 1024), 0, 'f', 1);
    return QStringLiteral("%1 GB").arg(double(bytes) / (1024.0 * 1024 * 1024), 0, 'f', 2);
}

} // namespace

ShareServer::ShareServer(ShareServerOptions options, QObject* parent)
    : QAbstractHttpServer(parent)
    , m_options(std::move(options))
    , m_owner(std::make_unique<ShareServerOwner>(QDir(m_options.dataFolder).filePath(QStringLiteral("owner.json"))))
    , m_checkThreads(std::make_unique<QThreadPool>())
{
    m_checkThreads->setMaxThreadCount(std::clamp(QThread::idealThreadCount() / 2, 1, kPasswordThreads));
    m_checkSweep = new QTimer(this);
    m_checkSweep->setInterval(1s);
    connect(m_checkSweep, &QTimer::timeout, this, &ShareServer::runPasswordChecks);
}

ShareServer::~ShareServer()
{
    // A check still running answers to the server: it ends first (those waiting do not start).
    m_checkThreads->clear();
    m_checkThreads->waitForDone();
    // A join still running writes into the data folder; it ends before the server does.
    for (QThread* join : m_joins) {
        join->wait();
        delete join;
    }
}

QDateTime ShareServer::now() const
{
    return (m_options.clock ? m_options.clock() : QDateTime::currentDateTimeUtc()).addMSecs(m_clockAheadMs);
}

bool ShareServer::open(QString* problem)
{
    if (!ShareServerOwner::initialise()) {
        *problem = QStringLiteral("libsodium could not start.");
        return false;
    }
    const QDir data(m_options.dataFolder);
    if (m_options.dataFolder.isEmpty() || !data.mkpath(QStringLiteral("shares"))) {
        *problem = QStringLiteral("The data folder %1 cannot be made.").arg(m_options.dataFolder);
        return false;
    }
    QFile::setPermissions(data.absolutePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Records being written when the server stopped: the records themselves are whole.
    for (const char* name : {"owner.json.writing", "setup-code.writing"})
        QFile::remove(data.filePath(QString::fromLatin1(name)));
    if (!m_owner->load()) {
        *problem = QStringLiteral("%1 cannot be read.").arg(data.filePath(QStringLiteral("owner.json")));
        return false;
    }
    // Until an owner is set, signing up takes a code only who runs the server can read.
    QFile setUp(data.filePath(QStringLiteral("setup-code")));
    m_setUpCode.clear();
    if (m_owner->hasPassword()) {
        setUp.remove();
    } else {
        if (setUp.open(QIODevice::ReadOnly))
            m_setUpCode = setUp.readAll().trimmed();
        setUp.close();
        if (m_setUpCode.size() != 12) {
            m_setUpCode = ShareServerOwner::randomHex(6).toUpper();
            if (!shareServerWriteRecord(setUp.fileName(), m_setUpCode + '\n', 0600)) {
                *problem = QStringLiteral("%1 cannot be written.").arg(setUp.fileName());
                return false;
            }
        }
    }
    m_shares.clear();
    const QDir shares(data.filePath(QStringLiteral("shares")));
    for (const QString& id : shares.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
        if (!isShareID(id))
            continue;
        // A file being written when the server stopped (killed while joining a video, or while
        // the share itself was made) is only a part of one: it would count against the storage
        // until the share went, and for ever where no record was written at all.
        QDirIterator leftovers(shares.filePath(id), {QStringLiteral("*.writing")}, QDir::Files | QDir::Hidden,
                               QDirIterator::Subdirectories);
        while (leftovers.hasNext())
            QFile::remove(leftovers.next());
        QFile file(shares.filePath(id + QStringLiteral("/share.json")));
        if (!file.open(QIODevice::ReadOnly)) {
            // A share whose record was never written was never made: its folder goes if nothing
            // else is in it (rmdir takes only an empty one).
            if (!file.exists())
                shares.rmdir(id);
            continue;
        }
        const auto object = jsonObject(file.readAll());
        auto share = object ? ShareServerShare::fromJson(*object) : std::nullopt;
        if (share && share->id == id) {
            recoverVideo(*share);
            m_shares[id] = std::make_unique<ShareServerShare>(std::move(*share));
        }
    }
    if (!m_sweep) {
        m_sweep = new QTimer(this);
        m_sweep->setSingleShot(true);
        connect(m_sweep, &QTimer::timeout, this, [this] { removeExpired(now()); });
    }
    removeExpired(now());
    return true;
}

void ShareServer::scheduleSweep()
{
    if (!m_sweep)
        return;
    // At the next deletion date, and at least every ten minutes (the clock may be changed).
    qint64 wait = std::chrono::milliseconds(10min).count();
    const QDateTime now = this->now();
    for (const auto& [id, share] : m_shares) {
        if (share->deletesAt)
            wait = qMin(wait, qMax<qint64>(0, now.msecsTo(*share->deletesAt) + 1));
    }
    m_sweep->start(std::chrono::milliseconds(wait));
}

std::optional<quint16> ShareServer::start(const QHostAddress& address, quint16 port,
                                          std::optional<QSslConfiguration> tls, QString* problem)
{
    if (!tls && !address.isLoopback()) {
        *problem = QStringLiteral("Without a certificate and key the server answers plain HTTP on loopback only "
                                  "(behind a TLS proxy on this computer).");
        return std::nullopt;
    }
    const bool secure = tls.has_value();
    m_behindProxy = !secure;
    ShareServerLimits limits = m_options.limits;
    limits.bodyBytes = m_options.partBytes;
    auto* listener = new ShareServerListener(std::move(tls), limits, this);
    connect(listener, &ShareServerListener::connectionClosed, this, &ShareServer::connectionClosed);
    // A large body is read (its memory set aside) only for a computer bound to the account or the
    // owner's browser: a stranger's head is refused before its body.
    listener->setAuthorise([this](const QList<std::pair<QByteArray, QByteArray>>& fields) {
        ShareServerCall call;
        call.headers = fields;
        return isBound(call) || hasSession(call);
    });
    if (!listener->listen(address, port)) {
        *problem = listener->errorString();
        delete listener;
        return std::nullopt;
    }
    bind(listener);
    QUrl url;
    url.setScheme(secure ? QStringLiteral("https") : QStringLiteral("http"));
    url.setHost(address == QHostAddress::Any || address == QHostAddress::AnyIPv6 ? QStringLiteral("localhost")
                                                                                : address.toString());
    url.setPort(listener->serverPort());
    m_address = url;
    return listener->serverPort();
}

QUrl ShareServer::address() const
{
    return m_address;
}

bool ShareServer::hasOwner() const
{
    return m_owner->hasPassword();
}

QString ShareServer::setUpCode() const
{
    if (m_owner->hasPassword() || m_setUpCode.isEmpty())
        return {};
    const QString code = QString::fromLatin1(m_setUpCode);
    return code.left(4) + u'-' + code.mid(4, 4) + u'-' + code.mid(8);
}

QString ShareServer::shareFolder(const QString& id) const
{
    return QDir(m_options.dataFolder).filePath(QStringLiteral("shares/") + id);
}

qint64 ShareServer::usedBytes() const
{
    return folderBytes(QDir(m_options.dataFolder).filePath(QStringLiteral("shares")));
}

QStringList ShareServer::shareIDs() const
{
    std::vector<const ShareServerShare*> shares;
    for (const auto& [id, share] : m_shares)
        shares.push_back(share.get());
    std::stable_sort(shares.begin(), shares.end(),
                     [](const ShareServerShare* a, const ShareServerShare* b) { return a->createdAt > b->createdAt; });
    QStringList ids;
    for (const ShareServerShare* share : shares)
        ids.append(share->id);
    return ids;
}

int ShareServer::removeExpired(const QDateTime& now)
{
    int removed = 0;
    for (auto it = m_shares.begin(); it != m_shares.end();) {
        if (it->second->deletesAt && *it->second->deletesAt <= now) {
            QDir(shareFolder(it->first)).removeRecursively();
            it = m_shares.erase(it);
            ++removed;
        } else {
            ++it;
        }
    }
    scheduleSweep();
    return removed;
}

bool ShareServer::fits(qint64 bytes, qint64 replacing) const
{
    if (!m_options.limitBytes)
        return true;
    return usedBytes() - replacing + bytes <= *m_options.limitBytes;
}

ShareServerStaging& ShareServer::staging()
{
    if (!m_staging)
        m_staging = std::make_unique<ShareServerStaging>();
    return *m_staging;
}

bool ShareServer::save(const ShareServerShare& share) const
{
    return writeFile(shareFolder(share.id) + QStringLiteral("/share.json"), QJsonDocument(share.toJson()).toJson());
}

void ShareServer::recoverVideo(ShareServerShare& share) const
{
    const QFileInfo video(shareFolder(share.id) + QStringLiteral("/video.mp4"));
    // The join took its place only once whole, and only for a completion that listed every part.
    if (!share.ready && share.partCount > 0 && qint64(share.parts.size()) == share.partCount && video.isFile()
        && video.size() == share.videoBytes) {
        ShareServerShare joined = share;
        joined.ready = true;
        if (save(joined))
            share = joined;
    }
    if (share.ready)
        removeParts(share);
    else if (video.exists())
        QFile::remove(video.filePath());
}

void ShareServer::removeParts(const ShareServerShare& share) const
{
    const QString parts = shareFolder(share.id) + QStringLiteral("/parts/");
    for (qint64 number = 1; number <= share.partCount; ++number) {
        QFile::remove(parts + QString::number(number));
        if (number == 1)
            stopIfAsked("parts-removing");
    }
    QDir(parts).removeRecursively();
}

bool ShareServer::isFromElsewhere(const ShareServerCall& call) const
{
    const auto sentFrom = call.header("Origin");
    return sentFrom && QString::fromLatin1(*sentFrom) != origin(call);
}

ShareServerShare* ShareServer::find(const QString& id)
{
    const auto it = m_shares.find(id);
    return it == m_shares.end() ? nullptr : it->second.get();
}

QString ShareServer::newID() const
{
    // 128 random bits: a link cannot be guessed.
    QString id;
    do {
        id = QString::fromLatin1(ShareServerOwner::randomHex(16));
    } while (m_shares.count(id) != 0);
    return id;
}

QString ShareServer::origin(const ShareServerCall& call) const
{
    if (m_options.publicAddress) {
        QString text = m_options.publicAddress->toString(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
        while (text.endsWith(u'/'))
            text.chop(1);
        return text;
    }
    const QByteArray host = call.header("Host").value_or(m_address.authority().toLatin1());
    QUrl check;
    check.setScheme(QStringLiteral("https"));
    check.setAuthority(QString::fromLatin1(host), QUrl::StrictMode);
    const QString authority = check.isValid() && !check.host().isEmpty() ? check.authority() : m_address.authority();
    return (call.tls ? QStringLiteral("https://") : QStringLiteral("http://")) + authority;
}

std::optional<QByteArray> ShareServer::bearer(const ShareServerCall& call) const
{
    const auto field = call.header("Authorization");
    if (!field || !field->startsWith("Bearer "))
        return std::nullopt;
    const QByteArray token = field->mid(7).trimmed();
    static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9_-]{32,256}$"));
    if (!form.match(QString::fromLatin1(token)).hasMatch())
        return std::nullopt;
    return token;
}

bool ShareServer::isBound(const ShareServerCall& call) const
{
    const auto token = bearer(call);
    return token && m_owner->isBound(ShareServerOwner::hashToken(*token));
}

bool ShareServer::hasSession(const ShareServerCall& call) const
{
    const QByteArray cookies = call.header("Cookie").value_or(QByteArray());
    for (const QByteArray& part : cookies.split(';')) {
        const QByteArray pair = part.trimmed();
        if (!pair.startsWith(QByteArray(kSessionCookie + '=')))
            continue;
        const auto it = m_sessions.constFind(pair.mid(kSessionCookie.size() + 1));
        if (it != m_sessions.constEnd() && *it > now())
            return true;
    }
    return false;
}

QByteArray ShareServer::newSession()
{
    const QByteArray session = ShareServerOwner::randomHex(16);
    m_sessions.insert(session, now().addSecs(std::chrono::seconds(kSessionLifetime).count()));
    return session;
}

const ShareServerFault* ShareServer::takeFault(const ShareServerCall& call)
{
    if (!call.path.startsWith(apiPath.toLatin1()))
        return nullptr;
    const QString below = QString::fromLatin1(call.path.mid(apiPath.size()));
    for (ShareServerFault& fault : m_faults) {
        if (fault.matches(call.method, below)) {
            if (fault.times)
                --*fault.times;
            return &fault;
        }
    }
    return nullptr;
}

bool ShareServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    ShareServerListener::requestTaken(socket);
    ShareServerCall call;
    call.method = methodText(request.method());
    call.path = request.url().toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveQuery
                                        | QUrl::RemoveFragment);
    call.query = QUrlQuery(request.url());
    for (const auto& pair : request.headers())
        call.headers.append({pair.first, pair.second});
    call.body = request.body();
    const auto* secure = qobject_cast<QSslSocket*>(socket);
    call.tls = secure && secure->isEncrypted();
    call.client = socket->peerAddress().toString();
    // The proxy appends the address it was reached from: the last one is the one it vouches for.
    if (m_behindProxy) {
        const QByteArray forwarded = call.header("X-Forwarded-For").value_or(QByteArray()).split(',').last().trimmed();
        const QHostAddress address(QString::fromLatin1(forwarded));
        if (!address.isNull())
            call.client = address.toString();
    }
    const ShareServerFault* fault = takeFault(call);
    if (fault && !fault->stopAt.isEmpty())
        m_stopAt = fault->stopAt;
    if (fault)
        m_clockAheadMs += fault->clockAheadMs;
    if (!fault) {
        answer(call, socket);
        Q_EMIT requestHandled();
        return true;
    }
    ShareServerAnswer scripted;
    if (fault->status != 0) {
        scripted = fault->error.isEmpty() ? ShareServerAnswer{fault->status, {}, {}}
                                          : ShareServerAnswer::error(fault->status, fault->error);
        if (fault->retryAfter)
            scripted.headers.append({QByteArrayLiteral("Retry-After"), *fault->retryAfter});
    }
    const int status = fault->status;
    const auto send = [this, call, scripted, status, guarded = QPointer<QTcpSocket>(socket)] {
        if (!guarded || guarded->state() != QAbstractSocket::ConnectedState)
            return;
        if (status != 0)
            writeAnswer(guarded, scripted, call.closes());
        else
            answer(call, guarded);
    };
    if (fault->delayMs > 0)
        QTimer::singleShot(fault->delayMs, this, send);
    else
        send();
    Q_EMIT requestHandled();
    return true;
}

void ShareServer::stopIfAsked(const char* point) const
{
    if (!m_stopAt.isEmpty() && m_stopAt == point)
        ::_exit(137);
}

void ShareServer::missingHandler(const QHttpServerRequest&, QTcpSocket* socket)
{
    writeAnswer(socket, notFound());
}

void ShareServer::answer(const ShareServerCall& call, QTcpSocket* socket)
{
    bool streamed = false;
    const ShareServerAnswer answer = route(call, socket, &streamed);
    if (!streamed) {
        markSignedIn(answer, socket);
        writeAnswer(socket, answer, call.closes());
    }
}

void ShareServer::answerLate(const QPointer<QTcpSocket>& socket, const ShareServerAnswer& answer, bool close)
{
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return;
    markSignedIn(answer, socket);
    writeAnswer(socket, answer, close);
    ShareServerListener::resumeRequests(socket);
}

ShareServerAnswer ShareServer::route(const ShareServerCall& call, QTcpSocket* socket, bool* streamed)
{
    const bool isAPI = call.path.startsWith(apiPath.toLatin1());
    const QByteArray rest = isAPI ? call.path.mid(apiPath.size()) : call.path.mid(1);
    QStringList segments;
    for (const QByteArray& segment : rest.split('/'))
        segments.append(QUrl::fromPercentEncoding(segment));
    if (isAPI)
        return api(call, segments, socket, streamed);
    return page(call, segments, socket, streamed);
}

ShareServerAnswer ShareServer::api(const ShareServerCall& call, const QStringList& s, QTcpSocket* socket, bool* streamed)
{
    const QByteArray& m = call.method;
    const qsizetype n = s.size();
    if (n == 1 && s[0] == u"account")
        return m == kGet ? account(call) : badRequest();
    if (n == 1 && s[0] == u"sign-up-link")
        return m == kPost ? signUpLink(call) : badRequest();
    if (s[0] != u"shares")
        return notFound();
    // Everything about shares is the owner's: a computer not signed in gets "account_required".
    if (!isBound(call))
        return ShareServerAnswer::error(403, "account_required");
    if (n == 1) {
        if (m == kGet)
            return listShares(call);
        return m == kPost ? createShare(call) : badRequest();
    }
    if (!isShareID(s[1]))
        return notFound();
    ShareServerShare* share = find(s[1]);
    if (!share)
        return notFound();
    if (n == 2)
        return m == kDelete ? deleteShare(s[1]) : badRequest();
    // While its parts are joined the video is neither started again nor sent anew.
    if (s[2] == u"video" && m_joining.count(share->id) != 0 && !(n == 4 && s[3] == u"complete"))
        return ShareServerAnswer::error(409, "conflict");
    if (s[2] == u"video") {
        if (n == 3)
            return m == kPost ? startVideo(*share, call) : badRequest();
        if (n == 4 && s[3] == u"complete")
            return m == kPost ? completeVideo(*share, call, socket, streamed) : badRequest();
        if (n == 5 && s[3] == u"parts")
            return m == kPut ? putVideoPart(*share, s[4], call) : badRequest();
    }
    if (s[2] == u"inputs" && n == 4)
        return m == kPut ? putInput(*share, s[3], call) : badRequest();
    if (s[2] == u"document") {
        if (n == 3)
            return m == kPost ? startDocument(*share, call) : badRequest();
        if (n == 5 && s[4] == u"complete")
            return m == kPost ? completeDocument(*share, s[3]) : badRequest();
        if (n >= 6 && s[4] == u"files")
            return m == kPut ? putDocumentFile(*share, s[3], s.mid(5).join(u'/'), call) : badRequest();
    }
    return notFound();
}

ShareServerAnswer ShareServer::account(const ShareServerCall& call)
{
    // A computer not signed in learns only that: the storage is the owner's business.
    if (!isBound(call)) {
        return ShareServerAnswer::json(200, QJsonObject{{QStringLiteral("usedBytes"), 0},
                                                        {QStringLiteral("signedIn"), false},
                                                        {QStringLiteral("limitBytes"), QJsonValue()}});
    }
    QJsonObject object{{QStringLiteral("usedBytes"), usedBytes()}, {QStringLiteral("signedIn"), true}};
    object.insert(QStringLiteral("limitBytes"), m_options.limitBytes ? QJsonValue(*m_options.limitBytes) : QJsonValue());
    return ShareServerAnswer::json(200, object);
}

ShareServerAnswer ShareServer::signUpLink(const ShareServerCall& call)
{
    const auto token = bearer(call);
    if (!token)
        return ShareServerAnswer::error(403, "account_required");
    const QDateTime now = this->now();
    prunePending(now);
    const QByteArray tokenHash = ShareServerOwner::hashToken(*token);
    // A computer asking again is given its code as it stands: a fresh half hour each time would
    // let a stranger hold his codes for ever.
    std::optional<QByteArray> code;
    if (const auto it = m_pendingByToken.constFind(tokenHash); it != m_pendingByToken.constEnd())
        code = *it;
    if (!code) {
        const QString address = shareServerAddressKey(call.client);
        const QString network = shareServerNetworkKey(call.client);
        const auto held = m_pendingByNetwork.constFind(network);
        if (m_pendingByAddress.value(address) >= kPendingPerAddress
            || (held != m_pendingByNetwork.constEnd() && held->codes >= kPendingPerNetwork)
            || (m_pending.size() >= kPendingCodes && !makeRoomForCode(network))) {
            ShareServerAnswer answer = ShareServerAnswer::error(429, "rate_limited");
            answer.headers.append({QByteArrayLiteral("Retry-After"), QByteArrayLiteral("60")});
            return answer;
        }
        code = ShareServerOwner::randomHex(16);
        const quint64 order = ++m_pendingCount;
        m_pending.insert(*code, Pending{tokenHash, call.client, address, network,
                                        now.addSecs(std::chrono::seconds(kSignUpLifetime).count()), order});
        m_pendingByToken.insert(tokenHash, *code);
        m_pendingOrder.push_back(*code);
        ++m_pendingByAddress[address];
        PendingNetwork& holder = m_pendingByNetwork[network];
        unlistNetwork(holder);
        ++holder.codes;
        holder.unopened.push_back({order, *code});
        listNetwork(network, holder);
    }
    return ShareServerAnswer::json(
        200, QJsonObject{{QStringLiteral("url"), QString(origin(call) + QStringLiteral("/sign-up/?code=") + QString::fromLatin1(*code))}});
}

void ShareServer::prunePending(const QDateTime& now)
{
    while (!m_pendingOrder.empty()) {
        const auto it = m_pending.constFind(m_pendingOrder.front());
        if (it != m_pending.constEnd() && it->lapses > now)
            break;
        if (it != m_pending.constEnd())
            forgetPending(it.key());
        m_pendingOrder.pop_front();
    }
}

void ShareServer::forgetPending(const QByteArray& code)
{
    const auto it = m_pending.constFind(code);
    if (it == m_pending.constEnd())
        return;
    if (const auto count = m_pendingByAddress.find(it->address); count != m_pendingByAddress.end() && --*count <= 0)
        m_pendingByAddress.erase(count);
    const QString network = it->network;
    m_pendingByToken.remove(it->tokenHash);
    m_pending.erase(it);
    if (const auto holder = m_pendingByNetwork.find(network); holder != m_pendingByNetwork.end()) {
        unlistNetwork(*holder);
        if (--holder->codes <= 0)
            m_pendingByNetwork.erase(holder);
        else
            listNetwork(network, *holder);
    }
    // Codes ended before their time leave their place in the order: it is rebuilt once those
    // outnumber the codes still waiting.
    if (m_pendingOrder.size() > 2 * size_t(m_pending.size()) + 1024) {
        std::erase_if(m_pendingOrder, [this](const QByteArray& kept) { return !m_pending.contains(kept); });
    }
}

void ShareServer::openPending(const QByteArray& code)
{
    const auto it = m_pending.find(code);
    if (it == m_pending.end() || it->opened)
        return;
    const auto holder = m_pendingByNetwork.find(it->network);
    if (holder != m_pendingByNetwork.end())
        unlistNetwork(*holder);
    it->opened = true;
    if (holder != m_pendingByNetwork.end())
        listNetwork(it->network, *holder);
}

void ShareServer::unlistNetwork(PendingNetwork& network)
{
    if (!network.listed)
        return;
    const auto level = m_codesToEnd.find(network.listed->first);
    if (level != m_codesToEnd.end()) {
        // The name is not needed to find it: no two networks share the order of a code.
        const auto entry = level->second.lower_bound({network.listed->second, QString()});
        if (entry != level->second.end() && entry->first == network.listed->second)
            level->second.erase(entry);
        if (level->second.empty())
            m_codesToEnd.erase(level);
    }
    network.listed.reset();
}

void ShareServer::listNetwork(const QString& name, PendingNetwork& network)
{
    // Codes used, lapsed, ended or opened since they were put in line are passed over.
    while (!network.unopened.empty()) {
        const auto& [order, code] = network.unopened.front();
        const auto it = m_pending.constFind(code);
        if (it != m_pending.constEnd() && it->order == order && !it->opened)
            break;
        network.unopened.pop_front();
    }
    if (network.unopened.empty())
        return;
    network.listed = std::pair{network.codes, network.unopened.front().first};
    m_codesToEnd[network.codes].insert({network.unopened.front().first, name});
}

bool ShareServer::makeRoomForCode(const QString& network)
{
    // Only for a network holding none: one holding a code waits for it to be used or to lapse.
    if (m_pendingByNetwork.contains(network) || m_codesToEnd.empty())
        return false;
    const auto& [order, holder] = *m_codesToEnd.rbegin()->second.begin();
    const auto it = m_pendingByNetwork.constFind(holder);
    if (it == m_pendingByNetwork.constEnd() || it->unopened.empty())
        return false;
    forgetPending(it->unopened.front().second);
    return true;
}

ShareServerAnswer ShareServer::createShare(const ShareServerCall& call)
{
    const auto object = jsonObject(call.body);
    if (!object || !object->value(QStringLiteral("title")).isString())
        return badRequest();
    const auto duration = integer(object->value(QStringLiteral("durationMs")));
    const QString title = object->value(QStringLiteral("title")).toString();
    if (!duration || *duration < 0 || title.size() > 1000)
        return badRequest();
    if (*duration > m_options.longestRecording.count())
        return ShareServerAnswer::error(422, "too_long");
    auto share = std::make_unique<ShareServerShare>();
    share->id = newID();
    share->title = title;
    share->durationMs = *duration;
    const QJsonValue coming = object->value(QStringLiteral("documentComing"));
    if (coming.isBool())
        share->documentComing = coming.toBool();
    else if (!coming.isUndefined())
        return badRequest();
    share->createdAt = now();
    if (m_options.keepDays > 0)
        share->deletesAt = share->createdAt.addDays(m_options.keepDays);
    if (!QDir().mkpath(shareFolder(share->id)) || !save(*share)) {
        const ShareServerAnswer failed = failedToKeep();
        QDir(shareFolder(share->id)).removeRecursively();
        return failed;
    }
    const QString base = origin(call) + QStringLiteral("/s/") + share->id;
    QJsonObject links{{QStringLiteral("id"), share->id},
                      {QStringLiteral("url"), QString(base + u'/')},
                      {QStringLiteral("markdownURL"), QString(base + QStringLiteral("/agent/recording.md"))}};
    links.insert(QStringLiteral("deletesAt"), share->deletesAt ? QJsonValue(dateText(*share->deletesAt)) : QJsonValue());
    m_shares[share->id] = std::move(share);
    scheduleSweep();
    return ShareServerAnswer::json(201, links);
}

ShareServerAnswer ShareServer::listShares(const ShareServerCall& call)
{
    const QString root = origin(call) + QStringLiteral("/s/");
    QJsonArray list;
    for (const QString& id : shareIDs()) {
        const ShareServerShare& share = *m_shares.at(id);
        QJsonObject item{{QStringLiteral("id"), id},
                         {QStringLiteral("title"), share.title},
                         {QStringLiteral("status"), share.ready ? QStringLiteral("ready") : QStringLiteral("uploading")},
                         {QStringLiteral("url"), QString(root + id + u'/')},
                         {QStringLiteral("markdownURL"), QString(root + id + QStringLiteral("/agent/recording.md"))},
                         {QStringLiteral("createdAt"), dateText(share.createdAt)},
                         {QStringLiteral("bytes"), folderBytes(shareFolder(id))},
                         {QStringLiteral("hasDocument"), share.documentVersion.has_value()}};
        item.insert(QStringLiteral("deletesAt"), share.deletesAt ? QJsonValue(dateText(*share.deletesAt)) : QJsonValue());
        list.append(item);
    }
    return ShareServerAnswer::json(200, QJsonObject{{QStringLiteral("shares"), list}});
}

ShareServerAnswer ShareServer::deleteShare(const QString& id)
{
    if (!QDir(shareFolder(id)).removeRecursively())
        return failedToKeep();
    m_shares.erase(id);
    return done();
}

ShareServerAnswer ShareServer::startVideo(ShareServerShare& share, const ShareServerCall& call)
{
    const auto object = jsonObject(call.body);
    const auto bytes = object ? integer(object->value(QStringLiteral("bytes"))) : std::nullopt;
    if (!bytes || *bytes < 1)
        return badRequest();
    if (share.ready)
        return ShareServerAnswer::error(409, "conflict");
    if (*bytes > m_options.largestVideo)
        return ShareServerAnswer::error(413, "too_large");
    const QString parts = shareFolder(share.id) + QStringLiteral("/parts");
    const QString video = shareFolder(share.id) + QStringLiteral("/video.mp4");
    // Starting again drops the parts of an earlier start, and a video joined from them that never
    // became ready.
    if (!fits(*bytes, folderBytes(parts) + QFileInfo(video).size()))
        return storageFull();
    ShareServerShare started = share;
    started.videoBytes = *bytes;
    started.partBytes = m_options.partBytes;
    started.partCount = (*bytes + started.partBytes - 1) / started.partBytes;
    started.parts.clear();
    if (!save(started))
        return failedToKeep();
    share = started;
    QDir(parts).removeRecursively();
    QFile::remove(video);
    return ShareServerAnswer::json(200, QJsonObject{{QStringLiteral("partBytes"), share.partBytes},
                                                    {QStringLiteral("partCount"), share.partCount}});
}

ShareServerAnswer ShareServer::putVideoPart(ShareServerShare& share, const QString& numberText,
                                            const ShareServerCall& call)
{
    bool ok = false;
    const qint64 number = numberText.toLongLong(&ok);
    if (share.ready)
        return ShareServerAnswer::error(409, "conflict");
    if (share.partCount == 0)
        return ShareServerAnswer::error(409, "conflict");
    if (!ok || number < 1 || number > share.partCount || numberText != QString::number(number))
        return badRequest();
    const qint64 expected = number < share.partCount ? share.partBytes
                                                      : share.videoBytes - (share.partCount - 1) * share.partBytes;
    if (call.body.size() > expected)
        return ShareServerAnswer::error(413, "too_large");
    if (call.body.size() != expected)
        return badRequest();
    const QString path = shareFolder(share.id) + QStringLiteral("/parts/") + QString::number(number);
    if (!fits(call.body.size(), QFileInfo(path).size()))
        return storageFull();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !shareServerWriteLargeFile(path, call.body, staging()))
        return failedToKeep();
    // The ETag names this stored copy of the part. Random rather than a digest of the bytes: a
    // digest is a pass over the whole part (tens of milliseconds for each part, the client waiting)
    // and nothing here compares contents.
    const QString etag = QString::fromLatin1(ShareServerOwner::randomHex(16));
    ShareServerShare received = share;
    received.parts[number] = etag;
    if (!save(received))
        return failedToKeep();
    share = received;
    return ShareServerAnswer::json(200, QJsonObject{{QStringLiteral("etag"), etag}});
}

namespace {

enum class JoinResult { done, incomplete, failed };

// Joins the parts into video.mp4 (through a temporary file, renamed once whole and durable). On a
// thread of its own: a video of gigabytes takes seconds, and the server answers others meanwhile.
// A failure leaves its cause in errno, which is this thread's own: the caller passes it on.
JoinResult joinVideo(const QString& folder, qint64 partCount, qint64 videoBytes)
{
    // Joined before, and the parts' removal cut short (by a kill) before the share was ready: the
    // video took its place only once whole and durable.
    for (qint64 number = 1; number <= partCount; ++number) {
        if (!QFileInfo::exists(folder + QStringLiteral("/parts/") + QString::number(number))) {
            const QFileInfo video(folder + QStringLiteral("/video.mp4"));
            return video.isFile() && video.size() == videoBytes ? JoinResult::done : JoinResult::incomplete;
        }
    }
    ShareServerStaging staging;
    ShareServerFileWriter video(folder + QStringLiteral("/video.mp4"), staging);
    if (!video.open())
        return JoinResult::failed;
    for (qint64 number = 1; number <= partCount; ++number) {
        const QString part = folder + QStringLiteral("/parts/") + QString::number(number);
        if (!QFileInfo::exists(part))
            return JoinResult::incomplete;
        if (!shareServerAppendFile(part, video, staging))
            return JoinResult::failed;
    }
    if (video.size() != videoBytes)
        return JoinResult::incomplete;
    return video.commit() ? JoinResult::done : JoinResult::failed;
}

} // namespace

ShareServerAnswer ShareServer::completeVideo(ShareServerShare& share, const ShareServerCall& call, QTcpSocket* socket,
                                             bool* streamed)
{
    const auto object = jsonObject(call.body);
    if (!object || !object->value(QStringLiteral("parts")).isArray())
        return badRequest();
    std::map<qint64, QString> listed;
    for (const QJsonValue& value : object->value(QStringLiteral("parts")).toArray()) {
        const auto number = integer(value.toObject().value(QStringLiteral("number")));
        const QJsonValue etag = value.toObject().value(QStringLiteral("etag"));
        if (!number || !etag.isString() || listed.count(*number) != 0)
            return badRequest();
        listed[*number] = etag.toString();
    }
    if (share.partCount == 0)
        return ShareServerAnswer::error(409, "upload_incomplete");
    // Completing again (an answer lost on the way) is the same completion.
    if (listed != share.parts)
        return ShareServerAnswer::error(409, share.ready ? "conflict" : "upload_incomplete");
    if (share.ready)
        return done();
    if (qint64(listed.size()) != share.partCount)
        return ShareServerAnswer::error(409, "upload_incomplete");
    // Answered once the parts are joined: the requests sent behind it wait for that.
    *streamed = true;
    ShareServerListener::holdRequests(socket);
    auto& waiting = m_joining[share.id];
    waiting.push_back({socket, call.closes()});
    if (waiting.size() > 1)
        return {};
    QThread* join = QThread::create([this, id = share.id, folder = shareFolder(share.id), partCount = share.partCount,
                                     videoBytes = share.videoBytes] {
        errno = 0;
        const JoinResult result = joinVideo(folder, partCount, videoBytes);
        const int error = errno;
        QMetaObject::invokeMethod(
            this, [this, id, result, error] { finishVideo(id, int(result), error); }, Qt::QueuedConnection);
    });
    m_joins.push_back(join);
    connect(join, &QThread::finished, this, [this, join] {
        std::erase(m_joins, join);
        join->deleteLater();
    });
    join->start();
    return {};
}

void ShareServer::finishVideo(const QString& id, int result, int error)
{
    const auto waiting = m_joining.extract(id);
    ShareServerShare* share = find(id);
    ShareServerAnswer answer = done();
    if (!share) {
        // Stopped while it was joined.
        QDir(shareFolder(id)).removeRecursively();
        answer = notFound();
    } else if (JoinResult(result) == JoinResult::incomplete) {
        answer = ShareServerAnswer::error(409, "upload_incomplete");
    } else if (JoinResult(result) == JoinResult::failed) {
        // The join's own error, not whatever this thread did last.
        errno = error;
        answer = failedToKeep();
    } else {
        stopIfAsked("video-joined");
        // The share is ready before its parts go: a stop between the two leaves parts that the
        // next start removes, never a whole video that no completion can finish.
        ShareServerShare joined = *share;
        joined.ready = true;
        if (save(joined)) {
            *share = joined;
            removeParts(*share);
        } else {
            answer = failedToKeep();
        }
    }
    if (waiting) {
        for (const auto& [socket, close] : waiting.mapped())
            answerLate(socket, answer, close);
    }
    Q_EMIT requestHandled();
}

ShareServerAnswer ShareServer::putInput(ShareServerShare& share, const QString& name, const ShareServerCall& call)
{
    if (!isInputName(name) || call.body.isEmpty())
        return badRequest();
    const QString path = shareFolder(share.id) + QStringLiteral("/inputs/") + name;
    if (!fits(call.body.size(), QFileInfo(path).size()))
        return storageFull();
    return writeFile(path, call.body) ? done() : failedToKeep();
}

ShareServerAnswer ShareServer::startDocument(ShareServerShare& share, const ShareServerCall& call)
{
    const auto object = jsonObject(call.body);
    if (!object || !object->value(QStringLiteral("title")).isString() || !object->value(QStringLiteral("files")).isArray())
        return badRequest();
    std::vector<ShareServerDocumentFile> files;
    QSet<QString> paths;
    qint64 total = 0;
    for (const QJsonValue& value : object->value(QStringLiteral("files")).toArray()) {
        const QJsonValue path = value.toObject().value(QStringLiteral("path"));
        const auto bytes = integer(value.toObject().value(QStringLiteral("bytes")));
        if (!path.isString() || !isDocumentPath(path.toString()) || !bytes || *bytes < 0 || paths.contains(path.toString()))
            return badRequest();
        if (*bytes > m_options.partBytes)
            return ShareServerAnswer::error(413, "too_large");
        paths.insert(path.toString());
        total += *bytes;
        files.push_back({path.toString(), *bytes});
    }
    const QString folder = shareFolder(share.id) + QStringLiteral("/document/");
    // A newer version replaces one still being uploaded.
    const QString replaced = share.pendingVersion ? folder + QString::number(*share.pendingVersion) : QString();
    if (!fits(total, replaced.isEmpty() ? 0 : folderBytes(replaced)))
        return storageFull();
    ShareServerShare started = share;
    started.pendingVersion = started.nextVersion++;
    started.pendingFiles = files;
    started.documentTitle = object->value(QStringLiteral("title")).toString();
    if (!save(started))
        return failedToKeep();
    share = started;
    if (!replaced.isEmpty())
        QDir(replaced).removeRecursively();
    return ShareServerAnswer::json(200, QJsonObject{{QStringLiteral("version"), *share.pendingVersion}});
}

ShareServerAnswer ShareServer::putDocumentFile(ShareServerShare& share, const QString& versionText, const QString& path,
                                               const ShareServerCall& call)
{
    // Only the version's own form names it (not " 1", "+1" or "01"): its files go in its folder alone.
    const qint64 version = versionText.toLongLong();
    if (!share.pendingVersion || version != *share.pendingVersion || versionText != QString::number(version))
        return notFound();
    const auto file = std::find_if(share.pendingFiles.begin(), share.pendingFiles.end(),
                                   [&path](const ShareServerDocumentFile& f) { return f.path == path; });
    if (!isDocumentPath(path) || file == share.pendingFiles.end() || file->bytes != call.body.size())
        return badRequest();
    const QString location = shareFolder(share.id) + QStringLiteral("/document/") + versionText + u'/' + path;
    if (!fits(call.body.size(), QFileInfo(location).size()))
        return storageFull();
    return writeFile(location, call.body) ? done() : failedToKeep();
}

ShareServerAnswer ShareServer::completeDocument(ShareServerShare& share, const QString& versionText)
{
    const qint64 version = versionText.toLongLong();
    if (versionText != QString::number(version))
        return notFound();
    if (share.documentVersion && *share.documentVersion == version && share.pendingVersion != version)
        return done();
    if (!share.pendingVersion || version != *share.pendingVersion)
        return notFound();
    const QString folder = shareFolder(share.id) + QStringLiteral("/document/");
    for (const auto& file : share.pendingFiles) {
        if (QFileInfo(folder + versionText + u'/' + file.path).size() != file.bytes
            || !QFileInfo::exists(folder + versionText + u'/' + file.path))
            return ShareServerAnswer::error(409, "upload_incomplete");
    }
    QDir().mkpath(folder + versionText);
    ShareServerShare completed = share;
    completed.documentVersion = version;
    completed.pendingVersion.reset();
    completed.pendingFiles.clear();
    if (!save(completed))
        return failedToKeep();
    // The version it replaces goes once the record names the new one.
    if (share.documentVersion)
        QDir(folder + QString::number(*share.documentVersion)).removeRecursively();
    share = completed;
    return done();
}

ShareServerAnswer ShareServer::page(const ShareServerCall& call, const QStringList& s, QTcpSocket* socket,
                                    bool* streamed)
{
    const qsizetype n = s.size();
    const QString first = s.value(0);
    if (n == 2 && s[1].isEmpty() && first == u"sign-up")
        return signUpPage(call);
    if (n == 2 && s[1].isEmpty() && first == u"login")
        return loginPage(call, socket, streamed);
    if (n == 2 && s[1].isEmpty() && first == u"account")
        return accountPage(call);
    if (n == 2 && s[1].isEmpty() && first == u"logout" && call.method == kPost) {
        if (isFromElsewhere(call))
            return ShareServerAnswer::html(403, QStringLiteral("Sign out"), QStringLiteral("<p>Refused.</p>"));
        ShareServerAnswer answer = ShareServerAnswer::redirect("/login/");
        answer.headers.append({"Set-Cookie", kSessionCookie + "=; Path=/; Max-Age=0; HttpOnly; SameSite=Strict"});
        const QByteArray cookies = call.header("Cookie").value_or(QByteArray());
        for (const QByteArray& part : cookies.split(';')) {
            if (part.trimmed().startsWith(QByteArray(kSessionCookie + '=')))
                m_sessions.remove(part.trimmed().mid(kSessionCookie.size() + 1));
        }
        return answer;
    }
    if (n == 1 && first.isEmpty()) {
        return ShareServerAnswer::html(200, QStringLiteral("Vellumet share server"),
                                       QStringLiteral("<p>This server keeps the recordings its owner shares from "
                                                      "Vellumet.</p><p><a href=\"/account/\">Account</a></p>"));
    }
    if (first == u"s" && n >= 2 && isShareID(s[1])) {
        const ShareServerShare* share = find(s[1]);
        if (!share) {
            return ShareServerAnswer::html(404, QStringLiteral("Not found"),
                                           QStringLiteral("<p>This recording is not shared any more.</p>"));
        }
        if (n == 2)
            return ShareServerAnswer::redirect("/s/" + s[1].toLatin1() + '/');
        const QString rest = s.mid(2).join(u'/');
        if (rest.isEmpty() && call.method == kGet)
            return sharePage(*share);
        if (call.method != kGet)
            return badRequest();
        // Kept files are served only where nothing on their way below the data folder is a link.
        const auto serve = [&](const QString& path, const QByteArray& type) -> std::optional<ShareServerAnswer> {
            if (!shareServerIsPlainFile(m_options.dataFolder, path))
                return std::nullopt;
            *streamed = streamFile(call, path, type, socket);
            return ShareServerAnswer::error(500, "storage_failed");
        };
        const QString folder = shareFolder(share->id);
        if (rest == u"video.mp4" && share->ready) {
            if (auto answer = serve(folder + QStringLiteral("/video.mp4"), "video/mp4"))
                return *answer;
        }
        // The share's address stands for the take folder: the input files beside the video, the
        // agent document in agent/, so that its "../input-1.json" reaches the file as it does there.
        if (isInputName(rest)) {
            if (auto answer = serve(folder + QStringLiteral("/inputs/") + rest, contentType(rest)))
                return *answer;
        }
        const QString document = share->documentVersion
            ? folder + QStringLiteral("/document/") + QString::number(*share->documentVersion) + u'/'
            : QString();
        static const QString agent = QStringLiteral("agent/");
        if (rest.startsWith(agent)) {
            const QString path = rest.mid(agent.size());
            if (isDocumentPath(path) && !document.isEmpty()) {
                if (auto answer = serve(document + path, contentType(path)))
                    return *answer;
            }
            if (path == u"recording.md") {
                return ShareServerAnswer::html(404, QStringLiteral("Not there yet"),
                                               QStringLiteral("<p>The agent document of this recording has not been "
                                                              "uploaded yet.</p>"));
            }
        } else if (isDocumentPath(rest)
                   && (rest == u"recording.md" || (!document.isEmpty() && QFileInfo::exists(document + rest)))) {
            // Where the document was served before it moved to agent/ (agent links already
            // handed out): its references resolve from its new address.
            return ShareServerAnswer::redirect("/s/" + share->id.toLatin1() + "/agent/" + rest.toLatin1());
        }
    }
    return ShareServerAnswer::html(404, QStringLiteral("Not found"), QStringLiteral("<p>There is no such page.</p>"));
}

bool ShareServer::streamFile(const ShareServerCall& call, const QString& path, const QByteArray& type,
                             QTcpSocket* socket)
{
    const qint64 size = QFileInfo(path).size();
    qint64 from = 0;
    qint64 length = size;
    int status = 200;
    ShareServerFields headers{{"Content-Type", type}, {"Accept-Ranges", "bytes"}, {"Cache-Control", "no-cache"},
                              {"X-Content-Type-Options", "nosniff"}};
    // One byte range, as players ask for while seeking; any other Range field is ignored and the
    // whole file sent. A position too long to read as a number lies past any file's end.
    static const QRegularExpression range(QStringLiteral("^bytes=(\\d*)-(\\d*)$"));
    const auto position = [](const QString& digits) {
        bool ok = false;
        const qint64 value = digits.toLongLong(&ok);
        return ok ? value : std::numeric_limits<qint64>::max();
    };
    if (const auto field = call.header("Range")) {
        const auto match = range.match(QString::fromLatin1(*field));
        if (match.hasMatch() && !(match.captured(1).isEmpty() && match.captured(2).isEmpty())) {
            qint64 first = 0;
            qint64 last = size - 1;
            if (match.captured(1).isEmpty()) {
                // The last n bytes; more than the file holds is the whole file.
                first = size - qMin(size, position(match.captured(2)));
                if (position(match.captured(2)) == 0)
                    first = size;
            } else {
                first = position(match.captured(1));
                if (!match.captured(2).isEmpty()) {
                    const qint64 end = position(match.captured(2));
                    if (end < first)
                        first = size;
                    last = qMin(last, end);
                }
            }
            if (first >= size || first > last) {
                ShareServerAnswer refused{416, {{"Content-Range", "bytes */" + QByteArray::number(size)}}, {}};
                writeAnswer(socket, refused, call.closes());
                return true;
            }
            from = first;
            length = last - first + 1;
            status = 206;
            headers.append({"Content-Range", "bytes " + QByteArray::number(first) + '-' + QByteArray::number(last) + '/'
                                                 + QByteArray::number(size)});
        }
    }
    return writeFileAnswer(socket, status, headers, path, from, length, call.closes());
}

ShareServerAnswer ShareServer::sharePage(const ShareServerShare& share)
{
    const QString title = share.title.isEmpty() ? QStringLiteral("Recording") : share.title;
    if (!share.ready) {
        return ShareServerAnswer::html(200, title,
                                       QStringLiteral("<p>This recording is still being uploaded. Try again in a "
                                                      "moment.</p>"));
    }
    QString content = QStringLiteral("<video controls preload=\"metadata\" src=\"video.mp4\"></video>");
    if (share.documentVersion)
        content += QStringLiteral("<p><a href=\"agent/recording.md\">Agent document (Markdown)</a></p>");
    return ShareServerAnswer::html(200, title, content);
}

QByteArray ShareServer::sessionCookie(const ShareServerCall& call)
{
    // Behind the TLS proxy the browser's connection is HTTPS even though this one is not.
    const bool secure = call.tls || m_options.publicAddress.has_value();
    return QByteArray(kSessionCookie + '=') + newSession() + "; Path=/; HttpOnly; SameSite=Strict"
        + (secure ? QByteArrayLiteral("; Secure") : QByteArray());
}

QByteArray ShareServer::deviceOf(const ShareServerCall& call) const
{
    const QByteArray cookies = call.header("Cookie").value_or(QByteArray());
    for (const QByteArray& part : cookies.split(';')) {
        const QByteArray pair = part.trimmed();
        if (!pair.startsWith(QByteArray(kDeviceCookie + '=')))
            continue;
        const QByteArray hash = ShareServerOwner::hashToken(pair.mid(kDeviceCookie.size() + 1));
        if (m_owner->isDevice(hash))
            return hash;
    }
    return {};
}

QString ShareServer::failureKey(const ShareServerCall& call, const QByteArray& device) const
{
    return device.isEmpty() ? shareServerAddressKey(call.client) : QStringLiteral("device ") + QString::fromLatin1(device);
}

std::optional<ShareServerAnswer> ShareServer::loginRefused(const ShareServerCall& call, const QString& title,
                                                           const QByteArray& device)
{
    pruneFailedLogins(now());
    if (m_failedByAddress.value(failureKey(call, device)) < kTriesPerMinute)
        return std::nullopt;
    ShareServerAnswer answer =
        ShareServerAnswer::html(429, title, QStringLiteral("<p>Too many wrong passwords. Wait a minute, then try again.</p>"));
    answer.headers.append({QByteArrayLiteral("Retry-After"), QByteArrayLiteral("60")});
    return answer;
}

void ShareServer::countFailedLogin(const ShareServerCall& call, const QByteArray& device)
{
    const QDateTime now = this->now();
    pruneFailedLogins(now);
    FailedLogin failed{now, failureKey(call, device), device.isEmpty() ? shareServerNetworkKey(call.client) : QString()};
    ++m_failedByAddress[failed.key];
    if (!failed.network.isEmpty())
        ++m_failedByNetwork[failed.network];
    m_failedInOrder.push_back(std::move(failed));
}

void ShareServer::pruneFailedLogins(const QDateTime& now)
{
    // The server's clock only moves on, so the oldest come first.
    while (!m_failedInOrder.empty() && m_failedInOrder.front().at.secsTo(now) >= 60) {
        const FailedLogin& oldest = m_failedInOrder.front();
        countDown(m_failedByAddress, oldest.key);
        if (!oldest.network.isEmpty())
            countDown(m_failedByNetwork, oldest.network);
        m_failedInOrder.pop_front();
    }
}

namespace {

QString expiredPage()
{
    return QStringLiteral("<p>This sign-in page can be used once and for half an hour. In Vellumet's Sharing settings, "
                          "choose Sign In… again.</p>");
}

QByteArray typedCode(const QString& text)
{
    QByteArray code;
    for (const QChar c : text) {
        if (c.isLetterOrNumber() && c.unicode() < 128)
            code += char(c.toUpper().unicode());
    }
    return code;
}

} // namespace

ShareServerAnswer ShareServer::signUpPage(const ShareServerCall& call)
{
    const QByteArray code = call.query.queryItemValue(QStringLiteral("code")).toLatin1();
    if (!isPendingCode(code))
        return ShareServerAnswer::html(410, QStringLiteral("Page expired"), expiredPage());
    openPending(code);
    const auto pending = m_pending.constFind(code);
    if (m_owner->hasPassword())
        return ShareServerAnswer::redirect("/login/?code=" + code);
    const QString title = QStringLiteral("Set up your share server");
    const QString intro = QStringLiteral("<p>Choose the owner's password of this server. You will need it to sign in "
                                         "other computers and to see your account.</p>");
    const QString signInCode = ShareServerOwner::signInCode(code);
    const auto formWith = [&](int status, const QString& sentence) {
        return ShareServerAnswer::html(status, title, intro + passwordForm(sentence, true, signInCode));
    };
    if (call.method != kPost)
        return formWith(200, {});
    if (auto refused = loginRefused(call, title))
        return *refused;
    const QUrlQuery form = call.form();
    const QByteArray setUp = typedCode(form.queryItemValue(QStringLiteral("setup"), QUrl::FullyDecoded));
    const QByteArray password = form.queryItemValue(QStringLiteral("password"), QUrl::FullyDecoded).toUtf8();
    const QByteArray repeat = form.queryItemValue(QStringLiteral("repeat"), QUrl::FullyDecoded).toUtf8();
    if (setUp.size() != m_setUpCode.size()
        || sodium_memcmp(setUp.constData(), m_setUpCode.constData(), size_t(setUp.size())) != 0) {
        countFailedLogin(call);
        return formWith(403, QStringLiteral("That set-up code is not right."));
    }
    if (password.size() < kShortestPassword)
        return formWith(400, QStringLiteral("The password needs at least 8 characters."));
    if (password != repeat)
        return formWith(400, QStringLiteral("The passwords differ."));
    if (form.queryItemValue(QStringLiteral("match")) != u"yes")
        return formWith(400, QStringLiteral("Check that Vellumet shows the same code first."));
    if (!m_owner->setPassword(password) || !m_owner->bind(pending->tokenHash, pending->client))
        return ShareServerAnswer::html(500, title, failedToKeepPage(QStringLiteral("the password")));
    forgetPending(code);
    QFile::remove(QDir(m_options.dataFolder).filePath(QStringLiteral("setup-code")));
    m_setUpCode.clear();
    ShareServerAnswer answer = ShareServerAnswer::html(
        200, QStringLiteral("Signed in"),
        QStringLiteral("<p>Vellumet on your computer is signed in to this server. You can close this page.</p>"
                       "<p><a href=\"/account/\">Account</a></p>"));
    answer.headers.append({"Set-Cookie", sessionCookie(call)});
    return answer;
}

bool ShareServer::isPendingCode(const QByteArray& code) const
{
    const auto pending = m_pending.constFind(code);
    return pending != m_pending.constEnd() && pending->lapses > now();
}

ShareServerAnswer ShareServer::loginPage(const ShareServerCall& call, QTcpSocket* socket, bool* streamed)
{
    const QString title = QStringLiteral("Sign in");
    const bool hasCode = call.query.hasQueryItem(QStringLiteral("code"));
    const QByteArray code = call.query.queryItemValue(QStringLiteral("code")).toLatin1();
    if (hasCode && !isPendingCode(code))
        return ShareServerAnswer::html(410, QStringLiteral("Page expired"), expiredPage());
    if (hasCode)
        openPending(code);
    if (!m_owner->hasPassword()) {
        if (hasCode)
            return ShareServerAnswer::redirect("/sign-up/?code=" + code);
        return ShareServerAnswer::html(200, title,
                                       QStringLiteral("<p>This server has no owner yet. In Vellumet's Sharing "
                                                      "settings, choose Sign In… to set it up.</p>"));
    }
    if (call.method != kPost) {
        noteSignInForm(shareServerNetworkKey(call.client));
        return checkLogin(call, false);
    }
    const QByteArray device = deviceOf(call);
    if (auto refused = loginRefused(call, title, device))
        return *refused;
    PasswordCheck check{call, socket, call.form().queryItemValue(QStringLiteral("password"), QUrl::FullyDecoded).toUtf8(),
                        device, shareServerAddressKey(call.client), shareServerNetworkKey(call.client),
                        ++m_checkOrder, std::chrono::steady_clock::now()};
    check.formFirst = wasShownSignInForm(check.network);
    // A browser that signed in before is held to its own share only.
    const QString address = device.isEmpty() ? check.address : failureKey(call, device);
    if (m_passwordChecksByAddress.value(address) >= kPasswordChecksPerAddress
        || (device.isEmpty() && m_passwordChecksByNetwork.value(check.network) >= kPasswordChecksPerNetwork))
        return tooManySignIns();
    if (int(m_checksWaiting.size()) + m_checksRunning >= kPasswordChecks) {
        // Full: the one that would be checked last makes room for one to be checked before it.
        const auto last = std::max_element(m_checksWaiting.begin(), m_checksWaiting.end(),
                                           [this](const PasswordCheck& a, const PasswordCheck& b) { return checksBefore(a, b); });
        if (last == m_checksWaiting.end() || !checksBefore(check, *last))
            return tooManySignIns();
        const PasswordCheck dropped = *last;
        m_checksWaiting.erase(last);
        passwordCheckEnded(dropped);
        answerLate(dropped.socket, tooManySignIns(), dropped.call.closes());
    }
    // Answered once the password is checked: the requests sent behind it wait for that.
    *streamed = true;
    ShareServerListener::holdRequests(socket);
    check.address = address;
    check.counted = true;
    ++m_passwordChecksByAddress[check.address];
    if (device.isEmpty())
        ++m_passwordChecksByNetwork[check.network];
    m_checksWaiting.push_back(std::move(check));
    runPasswordChecks();
    return {};
}

size_t ShareServer::networkLoad(const PasswordCheck& check) const
{
    return size_t(m_failedByNetwork.value(check.network))
        + size_t(m_passwordChecksByNetwork.value(check.network)) + (check.counted ? 0 : 1);
}

bool ShareServer::checksBefore(const PasswordCheck& a, const PasswordCheck& b) const
{
    if (a.device.isEmpty() != b.device.isEmpty())
        return !a.device.isEmpty();
    if (a.formFirst != b.formFirst)
        return a.formFirst;
    const size_t aLoad = networkLoad(a);
    const size_t bLoad = networkLoad(b);
    if (aLoad != bLoad)
        return aLoad < bLoad;
    return a.order < b.order;
}

void ShareServer::noteSignInForm(const QString& network)
{
    const auto now = std::chrono::steady_clock::now();
    while (!m_formsShown.empty()
           && (now - m_formsShown.front().first >= kFormsRemembered
               || m_formsShown.size() >= size_t(kMostFormsRemembered))) {
        const auto it = m_formShownTo.find(m_formsShown.front().second);
        if (it != m_formShownTo.end() && *it == m_formsShown.front().first)
            m_formShownTo.erase(it);
        m_formsShown.pop_front();
    }
    m_formsShown.push_back({now, network});
    m_formShownTo.insert(network, now);
}

bool ShareServer::wasShownSignInForm(const QString& network) const
{
    const auto it = m_formShownTo.constFind(network);
    return it != m_formShownTo.constEnd() && std::chrono::steady_clock::now() - *it < kFormsRemembered;
}

void ShareServer::runPasswordChecks()
{
    const auto now = std::chrono::steady_clock::now();
    // Waited too long: the browser is told to try again.
    for (auto it = m_checksWaiting.begin(); it != m_checksWaiting.end();) {
        if (now - it->queued < kPasswordCheckWait && it->socket && it->socket->state() == QAbstractSocket::ConnectedState) {
            ++it;
            continue;
        }
        const PasswordCheck late = std::move(*it);
        it = m_checksWaiting.erase(it);
        passwordCheckEnded(late);
        answerLate(late.socket, tooManySignIns(), late.call.closes());
    }
    while (m_checksRunning < m_checkThreads->maxThreadCount() && !m_checksWaiting.empty()) {
        const auto next = std::min_element(m_checksWaiting.begin(), m_checksWaiting.end(),
                                           [this](const PasswordCheck& a, const PasswordCheck& b) { return checksBefore(a, b); });
        PasswordCheck check = std::move(*next);
        m_checksWaiting.erase(next);
        ++m_checksRunning;
        m_checkThreads->start([this, check = std::move(check), hash = m_owner->passwordHash()] {
            const bool right = ShareServerOwner::checkPassword(hash, check.password);
            QMetaObject::invokeMethod(this, [this, check, right] { passwordChecked(check, right); }, Qt::QueuedConnection);
        });
    }
    if (m_checksWaiting.empty())
        m_checkSweep->stop();
    else if (!m_checkSweep->isActive())
        m_checkSweep->start();
}

void ShareServer::passwordCheckEnded(const PasswordCheck& check)
{
    countDown(m_passwordChecksByAddress, check.address);
    if (check.device.isEmpty())
        countDown(m_passwordChecksByNetwork, check.network);
}

void ShareServer::passwordChecked(const PasswordCheck& check, bool right)
{
    --m_checksRunning;
    passwordCheckEnded(check);
    // Counted (or signed in) whether or not the caller is still there.
    answerLate(check.socket, checkLogin(check.call, right, check.device), check.call.closes());
    runPasswordChecks();
    Q_EMIT requestHandled();
}

ShareServerAnswer ShareServer::checkLogin(const ShareServerCall& call, bool passwordRight, const QByteArray& device)
{
    const QString title = QStringLiteral("Sign in");
    const bool hasCode = call.query.hasQueryItem(QStringLiteral("code"));
    const QByteArray code = call.query.queryItemValue(QStringLiteral("code")).toLatin1();
    if (hasCode && !isPendingCode(code))
        return ShareServerAnswer::html(410, QStringLiteral("Page expired"), expiredPage());
    const QString signInCode = hasCode ? ShareServerOwner::signInCode(code) : QString();
    const QString intro = hasCode ? QStringLiteral("<p>Enter the owner's password to sign in Vellumet on this "
                                                   "computer.</p>")
                                  : QStringLiteral("<p>Enter the owner's password.</p>");
    if (call.method != kPost)
        return ShareServerAnswer::html(200, title, intro + passwordForm({}, false, signInCode));
    const QUrlQuery form = call.form();
    if (!passwordRight) {
        countFailedLogin(call, device);
        return ShareServerAnswer::html(403, title,
                                       intro + passwordForm(QStringLiteral("That password is not right."), false, signInCode));
    }
    // The browser is known from now on by a device cookie of its own (kept as it is when it has one).
    QByteArray deviceCookie;
    if (device.isEmpty()) {
        const QByteArray cookie = ShareServerOwner::randomHex(16);
        if (m_owner->addDevice(ShareServerOwner::hashToken(cookie))) {
            const bool secure = call.tls || m_options.publicAddress.has_value();
            deviceCookie = kDeviceCookie + '=' + cookie + "; Path=/; Max-Age="
                + QByteArray::number(qint64(kDeviceLifetimeDays) * 24 * 3600) + "; HttpOnly; SameSite=Strict"
                + (secure ? QByteArrayLiteral("; Secure") : QByteArray());
        }
    }
    if (!hasCode) {
        ShareServerAnswer answer = ShareServerAnswer::redirect("/account/");
        answer.headers.append({"Set-Cookie", sessionCookie(call)});
        if (!deviceCookie.isEmpty())
            answer.headers.append({"Set-Cookie", deviceCookie});
        return answer;
    }
    if (form.queryItemValue(QStringLiteral("match")) != u"yes") {
        return ShareServerAnswer::html(
            400, title, intro + passwordForm(QStringLiteral("Check that Vellumet shows the same code first."), false, signInCode));
    }
    const auto pending = m_pending.constFind(code);
    if (!m_owner->bind(pending->tokenHash, pending->client))
        return ShareServerAnswer::html(500, title, failedToKeepPage(QStringLiteral("the sign-in")));
    forgetPending(code);
    ShareServerAnswer answer = ShareServerAnswer::html(
        200, QStringLiteral("Signed in"),
        QStringLiteral("<p>Vellumet on your computer is signed in to this server. You can close this page.</p>"
                       "<p><a href=\"/account/\">Account</a></p>"));
    answer.headers.append({"Set-Cookie", sessionCookie(call)});
    if (!deviceCookie.isEmpty())
        answer.headers.append({"Set-Cookie", deviceCookie});
    return answer;
}

ShareServerAnswer ShareServer::accountPage(const ShareServerCall& call)
{
    if (!hasSession(call))
        return ShareServerAnswer::redirect("/login/");
    if (call.method == kPost) {
        if (isFromElsewhere(call))
            return ShareServerAnswer::html(403, QStringLiteral("Account"), QStringLiteral("<p>Refused.</p>"));
        const QByteArray id = call.form().queryItemValue(QStringLiteral("revoke")).toLatin1();
        const auto& computers = m_owner->computers();
        if (id.isEmpty()
            || std::none_of(computers.begin(), computers.end(), [&id](const auto& computer) { return computer.id() == id; }))
            return ShareServerAnswer::html(404, QStringLiteral("Account"),
                                           QStringLiteral("<p>There is no such computer.</p><p><a href=\"/account/\">"
                                                          "Account</a></p>"));
        if (!m_owner->unbind(id))
            return ShareServerAnswer::html(500, QStringLiteral("Account"), failedToKeepPage(QStringLiteral("the change")));
        return ShareServerAnswer::redirect("/account/");
    }
    QString content = QStringLiteral("<p>Storage used: %1").arg(sizeText(usedBytes()));
    if (m_options.limitBytes)
        content += QStringLiteral(" of %1").arg(sizeText(*m_options.limitBytes));
    content += QStringLiteral("</p>");
    const QStringList ids = shareIDs();
    if (ids.isEmpty()) {
        content += QStringLiteral("<p>Nothing is shared.</p>");
    } else {
        content += QStringLiteral("<table><tr><th>Recording</th><th>Shared</th><th>Deleted on</th><th>Size</th></tr>");
        for (const QString& id : ids) {
            const ShareServerShare& share = *m_shares.at(id);
            content += QStringLiteral("<tr><td><a href=\"/s/%1/\">%2</a>%3</td><td>%4</td><td>%5</td><td>%6</td></tr>")
                           .arg(id, (share.title.isEmpty() ? QStringLiteral("Recording") : share.title).toHtmlEscaped(),
                                share.ready ? QString() : QStringLiteral(" (uploading)"),
                                share.createdAt.toString(QStringLiteral("yyyy-MM-dd")),
                                share.deletesAt ? share.deletesAt->toString(QStringLiteral("yyyy-MM-dd")) : QStringLiteral("—"),
                                sizeText(folderBytes(shareFolder(id))));
        }
        content += QStringLiteral("</table>");
    }
    content += QStringLiteral("<p>Links are stopped from Vellumet's Sharing settings.</p><h2>Signed-in computers</h2>");
    const auto& computers = m_owner->computers();
    if (computers.empty())
        content += QStringLiteral("<p>No computer is signed in.</p>");
    else
        content += QStringLiteral("<table><tr><th>Computer</th><th>Signed in</th><th>From</th><th></th></tr>");
    for (const auto& computer : computers) {
        content += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td><form method=\"post\" action=\"/account/\">"
                                  "<input type=\"hidden\" name=\"revoke\" value=\"%1\"><button type=\"submit\">Sign Out"
                                  "</button></form></td></tr>")
                       .arg(QString::fromLatin1(computer.id()),
                            computer.added.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm 'UTC'")),
                            computer.from.isEmpty() ? QStringLiteral("—") : computer.from.toHtmlEscaped());
    }
    if (!computers.empty())
        content += QStringLiteral("</table><p>A computer signed out needs the owner's password to sign in again.</p>");
    content += QStringLiteral("<form method=\"post\" action=\"/logout/\"><button type=\"submit\">Sign Out of This "
                              "Browser</button></form>");
    return ShareServerAnswer::html(200, QStringLiteral("Account"), content);
}

} // namespace vl::share::server
