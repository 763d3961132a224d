#pragma once

// The owner of a share server: the password (an Argon2id hash, never the password) and the
// computers bound to the account (BLAKE2b hashes of their tokens, never the tokens). Kept in
// owner.json of the data folder.
#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <vector>

namespace vl::share::server {

class ShareServerOwner {
public:
    explicit ShareServerOwner(QString file);

    // Reads owner.json; a missing file is a server without an owner yet. False when it cannot be read.
    bool load();
    bool hasPassword() const { return !m_passwordHash.isEmpty(); }
    // Sets the owner's password; false when the hash cannot be made or kept.
    bool setPassword(const QByteArray& password);
    // The password's hash, for checkPassword() away from the owner (it takes a while).
    QByteArray passwordHash() const { return m_passwordHash; }
    // Whether `password` is the one `hash` was made from; about a second of a processor. Any thread.
    static bool checkPassword(const QByteArray& hash, const QByteArray& password);
    struct Computer {
        QByteArray tokenHash;
        QDateTime added;
        // The address the computer asked to be signed in from.
        QString from;
        // How the owner's pages name it: the start of its token's hash (never the token).
        QByteArray id() const { return tokenHash.left(12); }
    };

    // Binds a computer's token (by its hash) to the account.
    bool bind(const QByteArray& tokenHash, const QString& from = {});
    bool isBound(const QByteArray& tokenHash) const;
    // Signs a computer out: its token no longer reaches the account. False when there is no such
    // computer or the change cannot be kept.
    bool unbind(const QByteArray& id);
    const std::vector<Computer>& computers() const { return m_computers; }

    // Browsers that signed in with the password before (BLAKE2b hashes of their device cookies,
    // never the cookies): their sign-ins are not held up by strangers guessing from elsewhere, nor
    // counted with the guesses of their address. The newest kMostDevices are kept.
    static constexpr int kMostDevices = 32;
    bool addDevice(const QByteArray& deviceHash);
    bool isDevice(const QByteArray& deviceHash) const;

    // The hash a token is known by.
    static QByteArray hashToken(const QByteArray& token);
    // The six digits ("123 456") a sign-in page shows for its one-time code; Vellumet shows the same
    // digits, made the same way from the page's address, on the computer being signed in.
    static QString signInCode(const QByteArray& oneTimeCode);
    // `bytes` random bytes as lowercase hex.
    static QByteArray randomHex(int bytes);
    // libsodium ready for use; false when it cannot start.
    static bool initialise();

private:
    // Replaces owner.json whole; false (errno set) when it could not, the old file left as it was.
    bool save() const;

    QString m_file;
    QByteArray m_passwordHash;
    std::vector<Computer> m_computers;
    std::vector<QByteArray> m_devices;
};

} // namespace vl::share::server
