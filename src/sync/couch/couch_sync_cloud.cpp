#include "sync/couch/couch_sync_cloud.h"

#include "platform/secrets/secret_store.h"
#include "platform/user_defaults.h"
#include "sync/couch/couch_record_mapping.h"
#include "support/qt_scheduler.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

#include <chrono>

namespace vl::sync {

using namespace std::chrono_literals;

namespace {

const QByteArray kGet("GET");
const QByteArray kPut("PUT");
const QByteArray kPost("POST");
const QByteArray kDelete("DELETE");
const QString kSessionPath("_session");
const QString kChanges("_changes");
const QString kBulkDocs("_bulk_docs");
const QString kAllDocs("_all_docs");

QString secretAccount(const QString& user, const QString& address) { return user + u'@' + address; }

QByteArray compact(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

QJsonArray jsonArray(const QByteArray& body) { return QJsonDocument::fromJson(body).array(); }

// The opaque position handed to the engine: which zone (and marker revision) it belongs to, and
// the server's own sequence, kept as the server wrote it.
struct Position {
    QString zone;
    QString revision;
    QJsonValue since;

    QByteArray bytes() const
    {
        return compact(QJsonObject{{QStringLiteral("zone"), zone}, {QStringLiteral("rev"), revision},
                                   {QStringLiteral("since"), since}});
    }
    static std::optional<Position> read(const std::optional<QByteArray>& bytes)
    {
        if (!bytes)
            return std::nullopt;
        const QJsonObject object = QJsonDocument::fromJson(*bytes).object();
        if (!object.value(QStringLiteral("zone")).isString() || !object.contains(QStringLiteral("since")))
            return std::nullopt;
        return Position{object.value(QStringLiteral("zone")).toString(), object.value(QStringLiteral("rev")).toString(),
                        object.value(QStringLiteral("since"))};
    }
};

QString sinceText(const QJsonValue& since)
{
    if (since.isString())
        return since.toString();
    if (since.isDouble())
        return QString::number(qint64(since.toDouble()));
    return QStringLiteral("0");
}

} // namespace

CouchSyncCloud::CouchSyncCloud(Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_connection(new CouchConnection(m_options.replyCap, this))
    , m_relay(new SyncChangeRelay(this))
{
}

CouchSyncCloud::~CouchSyncCloud() { ++m_generation; }

bool CouchSyncCloud::isAvailable() const
{
    if (!m_options.secrets || !m_options.defaults)
        return false;
    if (!m_keyringWorks) {
        try {
            m_options.secrets->accounts(kSecretService);
            m_keyringWorks = true;
        } catch (const platform::SecretStoreError&) {
            m_keyringWorks = false;
        }
    }
    return *m_keyringWorks;
}

void CouchSyncCloud::setOnChange(std::function<void()> onChange)
{
    SyncCloud::setOnChange(onChange);
    m_relay->onChange = std::move(onChange);
}

QString CouchSyncCloud::serverAddress() const
{
    return m_options.defaults ? m_options.defaults->string(kAddressKey).value_or(QString()) : QString();
}

QString CouchSyncCloud::serverUser() const
{
    return m_options.defaults ? m_options.defaults->string(kUserKey).value_or(QString()) : QString();
}

bool CouchSyncCloud::loadCredentials()
{
    if (m_credentialsLoaded)
        return m_cipher != nullptr;
    if (!isAvailable())
        return false;
    const QString address = serverAddress();
    const QString user = serverUser();
    if (address.isEmpty() || user.isEmpty() || !CouchConnection::isAcceptableAddress(QUrl(address)))
        return false;
    std::optional<QByteArray> secret;
    try {
        secret = m_options.secrets->read(kSecretService, secretAccount(user, address));
    } catch (const platform::SecretStoreError&) {
        return false;
    }
    if (!secret)
        return false;
    const QJsonObject object = QJsonDocument::fromJson(*secret).object();
    const QByteArray key = QByteArray::fromBase64(object.value(QStringLiteral("key")).toString().toLatin1());
    const QByteArray salt = QByteArray::fromBase64(object.value(QStringLiteral("salt")).toString().toLatin1());
    if (key.size() != SyncContentCipher::kKeyBytes || salt.size() != SyncContentCipher::kSaltBytes)
        return false;
    m_connection->setServer(QUrl(address), user, object.value(QStringLiteral("password")).toString());
    m_cipher = std::make_shared<const SyncContentCipher>(key);
    m_salt = salt;
    m_credentialsLoaded = true;
    return true;
}

QString CouchSyncCloud::databasePath(const QString& rest) const
{
    QString path = QString::fromLatin1(QUrl::toPercentEncoding(m_options.database));
    if (!rest.isEmpty())
        path += u'/' + rest;
    return path;
}

void CouchSyncCloud::forgetUser() { m_user.reset(); }

QCoro::Task<CouchSyncCloud::SignInResult> CouchSyncCloud::signIn(QString address, QString user, QString password,
                                                                 QString passphrase)
{
    address = address.trimmed();
    const QUrl url(address);
    if (!CouchConnection::isAcceptableAddress(url))
        co_return SignInResult::addressRefused;
    if (!isAvailable())
        co_return SignInResult::keyringFailed;
    QPointer<CouchSyncCloud> self(this);
    // A trial connection: nothing changes until everything holds.
    auto trial = std::make_unique<CouchConnection>(m_options.replyCap);
    trial->setServer(url, user, password);
    CouchReply session;
    session = co_await trial->request(kGet, kSessionPath);
    if (!self)
        co_return SignInResult::unreachable;
    if (session.status == 401 || (session.ok() && session.object()[QStringLiteral("userCtx")][QStringLiteral("name")].isNull()))
        co_return SignInResult::wrongCredentials;
    if (!session.ok())
        co_return SignInResult::unreachable;
    CouchReply markerReply;
    markerReply = co_await trial->request(kGet, databasePath(CouchRecordMapping::kMarkerID));
    if (!self)
        co_return SignInResult::unreachable;
    QByteArray salt;
    std::optional<QString> expectedKeyID;
    if (markerReply.ok()) {
        const QJsonObject marker = markerReply.object();
        salt = QByteArray::fromBase64(marker.value(QStringLiteral("salt")).toString().toLatin1());
        expectedKeyID = marker.value(QStringLiteral("keyId")).toString();
        if (salt.size() != SyncContentCipher::kSaltBytes)
            co_return SignInResult::unreachable;
    } else if (markerReply.status == 404) {
        salt = SyncContentCipher::makeSalt();
    } else if (markerReply.status == 401) {
        co_return SignInResult::wrongCredentials;
    } else {
        co_return SignInResult::unreachable;
    }
    const auto key = SyncContentCipher::deriveKey(passphrase, salt, m_options.limits);
    if (!key)
        co_return SignInResult::keyringFailed;
    if (expectedKeyID && SyncContentCipher::keyID(*key) != *expectedKeyID)
        co_return SignInResult::passphraseMismatch;
    const QByteArray secret = compact(QJsonObject{{QStringLiteral("password"), password},
                                                  {QStringLiteral("key"), QString::fromLatin1(key->toBase64())},
                                                  {QStringLiteral("salt"), QString::fromLatin1(salt.toBase64())}});
    try {
        if (const QString oldAddress = serverAddress(), oldUser = serverUser(); !oldAddress.isEmpty())
            m_options.secrets->remove(kSecretService, secretAccount(oldUser, oldAddress));
        m_options.secrets->write(kSecretService, secretAccount(user, address), secret,
                                 QStringLiteral("Vellumet sync server"));
    } catch (const platform::SecretStoreError&) {
        co_return SignInResult::keyringFailed;
    }
    m_options.defaults->set(kAddressKey, platform::DefaultsValue(address));
    m_options.defaults->set(kUserKey, platform::DefaultsValue(user));
    stop();
    m_credentialsLoaded = false;
    m_cipher.reset();
    m_mismatch = false;
    forgetUser();
    loadCredentials();
    m_relay->schedule();
    co_return SignInResult::signedIn;
}

void CouchSyncCloud::signOut()
{
    stop();
    if (m_options.secrets && !serverAddress().isEmpty()) {
        try {
            m_options.secrets->remove(kSecretService, secretAccount(serverUser(), serverAddress()));
        } catch (const platform::SecretStoreError&) {
        }
    }
    if (m_options.defaults) {
        m_options.defaults->remove(kAddressKey);
        m_options.defaults->remove(kUserKey);
    }
    m_credentialsLoaded = false;
    m_cipher.reset();
    m_mismatch = false;
    forgetUser();
    m_relay->schedule();
}

QCoro::Task<SyncAccount> CouchSyncCloud::account()
{
    if (!loadCredentials() || m_mismatch)
        co_return SyncAccount::signedOut();
    if (m_user)
        co_return SyncAccount::available(QString(*m_user));
    QPointer<CouchSyncCloud> self(this);
    CouchReply session;
    session = co_await m_connection->request(kGet, kSessionPath, {}, std::nullopt, 30s);
    if (!self)
        co_return SyncAccount::unavailable();
    if (session.status == 401)
        co_return SyncAccount::signedOut();
    if (!session.ok())
        co_return SyncAccount::unavailable();
    CouchReply welcome;
    welcome = co_await m_connection->request(kGet, QString(), {}, std::nullopt, 30s);
    if (!self)
        co_return SyncAccount::unavailable();
    if (welcome.status == 401)
        co_return SyncAccount::signedOut();
    const QString uuid = welcome.object().value(QStringLiteral("uuid")).toString();
    if (!welcome.ok() || uuid.isEmpty())
        co_return SyncAccount::unavailable();
    m_user = uuid + u':' + m_connection->user();
    co_return SyncAccount::available(QString(*m_user));
}

void CouchSyncCloud::checkKey(const Marker& marker)
{
    if (m_cipher && marker.salt == m_salt && marker.keyID == SyncContentCipher::keyID(m_cipher->key()))
        return;
    // Another passphrase made this data: reading it as a reset would recreate the zone and two
    // computers would overwrite each other's marker by turns. Ask for the passphrase instead.
    m_mismatch = true;
    throw SyncFailure::signedOut();
}

QCoro::Task<CouchSyncCloud::MarkerRead> CouchSyncCloud::readMarker()
{
    if (!loadCredentials())
        throw SyncFailure::signedOut();
    QPointer<CouchSyncCloud> self(this);
    CouchReply reply;
    reply = co_await m_connection->request(kGet, databasePath(CouchRecordMapping::kMarkerID));
    if (!self)
        throw SyncFailure::unreachable();
    MarkerRead read;
    if (reply.status == 404) {
        read.databaseMissing = reply.object().value(QStringLiteral("reason")).toString() == QStringLiteral("no_db_file") ||
                               reply.object().value(QStringLiteral("reason")).toString() == QStringLiteral("Database does not exist.");
        co_return read;
    }
    if (reply.status == 401)
        forgetUser();
    if (!reply.ok())
        throw reply.failure();
    const QJsonObject object = reply.object();
    Marker marker;
    marker.zone = object.value(QStringLiteral("zone")).toString();
    marker.revision = object.value(QStringLiteral("_rev")).toString();
    marker.salt = QByteArray::fromBase64(object.value(QStringLiteral("salt")).toString().toLatin1());
    marker.keyID = object.value(QStringLiteral("keyId")).toString();
    if (marker.zone.isEmpty())
        throw SyncFailure::unexpected(0);
    read.marker = marker;
    co_return read;
}

QCoro::Task<bool> CouchSyncCloud::fetchZone()
{
    MarkerRead read;
    read = co_await readMarker();
    if (!read.marker)
        co_return false;
    checkKey(*read.marker);
    m_zone = read.marker->zone;
    co_return true;
}

QCoro::Task<void> CouchSyncCloud::createZone()
{
    if (!loadCredentials())
        throw SyncFailure::signedOut();
    QPointer<CouchSyncCloud> self(this);
    CouchReply made;
    made = co_await m_connection->request(kPut, databasePath());
    if (!self)
        throw SyncFailure::unreachable();
    if (!made.ok() && made.status != 412)
        throw made.failure();
    for (int attempt = 0; attempt < 2; ++attempt) {
        MarkerRead read;
        read = co_await readMarker();
        if (read.marker) {
            checkKey(*read.marker);
            m_zone = read.marker->zone;
            co_return;
        }
        const QJsonObject marker{
            {QStringLiteral("_id"), CouchRecordMapping::kMarkerID},
            {QStringLiteral("zone"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
            {QStringLiteral("salt"), QString::fromLatin1(m_salt.toBase64())},
            {QStringLiteral("keyId"), SyncContentCipher::keyID(m_cipher->key())},
            {QStringLiteral("kdf"), QStringLiteral("argon2id")},
        };
        CouchReply put;
        put = co_await m_connection->request(kPut, databasePath(CouchRecordMapping::kMarkerID), {}, compact(marker));
        if (!self)
            throw SyncFailure::unreachable();
        if (put.ok()) {
            m_zone = marker.value(QStringLiteral("zone")).toString();
            co_return;
        }
        if (put.status != 409)
            throw put.failure();
        // Another computer made it first: read theirs.
    }
    throw SyncFailure::unreachable();
}

QCoro::Task<void> CouchSyncCloud::deleteZone()
{
    if (!loadCredentials())
        throw SyncFailure::signedOut();
    QPointer<CouchSyncCloud> self(this);
    stop();
    CouchReply dropped;
    dropped = co_await m_connection->request(kDelete, databasePath());
    if (!self)
        throw SyncFailure::unreachable();
    if (dropped.ok() || dropped.status == 404)
        co_return;
    if (dropped.status != 403 && dropped.status != 405)
        throw dropped.failure();
    // Not allowed to drop the database: delete every document and rotate the marker, which other
    // computers read as the data being deleted.
    CouchReply all;
    all = co_await m_connection->request(kGet, databasePath(kAllDocs));
    if (!self)
        throw SyncFailure::unreachable();
    if (!all.ok())
        throw all.failure();
    QJsonArray deletions;
    QString markerRevision;
    for (const QJsonValue& row : all.object().value(QStringLiteral("rows")).toArray()) {
        const QString id = row[QStringLiteral("id")].toString();
        const QString rev = row[QStringLiteral("value")][QStringLiteral("rev")].toString();
        if (id == CouchRecordMapping::kMarkerID)
            markerRevision = rev;
        else
            deletions.append(QJsonObject{{QStringLiteral("_id"), id}, {QStringLiteral("_rev"), rev}, {QStringLiteral("_deleted"), true}});
    }
    if (!deletions.isEmpty()) {
        const QByteArray body = compact(QJsonObject{{QStringLiteral("docs"), deletions}});
        CouchReply bulk;
        bulk = co_await m_connection->request(kPost, databasePath(kBulkDocs), {}, body);
        if (!self)
            throw SyncFailure::unreachable();
        if (!bulk.ok())
            throw bulk.failure();
    }
    if (!markerRevision.isEmpty()) {
        const QUrlQuery revision{{QStringLiteral("rev"), markerRevision}};
        CouchReply gone;
        gone = co_await m_connection->request(kDelete, databasePath(CouchRecordMapping::kMarkerID), revision);
        if (!self)
            throw SyncFailure::unreachable();
        if (!gone.ok() && gone.status != 404)
            throw gone.failure();
    }
    m_zone.reset();
}

namespace {

// One page of the change feed, read: how many changes it held, where it ends, and its records.
struct DecodedPage {
    qsizetype changes = 0;
    std::optional<QJsonValue> lastSeq;
    std::vector<SyncRecord> records;
};

DecodedPage decodePage(const QByteArray& body, const QString& zone, const SyncContentCipher& cipher)
{
    DecodedPage page;
    const QJsonObject object = QJsonDocument::fromJson(body).object();
    const QJsonArray results = object.value(QStringLiteral("results")).toArray();
    page.changes = results.size();
    for (const QJsonValue& change : results) {
        if (change[QStringLiteral("deleted")].toBool())
            continue;
        const QJsonObject doc = change[QStringLiteral("doc")].toObject();
        if (doc.value(QStringLiteral("_id")).toString() == CouchRecordMapping::kMarkerID)
            continue;
        if (auto record = CouchRecordMapping::record(doc, zone, cipher))
            page.records.push_back(std::move(*record));
    }
    if (object.contains(QStringLiteral("last_seq")))
        page.lastSeq = object.value(QStringLiteral("last_seq"));
    return page;
}

DecodedPage decodePageWith(const QByteArray& body, const QString& zone,
                           const std::shared_ptr<const SyncContentCipher>& cipher)
{
    return decodePage(body, zone, *cipher);
}

// Pages above this are read (parsed and opened) on a worker, not on the main thread.
constexpr qsizetype kLargePage = 256 * 1024;

} // namespace

QCoro::Task<SyncFetched> CouchSyncCloud::fetchChanges(std::optional<QByteArray> state)
{
    QPointer<CouchSyncCloud> self(this);
    const quint64 generation = m_generation;
    // The pass ends by its deadline whatever the server does, a reply that trickles in included.
    auto expired = std::make_shared<bool>(false);
    if (!m_options.scheduler && !m_ownScheduler)
        m_ownScheduler = std::make_unique<support::QtScheduler>();
    support::Scheduler& scheduler = m_options.scheduler ? *m_options.scheduler : *m_ownScheduler;
    struct CancelOnExit {
        support::ScheduledCall call;
        ~CancelOnExit() { call.cancel(); }
    } deadline{scheduler.schedule(m_options.passDeadline, [self, expired, generation] {
        *expired = true;
        if (self && self->m_generation == generation)
            self->m_connection->abortAll();
    })};
    // Stopped, out of time, or gone: nothing more of this pass is asked for.
    const auto checkGoesOn = [&self, &expired, generation, this] {
        if (!self || generation != m_generation || *expired)
            throw SyncFailure::unreachable();
    };

    MarkerRead read;
    read = co_await readMarker();
    checkGoesOn();
    SyncFetched fetched;
    if (!read.marker) {
        fetched.deletion = SyncZoneDeletion::deleted;
        co_return fetched;
    }
    checkKey(*read.marker);
    const Marker marker = *read.marker;
    m_zone = marker.zone;
    const std::optional<Position> position = Position::read(state);
    if (position && (position->zone != marker.zone || position->revision != marker.revision)) {
        // The data was deleted and made anew: an old position would silently miss everything.
        fetched.deletion = SyncZoneDeletion::deleted;
        co_return fetched;
    }
    QJsonValue since = position ? position->since : QJsonValue(0);
    int limit = std::max(1, m_options.pageSize);
    int requests = 0;
    qint64 bytes = 0;
    const std::shared_ptr<const SyncContentCipher> cipher = m_cipher;
    while (true) {
        if (++requests > m_options.maximumRequestsPerPass)
            throw SyncFailure::unreachable();
        const QUrlQuery query{{QStringLiteral("include_docs"), QStringLiteral("true")},
                              {QStringLiteral("since"), sinceText(since)},
                              {QStringLiteral("limit"), QString::number(limit)}};
        CouchReply page;
        page = co_await m_connection->request(kGet, databasePath(kChanges), query);
        checkGoesOn();
        bytes += page.body.size();
        if (bytes > m_options.maximumBytesPerPass)
            throw SyncFailure::unreachable();
        if (page.status == 0 && limit > 1) {
            // A page over the reply cap, or a dropped connection: try smaller pages once per halving.
            limit /= 2;
            continue;
        }
        if (page.status == 404) {
            fetched.deletion = SyncZoneDeletion::deleted;
            fetched.records.clear();
            co_return fetched;
        }
        if (page.status == 401)
            forgetUser();
        if (!page.ok())
            throw page.failure();
        if (!cipher)
            throw SyncFailure::unreachable();
        DecodedPage decoded;
        if (page.body.size() > kLargePage) {
            // Made before the co_await, never as a temporary inside it (the compiler mishandles
            // those across the suspension).
            QFuture<DecodedPage> reading = QtConcurrent::run(decodePageWith, page.body, marker.zone, cipher);
            decoded = co_await reading;
            checkGoesOn();
        } else {
            decoded = decodePage(page.body, marker.zone, *cipher);
        }
        for (SyncRecord& record : decoded.records)
            fetched.records.push_back(std::move(record));
        if (decoded.changes < limit) {
            if (decoded.lastSeq)
                since = *decoded.lastSeq;
            break;
        }
        // A full page must move the position on; a server that answers the same page again
        // would be asked forever.
        if (!decoded.lastSeq || sinceText(*decoded.lastSeq) == sinceText(since))
            throw SyncFailure::unreachable();
        since = *decoded.lastSeq;
    }
    fetched.state = Position{marker.zone, marker.revision, since}.bytes();
    if (!m_watching && m_relay->onChange)
        watchChanges(m_generation, sinceText(since));
    co_return fetched;
}

QCoro::Task<SyncSent> CouchSyncCloud::sendChanges(std::vector<SyncOutgoing> outgoing, QString device)
{
    QPointer<CouchSyncCloud> self(this);
    if (!m_zone) {
        MarkerRead read;
        read = co_await readMarker();
        if (!read.marker)
            throw SyncFailure::zoneDeleted();
        checkKey(*read.marker);
        m_zone = read.marker->zone;
    }
    const SyncSendBatch batch = [self](std::vector<SyncOutgoing> items,
                                       QString dev) -> QCoro::Task<std::map<QString, SyncBatchOutcome>> {
        if (!self)
            throw SyncFailure::unreachable();
        co_return co_await self->sendBatch(std::move(items), std::move(dev));
    };
    SyncSent sent;
    sent = co_await sendInBatches(std::move(outgoing), device, 250, 1000000, batch);
    co_return sent;
}

QCoro::Task<std::map<QString, SyncBatchOutcome>> CouchSyncCloud::sendBatch(std::vector<SyncOutgoing> batch,
                                                                           QString device)
{
    QPointer<CouchSyncCloud> self(this);
    if (!m_zone || !m_cipher)
        throw SyncFailure::unreachable();
    const QString zone = *m_zone;
    QJsonArray docs;
    std::map<QString, const SyncOutgoing*> byID;
    for (const SyncOutgoing& item : batch) {
        docs.append(CouchRecordMapping::document(item, device, zone, *m_cipher));
        byID.emplace(syncRecordKey(item.change.collection, item.change.id), &item);
    }
    const QByteArray body = compact(QJsonObject{{QStringLiteral("docs"), docs}});
    CouchReply reply;
    reply = co_await m_connection->request(kPost, databasePath(kBulkDocs), {}, body);
    if (!self)
        throw SyncFailure::unreachable();
    std::map<QString, SyncBatchOutcome> outcomes;
    if (reply.status == 413) {
        for (const auto& [id, item] : byID)
            outcomes.emplace(id, SyncBatchOutcome::requestTooLarge());
        co_return outcomes;
    }
    if (reply.status == 401)
        forgetUser();
    if (!reply.ok())
        throw reply.failure();
    QStringList conflicts;
    for (const QJsonValue& row : jsonArray(reply.body)) {
        const QString id = row[QStringLiteral("id")].toString();
        auto item = byID.find(id);
        if (item == byID.end())
            continue;
        const SyncChange& change = item->second->change;
        if (row[QStringLiteral("ok")].toBool() && row[QStringLiteral("rev")].isString()) {
            outcomes.emplace(id, SyncBatchOutcome::done(SyncPushResult{
                                     change.collection, change.id, SyncPushResult::Status::ok, change.baseVersion + 1,
                                     CouchRecordMapping::systemFields(id, row[QStringLiteral("rev")].toString()), {}}));
        } else if (row[QStringLiteral("error")].toString() == QStringLiteral("conflict")) {
            conflicts.append(id);
        } else {
            outcomes.emplace(id, SyncBatchOutcome::failed(SyncFailure::unexpected(0)));
        }
    }
    if (conflicts.isEmpty())
        co_return outcomes;
    // Read back what the server holds instead.
    const QUrlQuery withDocs{{QStringLiteral("include_docs"), QStringLiteral("true")}};
    const QByteArray keys = compact(QJsonObject{{QStringLiteral("keys"), QJsonArray::fromStringList(conflicts)}});
    CouchReply current;
    current = co_await m_connection->request(kPost, databasePath(kAllDocs), withDocs, keys);
    if (!self)
        throw SyncFailure::unreachable();
    if (!current.ok())
        throw current.failure();
    for (const QJsonValue& row : current.object().value(QStringLiteral("rows")).toArray()) {
        const QString id = row[QStringLiteral("key")].toString();
        auto item = byID.find(id);
        if (item == byID.end() || !conflicts.contains(id))
            continue;
        const SyncChange& change = item->second->change;
        if (row[QStringLiteral("error")].toString() == QStringLiteral("not_found") ||
            row[QStringLiteral("value")][QStringLiteral("deleted")].toBool()) {
            outcomes.emplace(id, SyncBatchOutcome::unknownItem());
            continue;
        }
        std::optional<SyncRecord> server = CouchRecordMapping::record(row[QStringLiteral("doc")].toObject(), zone, *m_cipher);
        outcomes.emplace(id, SyncBatchOutcome::done(SyncPushResult{change.collection, change.id,
                                                                   SyncPushResult::Status::conflict, {}, {}, server}));
    }
    co_return outcomes;
}

QCoro::Task<void> CouchSyncCloud::watchChanges(quint64 generation, QString since)
{
    QPointer<CouchSyncCloud> self(this);
    m_watching = true;
    while (self && generation == m_generation && m_relay->onChange) {
        // The server may ignore the feed's own timeout; the request's renews the poll.
        const QUrlQuery query{{QStringLiteral("feed"), QStringLiteral("longpoll")},
                              {QStringLiteral("since"), since},
                              {QStringLiteral("timeout"), QStringLiteral("55000")}};
        CouchReply reply;
        reply = co_await m_connection->request(kGet, databasePath(kChanges), query, std::nullopt, 60s);
        if (!self || generation != m_generation)
            co_return;
        if (reply.status == 0) {
            // A poll that stayed quiet until its timeout is renewed. Any other failure (refused,
            // cut, a network not up yet after a wake) ends the watch rather than asking again at
            // once, over and over: the next fetch that reaches the server starts it anew.
            if (reply.timedOut)
                continue;
            break;
        }
        if (!reply.ok()) {
            // The database went away (deleted on another computer): a pass finds out and tells
            // the user. Any other refusal only ends the watch, so that a server without this
            // feed does not start pass after pass.
            if (reply.status == 404)
                m_relay->schedule();
            break;
        }
        const QJsonObject object = reply.object();
        if (object.contains(QStringLiteral("last_seq")))
            since = sinceText(object.value(QStringLiteral("last_seq")));
        if (!object.value(QStringLiteral("results")).toArray().isEmpty())
            m_relay->schedule();
    }
    if (self && generation == m_generation)
        m_watching = false;
}

void CouchSyncCloud::stop()
{
    ++m_generation;
    m_watching = false;
    m_connection->abortAll();
    m_zone.reset();
}

} // namespace vl::sync
