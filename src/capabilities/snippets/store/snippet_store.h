#pragma once

// The one owner of the snippet library: the ordered list in "snippets.json", the texts of
// sensitive snippets in the secret store, and the sync journal. Every change goes through here,
// and a change that touched the secret store is undone there when a later step of it fails.
//
// Main thread only. Observers follow `snippetsChanged`, `editorRequestChanged` and
// `libraryStateChanged`, emitted only on a real change.
#include "capabilities/snippets/model/snippet.h"
#include "capabilities/snippets/model/snippet_draft.h"
#include "capabilities/snippets/model/snippet_sync_journal.h"
#include "capabilities/snippets/store/snippet_secret_storing.h"
#include "foundation/json_file_store.h"
#include "foundation/lenient_list.h"

#include <QObject>

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vl::snippets {

// The library as the file holds it: written inside the envelope {"contents", "version": 1}, read
// from the envelope's contents or a bare array, element by element.
struct SnippetLibraryContents {
    using PartlyDecodedTag = void;
    std::vector<Snippet> elements;
    qint64 skippedElements = 0;

    friend bool operator==(const SnippetLibraryContents& a, const SnippetLibraryContents& b)
    {
        return a.elements == b.elements;
    }
    QJsonValue toJson() const;
    static SnippetLibraryContents decode(const support::Decoder& decoder);
};

using SnippetsFile = foundation::JSONFileStore<SnippetLibraryContents>;

struct SnippetLibraryState {
    enum class Kind { ready, recovered, readOnly, laterBuildsFile };
    Kind kind = Kind::ready;
    // recovered: the name of the kept copy or the file set aside.
    QString copyName;

    static SnippetLibraryState ready() { return {}; }
    static SnippetLibraryState recovered(QString name) { return {Kind::recovered, std::move(name)}; }
    static SnippetLibraryState readOnly() { return {Kind::readOnly, {}}; }
    static SnippetLibraryState laterBuildsFile() { return {Kind::laterBuildsFile, {}}; }
    bool isWritable() const { return kind == Kind::ready || kind == Kind::recovered; }
    friend bool operator==(const SnippetLibraryState&, const SnippetLibraryState&) = default;
};

class SnippetStoreError final : public std::exception {
public:
    enum class Kind { invalid, notFound, keychain, storage, readOnly, sharedID };
    explicit SnippetStoreError(Kind kind, std::optional<SnippetDraft::Problem> problem = std::nullopt);
    Kind kind() const { return m_kind; }
    std::optional<SnippetDraft::Problem> problem() const { return m_problem; }
    // The sentence the editor and the settings page show.
    QString message() const;
    const char* what() const noexcept override { return m_what.c_str(); }
    friend bool operator==(const SnippetStoreError& a, const SnippetStoreError& b)
    {
        return a.m_kind == b.m_kind && a.m_problem == b.m_problem;
    }

private:
    Kind m_kind;
    std::optional<SnippetDraft::Problem> m_problem;
    std::string m_what;
};

// The sentence for any error a store operation threw.
QString snippetErrorMessage(const std::exception& error);

// What a copy or a paste of a snippet hands Quick Search.
struct SnippetHandOver {
    QString text;
    bool concealed = false;
    // Records the use when called, as long as the store exists.
    std::function<void()> used;
};

// One entry of an imported collection, untrimmed.
struct ImportedSnippet {
    QUuid id;
    QString name;
    std::optional<QString> keyword;
    QString text;
    friend bool operator==(const ImportedSnippet&, const ImportedSnippet&) = default;
};

struct SnippetImportCounts {
    int imported = 0;
    int alreadyPresent = 0;
    int importedWithoutKeyword = 0;
    int skipped = 0;
    friend bool operator==(const SnippetImportCounts&, const SnippetImportCounts&) = default;
};

class SnippetStore final : public QObject {
    Q_OBJECT
public:
    // The six bullets a kept secret text stands for while a draft is validated.
    static QString keptTextPlaceholder() { return QStringLiteral("\u2022\u2022\u2022\u2022\u2022\u2022"); }

    struct Environment {
        // None: the library lives in memory only.
        std::unique_ptr<SnippetsFile> file;
        std::shared_ptr<SnippetSecretStoring> secrets;
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
        // Where the sync journal is kept (not owned); none keeps it in memory.
        platform::UserDefaults* journalDefaults = nullptr;
        // A new random id; tests replace it.
        std::function<QUuid()> makeID = [] { return QUuid::createUuid(); };
    };

    // "snippets/snippets.json" of the product folder (or "snippets.json" directly in it when the
    // launch move left the file in its old place), with its copies in the "snippets" folder.
    static std::unique_ptr<SnippetsFile> standardFile();
    // The keyring service of the production store: the bundle identifier followed by ".snippets".
    static QString standardService();

    // Loads at once.
    explicit SnippetStore(Environment environment, QObject* parent = nullptr);
    ~SnippetStore() override;

    const std::vector<Snippet>& snippets() const { return m_snippets; }
    const std::optional<SnippetEditorRequest>& editorRequest() const { return m_editorRequest; }
    void setEditorRequest(const std::optional<SnippetEditorRequest>& request);
    const SnippetLibraryState& libraryState() const { return m_libraryState; }
    const SnippetSyncJournal& syncJournal() const { return m_journal; }
    void setSyncJournal(const SnippetSyncJournal& journal);
    SnippetSecretStoring& secrets() const { return *m_environment.secrets; }
    bool hasFile() const { return m_environment.file != nullptr; }
    SnippetsFile* file() const { return m_environment.file.get(); }

    // Called after every successful save of a local change.
    std::function<void()> didChange;

    std::optional<Snippet> snippet(const QUuid& id) const;
    std::optional<SnippetDraft> draft(const QUuid& id) const;
    std::optional<SnippetDraft::Problem> problem(const SnippetDraft& draft, const std::optional<QUuid>& editing,
                                                 bool keepsSavedText) const;

    // Each throws SnippetStoreError.
    Snippet create(const SnippetDraft& draft);
    void update(const QUuid& id, const SnippetDraft& draft, bool keepsSavedText);
    void remove(const std::set<QUuid>& ids);
    void setSensitive(bool sensitive, const std::set<QUuid>& ids);
    void startOver();
    void save(const std::vector<Snippet>& snippets, const std::optional<SnippetSyncPending>& pending = std::nullopt);
    SnippetImportCounts importSnippets(const std::vector<ImportedSnippet>& imported, int alreadySkipped);
    void applySyncedChanges(const std::vector<Snippet>& merged, const std::map<QUuid, QString>& texts,
                            const SnippetSyncPending& pending);

    // The full text sync carries: the secret store's text of a sensitive snippet (none when it
    // holds none; its failure throws keychain), the snippet's own text otherwise.
    std::optional<QString> syncText(const Snippet& snippet);
    // Never fails: a failed save keeps the new time in memory only.
    void recordUse(const QUuid& id);
    // The text to copy or paste; none (after `warn`) when a sensitive text cannot be read.
    std::optional<SnippetHandOver> handOver(const Snippet& snippet, const std::function<void(const QString&)>& warn);

    void load();
    void reload();

Q_SIGNALS:
    void snippetsChanged();
    void editorRequestChanged();
    void libraryStateChanged();

private:
    void requireWritable() const;
    void setSnippets(std::vector<Snippet> snippets);
    void setLibraryState(SnippetLibraryState state);
    // Reads the texts of the ids; failures throw keychain.
    std::map<QUuid, std::optional<QString>> readTexts(const std::vector<QUuid>& ids);
    // Writes the remembered text back, or removes the entry when none was remembered; failures
    // are logged and the next id follows.
    void putBack(const std::vector<QUuid>& ids, const std::map<QUuid, std::optional<QString>>& remembered);
    void startAfresh(bool keepDigest);

    Environment m_environment;
    std::vector<Snippet> m_snippets;
    std::optional<SnippetEditorRequest> m_editorRequest;
    SnippetLibraryState m_libraryState;
    SnippetSyncJournal m_journal;
};

} // namespace vl::snippets
