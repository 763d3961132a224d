#include "share/share_device_token.h"

#include "platform/secrets/secret_store.h"
#include "share/share_failure.h"

#include <QRandomGenerator>

#include <array>

namespace vl::share {

ShareDeviceToken::ShareDeviceToken(std::shared_ptr<platform::SecretStore> secrets)
    : m_secrets(std::move(secrets))
{
}

QByteArray ShareDeviceToken::tokenFor(const QString& origin)
{
    if (!m_secrets)
        throw ShareServiceError::noKeyring();
    try {
        if (const auto stored = m_secrets->read(secretService, origin); stored && stored->size() >= 43)
            return *stored;
        std::array<quint32, 8> words{};
        QRandomGenerator::system()->fillRange(words.data(), words.size());
        const QByteArray raw(reinterpret_cast<const char*>(words.data()), int(sizeof(words)));
        const QByteArray token = raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
        m_secrets->write(secretService, origin, token, QStringLiteral("Vellumet share link token for %1").arg(origin));
        return token;
    } catch (const platform::SecretStoreError&) {
        throw ShareServiceError::noKeyring();
    }
}

} // namespace vl::share
