#pragma once

// This computer's credential towards one share server: 32 random bytes made on first use, kept in
// the desktop's keyring under the server's origin and sent only to that origin. The owner binds it
// to the account once, on the server's one-time page. It never reaches a log, a setting or
// shares.json.
#include <QByteArray>
#include <QString>

#include <memory>

namespace vl::platform {
class SecretStore;
}

namespace vl::share {

class ShareDeviceToken {
public:
    // The keyring item's service.
    static inline const QString secretService = QStringLiteral("vellumet-share-link");

    explicit ShareDeviceToken(std::shared_ptr<platform::SecretStore> secrets);

    // The token for the origin ("https://host:443"), made and stored when there is none yet.
    // Throws ShareServiceError::noKeyring() when the keyring cannot be read or written.
    QByteArray tokenFor(const QString& origin);

private:
    std::shared_ptr<platform::SecretStore> m_secrets;
};

} // namespace vl::share
