#pragma once

// The freedesktop Secret Service through libsecret. Items carry two attributes, "service" and
// "account", under this program's own schema, and live in the default collection (the login
// keyring). Calls block on the session bus; a missing, locked or refusing service fails with
// the GLib error it reported.
#include "platform/secrets/secret_store.h"

namespace vl::platform {

class LibsecretSecretStore final : public SecretStore {
public:
    // The schema name every item of the program carries.
    static const char* schemaName();

    std::optional<QByteArray> read(const QString& service, const QString& account) override;
    void write(const QString& service, const QString& account, const QByteArray& secret,
               const QString& label) override;
    void remove(const QString& service, const QString& account) override;
    std::vector<QString> accounts(const QString& service) override;
};

} // namespace vl::platform
