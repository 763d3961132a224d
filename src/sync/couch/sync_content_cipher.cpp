#include "sync/couch/sync_content_cipher.h"

#include "platform/engines/system_library.h"

#include <QtGlobal>

#include <sodium.h>

namespace vl::sync {

namespace {

// libsodium is opened when sync first derives, seals or opens content, not at every start.
struct CipherSodiumFunctions {
    decltype(&sodium_init) init = nullptr;
    decltype(&sodium_memzero) memzero = nullptr;
    decltype(&randombytes_buf) randomBytes = nullptr;
    decltype(&crypto_pwhash) passwordHash = nullptr;
    decltype(&crypto_generichash) genericHash = nullptr;
    decltype(&crypto_aead_xchacha20poly1305_ietf_encrypt) encrypt = nullptr;
    decltype(&crypto_aead_xchacha20poly1305_ietf_decrypt) decrypt = nullptr;

    bool resolve(const platform::SystemLibrary& library)
    {
        return library.resolve(init, "sodium_init") && library.resolve(memzero, "sodium_memzero") &&
               library.resolve(randomBytes, "randombytes_buf") && library.resolve(passwordHash, "crypto_pwhash") &&
               library.resolve(genericHash, "crypto_generichash") &&
               library.resolve(encrypt, "crypto_aead_xchacha20poly1305_ietf_encrypt") &&
               library.resolve(decrypt, "crypto_aead_xchacha20poly1305_ietf_decrypt");
    }
};

// The cipher has no way to go on without the library (a salt, a key id or a box made without it
// would be no secret): like a missing linked library, a missing libsodium stops the program, and
// the log says why. The package depends on it.
const CipherSodiumFunctions& sodium()
{
    static const CipherSodiumFunctions& functions = []() -> const CipherSodiumFunctions& {
        const auto* loaded = platform::SystemLibrary::functions<CipherSodiumFunctions>("libsodium.so.23");
        if (!loaded)
            qFatal("vellumet: libsodium.so.23 cannot be opened; sync cannot encrypt");
        return *loaded;
    }();
    return functions;
}

bool ensureSodium()
{
    static const bool ready = sodium().init() >= 0;
    return ready;
}

} // namespace

SyncContentCipher::Limits SyncContentCipher::Limits::moderate()
{
    return {crypto_pwhash_OPSLIMIT_MODERATE, crypto_pwhash_MEMLIMIT_MODERATE};
}

SyncContentCipher::Limits SyncContentCipher::Limits::minimum()
{
    return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
}

QByteArray SyncContentCipher::makeSalt()
{
    ensureSodium();
    QByteArray salt(kSaltBytes, '\0');
    sodium().randomBytes(salt.data(), size_t(salt.size()));
    return salt;
}

std::optional<QByteArray> SyncContentCipher::deriveKey(const QString& passphrase, const QByteArray& salt, Limits limits)
{
    static_assert(kSaltBytes == crypto_pwhash_SALTBYTES);
    if (!ensureSodium() || salt.size() != kSaltBytes)
        return std::nullopt;
    QByteArray secret = passphrase.toUtf8();
    QByteArray key(kKeyBytes, '\0');
    const int result = sodium().passwordHash(
        reinterpret_cast<unsigned char*>(key.data()), size_t(key.size()), secret.constData(), quint64(secret.size()),
        reinterpret_cast<const unsigned char*>(salt.constData()), limits.operations, size_t(limits.memoryBytes),
        crypto_pwhash_ALG_ARGON2ID13);
    sodium().memzero(secret.data(), size_t(secret.size()));
    if (result != 0)
        return std::nullopt;
    return key;
}

QString SyncContentCipher::keyID(const QByteArray& key)
{
    ensureSodium();
    // A keyed hash of a fixed label under the key: one-way, and different from any content box.
    static const QByteArray label("vellumet sync key id");
    unsigned char out[16];
    sodium().genericHash(out, sizeof out, reinterpret_cast<const unsigned char*>(label.constData()),
                         size_t(label.size()), reinterpret_cast<const unsigned char*>(key.constData()),
                         size_t(key.size()));
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(out), sizeof out).toHex());
}

SyncContentCipher::SyncContentCipher(QByteArray key)
    : m_key(std::move(key))
{
    ensureSodium();
}

SyncContentCipher::~SyncContentCipher()
{
    if (!m_key.isEmpty())
        sodium().memzero(m_key.data(), size_t(m_key.size()));
}

QByteArray SyncContentCipher::seal(const QByteArray& plain, const QByteArray& associated) const
{
    constexpr int nonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
    QByteArray box(nonceBytes + plain.size() + crypto_aead_xchacha20poly1305_ietf_ABYTES, '\0');
    auto* out = reinterpret_cast<unsigned char*>(box.data());
    sodium().randomBytes(out, nonceBytes);
    unsigned long long written = 0;
    sodium().encrypt(
        out + nonceBytes, &written, reinterpret_cast<const unsigned char*>(plain.constData()), quint64(plain.size()),
        reinterpret_cast<const unsigned char*>(associated.constData()), quint64(associated.size()), nullptr, out,
        reinterpret_cast<const unsigned char*>(m_key.constData()));
    box.truncate(nonceBytes + qsizetype(written));
    return box;
}

std::optional<QByteArray> SyncContentCipher::open(const QByteArray& box, const QByteArray& associated) const
{
    constexpr int nonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
    if (m_key.size() != kKeyBytes || box.size() < nonceBytes + int(crypto_aead_xchacha20poly1305_ietf_ABYTES))
        return std::nullopt;
    QByteArray plain(box.size() - nonceBytes, '\0');
    unsigned long long written = 0;
    const auto* in = reinterpret_cast<const unsigned char*>(box.constData());
    if (sodium().decrypt(
            reinterpret_cast<unsigned char*>(plain.data()), &written, nullptr, in + nonceBytes,
            quint64(box.size() - nonceBytes), reinterpret_cast<const unsigned char*>(associated.constData()),
            quint64(associated.size()), in, reinterpret_cast<const unsigned char*>(m_key.constData())) != 0)
        return std::nullopt;
    plain.truncate(qsizetype(written));
    return plain;
}

QByteArray SyncContentCipher::associatedData(const QString& zone, const QString& documentID, qint64 version, bool deleted)
{
    // Length-prefixed parts, so that no two identities share a byte form.
    QByteArray data;
    for (const QByteArray& part : {zone.toUtf8(), documentID.toUtf8(), QByteArray::number(version),
                                   QByteArray(deleted ? "1" : "0")}) {
        data += QByteArray::number(part.size());
        data += ':';
        data += part;
    }
    return data;
}

} // namespace vl::sync
