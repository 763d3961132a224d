#pragma once

// The texts of sensitive snippets, one per snippet id, kept outside the library file.
// SystemSnippetSecretStore keeps them in the desktop's secret store (the keyring);
// InMemorySnippetSecretStore keeps them in memory and fails on request, for running the
// snippet store without a keyring.
#include "foundation/platform_error.h"
#include "platform/secrets/secret_store.h"

#include <QString>
#include <QUuid>

#include <exception>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace vl::snippets {

// The keyring refused a request (`keychain`, with its error), or answered a listing with
// something that is not a list of accounts (`unreadableListing`).
class SnippetSecretError final : public foundation::DomainError {
public:
    enum class Kind { keychain, unreadableListing };
    SnippetSecretError(Kind kind, QString domain, int status);
    Kind kind() const { return m_kind; }
    const QString& domain() const { return m_domain; }
    int status() const { return m_status; }
    const char* what() const noexcept override { return m_what.c_str(); }
    foundation::PlatformError platformError() const override
    {
        return {QStringLiteral("SnippetSecretError.") + m_domain, m_status, std::nullopt};
    }
    friend bool operator==(const SnippetSecretError& a, const SnippetSecretError& b)
    {
        return a.m_kind == b.m_kind && a.m_domain == b.m_domain && a.m_status == b.m_status;
    }

private:
    Kind m_kind;
    QString m_domain;
    int m_status;
    std::string m_what;
};

class SnippetSecretStoring {
public:
    virtual ~SnippetSecretStoring();
    // None when no text is stored.
    virtual std::optional<QString> text(const QUuid& id) = 0;
    virtual void setText(const QString& text, const QUuid& id) = 0;
    // Removing a text that is not there succeeds.
    virtual void removeText(const QUuid& id) = 0;
    virtual std::set<QUuid> storedSnippetIDs() = 0;
};

// One keyring item per sensitive snippet: the store's service, the snippet id's upper-case text
// as account, the text as UTF-8, labelled "Vellumet snippet".
class SystemSnippetSecretStore final : public SnippetSecretStoring {
public:
    static QString label() { return QStringLiteral("Vellumet snippet"); }
    // The secret store is held, not owned.
    SystemSnippetSecretStore(platform::SecretStore& secrets, QString service);

    const QString& service() const { return m_service; }

    // A stored value that is not valid UTF-8 reads as none.
    std::optional<QString> text(const QUuid& id) override;
    void setText(const QString& text, const QUuid& id) override;
    void removeText(const QUuid& id) override;
    // Accounts that are not UUIDs (items of the service written by something else) are left out.
    std::set<QUuid> storedSnippetIDs() override;

private:
    platform::SecretStore& m_secrets;
    QString m_service;
};

class InMemorySnippetSecretStore final : public SnippetSecretStoring {
public:
    // The error every failure throws: the keyring did not allow the request.
    static constexpr int refusedStatus = -25308;

    std::map<QUuid, QString> texts;
    bool failsNextWrite = false;
    bool failsNextRemoval = false;
    bool failsNextListing = false;
    std::set<QUuid> refusedIDs;
    std::set<QUuid> unreadableIDs;
    // Removals that found a text; reads asked for (failed ones too).
    int removals = 0;
    int reads = 0;

    std::optional<QString> text(const QUuid& id) override;
    void setText(const QString& text, const QUuid& id) override;
    void removeText(const QUuid& id) override;
    std::set<QUuid> storedSnippetIDs() override;
};

} // namespace vl::snippets
