#include "share/server/share_server_owner.h"

#include "share/server/share_server_files.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sodium.h>

#include <algorithm>

namespace vl::share::server {

ShareServerOwner::ShareServerOwner(QString file)
    : m_file(std::move(file))
{
}

bool ShareServerOwner::initialise()
{
    return sodium_init() >= 0;
}

QByteArray ShareServerOwner::randomHex(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    randombytes_buf(raw.data(), size_t(raw.size()));
    return raw.toHex();
}

QByteArray ShareServerOwner::hashToken(const QByteArray& token)
{
    QByteArray hash(crypto_generichash_BYTES, Qt::Uninitialized);
    crypto_generichash(reinterpret_cast<unsigned char*>(hash.data()), size_t(hash.size()),
                       reinterpret_cast<const unsigned char*>(token.constData()), size_t(token.size()), nullptr, 0);
    return hash.toHex();
}

QString ShareServerOwner::signInCode(const QByteArray& oneTimeCode)
{
    if (oneTimeCode.isEmpty())
        return {};
    QByteArray input = QByteArrayLiteral("vellumet-share-sign-in:");
    input.append(oneTimeCode);
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(input.constData()), size_t(input.size()));
    const quint32 number = (quint32(digest[0]) << 24) | (quint32(digest[1]) << 16) | (quint32(digest[2]) << 8) | digest[3];
    const QString digits = QStringLiteral("%1").arg(number % 1000000, 6, 10, QChar(u'0'));
    return digits.left(3) + u' ' + digits.mid(3);
}

bool ShareServerOwner::load()
{
    QFile file(m_file);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    m_passwordHash = object.value(QStringLiteral("password")).toString().toLatin1();
    m_computers.clear();
    for (const QJsonValue& value : object.value(QStringLiteral("computers")).toArray()) {
        const QJsonObject computer = value.toObject();
        m_computers.push_back({computer.value(QStringLiteral("token")).toString().toLatin1(),
                               QDateTime::fromString(computer.value(QStringLiteral("added")).toString(), Qt::ISODate),
                               computer.value(QStringLiteral("from")).toString()});
    }
    m_devices.clear();
    for (const QJsonValue& value : object.value(QStringLiteral("devices")).toArray())
        m_devices.push_back(value.toString().toLatin1());
    return true;
}

bool ShareServerOwner::save() const
{
    QJsonArray computers;
    for (const Computer& computer : m_computers) {
        computers.append(QJsonObject{{QStringLiteral("token"), QString::fromLatin1(computer.tokenHash)},
                                     {QStringLiteral("added"), computer.added.toString(Qt::ISODate)},
                                     {QStringLiteral("from"), computer.from}});
    }
    QJsonObject object{{QStringLiteral("password"), QString::fromLatin1(m_passwordHash)},
                       {QStringLiteral("computers"), computers}};
    if (!m_devices.empty()) {
        QJsonArray devices;
        for (const QByteArray& device : m_devices)
            devices.append(QString::fromLatin1(device));
        object.insert(QStringLiteral("devices"), devices);
    }
    return shareServerWriteRecord(m_file, QJsonDocument(object).toJson(), 0600);
}

bool ShareServerOwner::setPassword(const QByteArray& password)
{
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(hash, password.constData(), size_t(password.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13)
        != 0)
        return false;
    const QByteArray before = m_passwordHash;
    m_passwordHash = QByteArray(hash);
    if (save())
        return true;
    m_passwordHash = before;
    return false;
}

bool ShareServerOwner::checkPassword(const QByteArray& hash, const QByteArray& password)
{
    if (hash.isEmpty())
        return false;
    return crypto_pwhash_str_verify(hash.constData(), password.constData(), size_t(password.size())) == 0;
}

bool ShareServerOwner::bind(const QByteArray& tokenHash, const QString& from)
{
    if (isBound(tokenHash))
        return true;
    m_computers.push_back({tokenHash, QDateTime::currentDateTimeUtc(), from});
    if (save())
        return true;
    m_computers.pop_back();
    return false;
}

bool ShareServerOwner::unbind(const QByteArray& id)
{
    const auto it = std::find_if(m_computers.begin(), m_computers.end(),
                                 [&id](const Computer& computer) { return computer.id() == id; });
    if (id.isEmpty() || it == m_computers.end())
        return false;
    const Computer removed = *it;
    const auto at = m_computers.erase(it);
    if (save())
        return true;
    m_computers.insert(at, removed);
    return false;
}

bool ShareServerOwner::addDevice(const QByteArray& deviceHash)
{
    if (isDevice(deviceHash))
        return true;
    const std::vector<QByteArray> before = m_devices;
    m_devices.push_back(deviceHash);
    if (m_devices.size() > size_t(kMostDevices))
        m_devices.erase(m_devices.begin());
    if (save())
        return true;
    m_devices = before;
    return false;
}

bool ShareServerOwner::isDevice(const QByteArray& deviceHash) const
{
    for (const QByteArray& device : m_devices) {
        if (device.size() == deviceHash.size()
            && sodium_memcmp(device.constData(), deviceHash.constData(), size_t(deviceHash.size())) == 0)
            return true;
    }
    return false;
}

bool ShareServerOwner::isBound(const QByteArray& tokenHash) const
{
    for (const Computer& computer : m_computers) {
        if (computer.tokenHash.size() == tokenHash.size()
            && sodium_memcmp(computer.tokenHash.constData(), tokenHash.constData(), size_t(tokenHash.size())) == 0)
            return true;
    }
    return false;
}

} // namespace vl::share::server
