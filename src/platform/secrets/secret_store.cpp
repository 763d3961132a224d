#include "platform/secrets/secret_store.h"

namespace vl::platform {

SecretStoreError::SecretStoreError(QString domain, int code, QString message)
    : m_domain(std::move(domain))
    , m_code(code)
    , m_message(std::move(message))
    , m_what(QStringLiteral("secret store error %1 %2: %3").arg(m_domain).arg(m_code).arg(m_message).toStdString())
{
}

SecretStore::~SecretStore() = default;

void SimulatedSecretStore::checkAvailable() const
{
    if (unavailable)
        throw SecretStoreError(QStringLiteral("simulated"), 1, QStringLiteral("no secret service"));
}

std::optional<QByteArray> SimulatedSecretStore::read(const QString& service, const QString& account)
{
    checkAvailable();
    const auto found = items.find({service, account});
    if (found == items.end())
        return std::nullopt;
    return found->second.secret;
}

void SimulatedSecretStore::write(const QString& service, const QString& account, const QByteArray& secret,
                                 const QString& label)
{
    checkAvailable();
    const auto found = items.find({service, account});
    if (found != items.end())
        found->second.secret = secret;
    else
        items.emplace(std::pair{service, account}, Item{secret, label});
}

void SimulatedSecretStore::remove(const QString& service, const QString& account)
{
    checkAvailable();
    items.erase({service, account});
}

std::vector<QString> SimulatedSecretStore::accounts(const QString& service)
{
    checkAvailable();
    std::vector<QString> result;
    for (const auto& [key, item] : items)
        if (key.first == service)
            result.push_back(key.second);
    return result;
}

} // namespace vl::platform
