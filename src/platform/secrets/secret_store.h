#pragma once

// The desktop's secret store: small secrets kept outside the program's own files, one per
// (service, account) pair, each with a human-readable label. On Linux this is the freedesktop
// Secret Service (GNOME Keyring, KWallet) reached through libsecret; tests use the simulated
// store or a throwaway keyring daemon.
//
// Every operation is synchronous and may fail: the service may be missing, locked or refuse the
// request. A failure never falls back to keeping the secret anywhere else.
#include <QByteArray>
#include <QString>

#include <exception>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vl::platform {

// A request the secret store refused or could not carry out.
class SecretStoreError final : public std::exception {
public:
    // `code` is the backend's own error number; `domain` names where it comes from.
    SecretStoreError(QString domain, int code, QString message);
    const QString& domain() const { return m_domain; }
    int code() const { return m_code; }
    // The backend's description, for logs only: it never holds the secret itself.
    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    QString m_domain;
    int m_code;
    QString m_message;
    std::string m_what;
};

class SecretStore {
public:
    virtual ~SecretStore();

    // The secret stored for the pair, or none when there is no such item.
    virtual std::optional<QByteArray> read(const QString& service, const QString& account) = 0;
    // Stores the secret for the pair, replacing the earlier one; a new item gets the label.
    virtual void write(const QString& service, const QString& account, const QByteArray& secret,
                       const QString& label) = 0;
    // Removes the pair's item; removing an item that is not there succeeds.
    virtual void remove(const QString& service, const QString& account) = 0;
    // The accounts of every item of the service, in no particular order.
    virtual std::vector<QString> accounts(const QString& service) = 0;
};

// A secret store in memory, for tests and for desktops without a secret service. It can be
// told to refuse every request, as a locked or missing service does.
class SimulatedSecretStore final : public SecretStore {
public:
    struct Item {
        QByteArray secret;
        QString label;
        friend bool operator==(const Item&, const Item&) = default;
    };

    std::optional<QByteArray> read(const QString& service, const QString& account) override;
    void write(const QString& service, const QString& account, const QByteArray& secret,
               const QString& label) override;
    void remove(const QString& service, const QString& account) override;
    std::vector<QString> accounts(const QString& service) override;

    // While set, every request fails as an unreachable service does.
    bool unavailable = false;
    std::map<std::pair<QString, QString>, Item> items;

private:
    void checkAvailable() const;
};

} // namespace vl::platform
