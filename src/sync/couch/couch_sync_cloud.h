#pragma once

// The cloud behind sync on Linux: a CouchDB-compatible server of the user's own, reached through
// its replication API. The zone is one database with a marker document (a random zone id, the
// Argon2id salt and the key's fingerprint); every item is one document whose content is sealed
// on this computer. The address and user name are kept in the user defaults, the password and the
// derived key in the desktop's keyring; the sync passphrase itself is never kept. Main thread.
#include "sync/couch/couch_connection.h"
#include "sync/couch/sync_content_cipher.h"
#include "sync/sync_change_relay.h"
#include "sync/sync_cloud.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <memory>
#include <optional>

namespace vl::platform {
class SecretStore;
class UserDefaults;
} // namespace vl::platform

namespace vl::support {
class Scheduler;
}

namespace vl::sync {

class CouchSyncCloud final : public QObject, public SyncCloud {
    Q_OBJECT

public:
    struct Options {
        platform::UserDefaults* defaults = nullptr;
        // None: the desktop has no keyring, and sync is unavailable.
        platform::SecretStore* secrets = nullptr;
        SyncContentCipher::Limits limits = SyncContentCipher::Limits::moderate();
        QString database = QStringLiteral("vellumet-sync");
        qint64 replyCap = qint64(16) << 20;
        int pageSize = 500;
        // What one fetch of changes may cost before it ends as a server fault: requests, bytes
        // received, and time from its start (a reply that trickles in counts in full).
        int maximumRequestsPerPass = 200;
        qint64 maximumBytesPerPass = qint64(256) << 20;
        std::chrono::milliseconds passDeadline = std::chrono::minutes(10);
        // The pass deadline's timer; none: the program's own.
        support::Scheduler* scheduler = nullptr;
    };

    enum class SignInResult { signedIn, addressRefused, wrongCredentials, passphraseMismatch, unreachable, keyringFailed };

    static inline const QString kAddressKey = QStringLiteral("sync.server.address");
    static inline const QString kUserKey = QStringLiteral("sync.server.user");
    static inline const QString kSecretService = QStringLiteral("app.vellumet.sync");

    explicit CouchSyncCloud(Options options, QObject* parent = nullptr);
    ~CouchSyncCloud() override;

    // Checks the address, the credentials and, when the server already holds synced data, that
    // the passphrase opens it; keeps nothing unless everything holds.
    QCoro::Task<SignInResult> signIn(QString address, QString user, QString password, QString passphrase);
    void signOut();
    // The server signed in to, for the settings page.
    QString serverAddress() const;
    QString serverUser() const;
    // The last sign-in or zone read found a marker this key cannot open.
    bool passphraseMismatch() const { return m_mismatch; }

    bool isAvailable() const override;
    void setOnChange(std::function<void()> onChange) override;
    QCoro::Task<SyncAccount> account() override;
    QCoro::Task<bool> fetchZone() override;
    QCoro::Task<void> createZone() override;
    QCoro::Task<void> deleteZone() override;
    QCoro::Task<SyncFetched> fetchChanges(std::optional<QByteArray> state) override;
    QCoro::Task<SyncSent> sendChanges(std::vector<SyncOutgoing> outgoing, QString device) override;
    void stop() override;

private:
    struct Marker {
        QString zone;
        QString revision;
        QByteArray salt;
        QString keyID;
    };
    struct MarkerRead {
        std::optional<Marker> marker;
        bool databaseMissing = false;
    };

    bool loadCredentials();
    QString databasePath(const QString& rest = {}) const;
    // Throws SyncFailure; none when the database or the marker is missing.
    QCoro::Task<MarkerRead> readMarker();
    // Throws signedOut (and remembers the mismatch) when the marker is not for this key.
    void checkKey(const Marker& marker);
    QCoro::Task<std::map<QString, SyncBatchOutcome>> sendBatch(std::vector<SyncOutgoing> batch, QString device);
    QCoro::Task<void> watchChanges(quint64 generation, QString since);
    void forgetUser();

    Options m_options;
    std::unique_ptr<support::Scheduler> m_ownScheduler;
    CouchConnection* m_connection;
    SyncChangeRelay* m_relay;
    // Shared with the workers that open the records of a page.
    std::shared_ptr<const SyncContentCipher> m_cipher;
    QByteArray m_salt;
    bool m_credentialsLoaded = false;
    mutable std::optional<bool> m_keyringWorks;
    std::optional<QString> m_user;
    std::optional<QString> m_zone;
    bool m_mismatch = false;
    quint64 m_generation = 0;
    bool m_watching = false;
};

} // namespace vl::sync
