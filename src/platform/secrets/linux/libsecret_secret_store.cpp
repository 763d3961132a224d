#include "platform/secrets/linux/libsecret_secret_store.h"

#include "platform/engines/system_library.h"

#include <libsecret/secret.h>

namespace vl::platform {

namespace {

// libsecret is opened when a secret is first read or written, so that a start whose capabilities
// keep no secret maps none of it.
struct LibsecretFunctions {
    decltype(&secret_password_lookup_binary_sync) lookupBinary = nullptr;
    decltype(&secret_password_store_binary_sync) storeBinary = nullptr;
    decltype(&secret_password_clear_sync) clear = nullptr;
    decltype(&secret_password_search_sync) search = nullptr;
    decltype(&secret_value_new) valueNew = nullptr;
    decltype(&secret_value_get) valueGet = nullptr;
    decltype(&secret_value_unref) valueUnref = nullptr;
    decltype(&secret_retrievable_get_attributes) retrievableAttributes = nullptr;

    bool resolve(const SystemLibrary& library)
    {
        return library.resolve(lookupBinary, "secret_password_lookup_binary_sync") &&
               library.resolve(storeBinary, "secret_password_store_binary_sync") &&
               library.resolve(clear, "secret_password_clear_sync") &&
               library.resolve(search, "secret_password_search_sync") &&
               library.resolve(valueNew, "secret_value_new") && library.resolve(valueGet, "secret_value_get") &&
               library.resolve(valueUnref, "secret_value_unref") &&
               library.resolve(retrievableAttributes, "secret_retrievable_get_attributes");
    }
};

// The keyring's functions; without libsecret every call fails as an unreachable keyring does.
const LibsecretFunctions& libsecret()
{
    const auto* functions = SystemLibrary::functions<LibsecretFunctions>("libsecret-1.so.0");
    if (!functions)
        throw SecretStoreError(QStringLiteral("libsecret"), 0, QStringLiteral("libsecret-1.so.0 cannot be opened"));
    return *functions;
}

const SecretSchema* schema()
{
    static const SecretSchema value = {
        "io.vellumet.Secret",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SecretSchemaAttributeType(0)},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &value;
}

// Throws the error when there is one, and frees it either way.
void check(GError* error)
{
    if (!error)
        return;
    SecretStoreError failure(QString::fromUtf8(g_quark_to_string(error->domain)), error->code,
                             QString::fromUtf8(error->message));
    g_error_free(error);
    throw failure;
}

} // namespace

const char* LibsecretSecretStore::schemaName()
{
    return schema()->name;
}

std::optional<QByteArray> LibsecretSecretStore::read(const QString& service, const QString& account)
{
    const LibsecretFunctions& f = libsecret();
    GError* error = nullptr;
    const QByteArray serviceText = service.toUtf8();
    const QByteArray accountText = account.toUtf8();
    SecretValue* value = f.lookupBinary(schema(), nullptr, &error, "service",
                                                             serviceText.constData(), "account",
                                                             accountText.constData(), nullptr);
    check(error);
    if (!value)
        return std::nullopt;
    gsize length = 0;
    const gchar* bytes = f.valueGet(value, &length);
    QByteArray result(bytes ? bytes : "", qsizetype(length));
    f.valueUnref(value);
    return result;
}

void LibsecretSecretStore::write(const QString& service, const QString& account, const QByteArray& secret,
                                 const QString& label)
{
    const LibsecretFunctions& f = libsecret();
    GError* error = nullptr;
    const QByteArray serviceText = service.toUtf8();
    const QByteArray accountText = account.toUtf8();
    // The Secret Service replaces an item with the same attributes; the label is the same for
    // every item the program writes, so an existing item keeps it.
    SecretValue* value = f.valueNew(secret.constData(), gssize(secret.size()), "text/plain");
    f.storeBinary(schema(), SECRET_COLLECTION_DEFAULT, label.toUtf8().constData(), value,
                                      nullptr, &error, "service", serviceText.constData(), "account",
                                      accountText.constData(), nullptr);
    f.valueUnref(value);
    check(error);
}

void LibsecretSecretStore::remove(const QString& service, const QString& account)
{
    const LibsecretFunctions& f = libsecret();
    GError* error = nullptr;
    const QByteArray serviceText = service.toUtf8();
    const QByteArray accountText = account.toUtf8();
    // False without an error means there was nothing to remove.
    f.clear(schema(), nullptr, &error, "service", serviceText.constData(), "account",
                               accountText.constData(), nullptr);
    check(error);
}

std::vector<QString> LibsecretSecretStore::accounts(const QString& service)
{
    const LibsecretFunctions& f = libsecret();
    GError* error = nullptr;
    const QByteArray serviceText = service.toUtf8();
    GList* found = f.search(schema(), SECRET_SEARCH_ALL, nullptr, &error, "service",
                                               serviceText.constData(), nullptr);
    check(error);
    std::vector<QString> result;
    for (GList* entry = found; entry; entry = entry->next) {
        auto* item = static_cast<SecretRetrievable*>(entry->data);
        GHashTable* attributes = f.retrievableAttributes(item);
        const auto* accountValue
            = attributes ? static_cast<const gchar*>(g_hash_table_lookup(attributes, "account")) : nullptr;
        if (accountValue)
            result.push_back(QString::fromUtf8(accountValue));
        if (attributes)
            g_hash_table_unref(attributes);
        if (!accountValue) {
            // An item of the service without an account: the listing cannot be trusted whole.
            g_list_free_full(found, g_object_unref);
            throw SecretStoreError(QStringLiteral("listing"), 0, QStringLiteral("an item has no account"));
        }
    }
    g_list_free_full(found, g_object_unref);
    return result;
}

} // namespace vl::platform
