#include "capabilities/snippets/store/snippet_secret_storing.h"

#include "support/coding.h"

#include <QStringDecoder>

namespace vl::snippets {

SnippetSecretError::SnippetSecretError(Kind kind, QString domain, int status)
    : m_kind(kind)
    , m_domain(std::move(domain))
    , m_status(status)
    , m_what(kind == Kind::keychain
                 ? QStringLiteral("keyring error %1 %2").arg(m_domain).arg(status).toStdString()
                 : std::string("unreadable keyring listing"))
{
}

SnippetSecretStoring::~SnippetSecretStoring() = default;

namespace {

[[noreturn]] void rethrow(const platform::SecretStoreError& error)
{
    // Only the domain and the number travel on: the backend's message is for no one's eyes.
    if (error.domain() == QLatin1String("listing"))
        throw SnippetSecretError(SnippetSecretError::Kind::unreadableListing, error.domain(), error.code());
    throw SnippetSecretError(SnippetSecretError::Kind::keychain, error.domain(), error.code());
}

} // namespace

SystemSnippetSecretStore::SystemSnippetSecretStore(platform::SecretStore& secrets, QString service)
    : m_secrets(secrets)
    , m_service(std::move(service))
{
}

std::optional<QString> SystemSnippetSecretStore::text(const QUuid& id)
{
    std::optional<QByteArray> bytes;
    try {
        bytes = m_secrets.read(m_service, support::uuidText(id));
    } catch (const platform::SecretStoreError& error) {
        rethrow(error);
    }
    if (!bytes)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(*bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

void SystemSnippetSecretStore::setText(const QString& text, const QUuid& id)
{
    try {
        m_secrets.write(m_service, support::uuidText(id), text.toUtf8(), label());
    } catch (const platform::SecretStoreError& error) {
        rethrow(error);
    }
}

void SystemSnippetSecretStore::removeText(const QUuid& id)
{
    try {
        m_secrets.remove(m_service, support::uuidText(id));
    } catch (const platform::SecretStoreError& error) {
        rethrow(error);
    }
}

std::set<QUuid> SystemSnippetSecretStore::storedSnippetIDs()
{
    std::vector<QString> accounts;
    try {
        accounts = m_secrets.accounts(m_service);
    } catch (const platform::SecretStoreError& error) {
        rethrow(error);
    }
    std::set<QUuid> ids;
    for (const QString& account : accounts) {
        const QUuid id = account.size() == 36 ? QUuid::fromString(account) : QUuid();
        if (!id.isNull())
            ids.insert(id);
    }
    return ids;
}

namespace {
[[noreturn]] void refuse()
{
    throw SnippetSecretError(SnippetSecretError::Kind::keychain, QStringLiteral("memory"),
                             InMemorySnippetSecretStore::refusedStatus);
}
} // namespace

std::optional<QString> InMemorySnippetSecretStore::text(const QUuid& id)
{
    ++reads;
    if (unreadableIDs.contains(id))
        refuse();
    const auto found = texts.find(id);
    if (found == texts.end())
        return std::nullopt;
    return found->second;
}

void InMemorySnippetSecretStore::setText(const QString& text, const QUuid& id)
{
    if (failsNextWrite) {
        failsNextWrite = false;
        refuse();
    }
    if (refusedIDs.contains(id))
        refuse();
    texts[id] = text;
}

void InMemorySnippetSecretStore::removeText(const QUuid& id)
{
    if (failsNextRemoval) {
        failsNextRemoval = false;
        refuse();
    }
    if (refusedIDs.contains(id))
        refuse();
    if (texts.erase(id) > 0)
        ++removals;
}

std::set<QUuid> InMemorySnippetSecretStore::storedSnippetIDs()
{
    if (failsNextListing) {
        failsNextListing = false;
        refuse();
    }
    std::set<QUuid> ids;
    for (const auto& [id, text] : texts)
        ids.insert(id);
    return ids;
}

} // namespace vl::snippets
