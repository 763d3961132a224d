#pragma once

// The encryption of record content: XChaCha20-Poly1305 with a fresh random nonce per write and the
// record's identity as associated data, so that content cannot be moved to another record, zone or
// version unnoticed. The key comes from the user's sync passphrase through Argon2id with the salt
// kept in the zone's marker; the passphrase itself is never kept.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace vl::sync {

class SyncContentCipher {
public:
    // Argon2id limits: what a computer spends on the key. Production uses the moderate limits
    // (about 2 s and 256 MiB); tests use the minimum.
    struct Limits {
        quint64 operations = 0;
        quint64 memoryBytes = 0;
        static Limits moderate();
        static Limits minimum();
        friend bool operator==(const Limits&, const Limits&) = default;
    };

    static constexpr int kKeyBytes = 32;
    static constexpr int kSaltBytes = 16;

    // A random salt for a new zone.
    static QByteArray makeSalt();
    // None when the library cannot derive (out of memory, bad salt size).
    static std::optional<QByteArray> deriveKey(const QString& passphrase, const QByteArray& salt, Limits limits);
    // A fingerprint of the key that can be stored in the clear: it reveals nothing of the key but
    // tells whether two computers derived the same one.
    static QString keyID(const QByteArray& key);

    explicit SyncContentCipher(QByteArray key);
    ~SyncContentCipher();
    SyncContentCipher(const SyncContentCipher&) = delete;
    SyncContentCipher& operator=(const SyncContentCipher&) = delete;

    const QByteArray& key() const { return m_key; }

    // nonce || ciphertext || tag.
    QByteArray seal(const QByteArray& plain, const QByteArray& associated) const;
    // None when the box was not made with this key and associated data.
    std::optional<QByteArray> open(const QByteArray& box, const QByteArray& associated) const;

    // What the content of a record is bound to.
    static QByteArray associatedData(const QString& zone, const QString& documentID, qint64 version, bool deleted);

private:
    QByteArray m_key;
};

} // namespace vl::sync
