#include "capabilities/snippets/store/snippet_store.h"

#include "foundation/failure_log.h"
#include "foundation/product_paths.h"
#include "platform/bundle_info.h"
#include "platform/user_defaults.h"
#include "support/coding.h"

#include <QDir>
#include <QJsonObject>
#include <QPointer>

#include <algorithm>

namespace vl::snippets {

namespace {

const foundation::FailureLog& failureLog()
{
    static const foundation::FailureLog log(QStringLiteral("snippets"));
    return log;
}

const QString rollbackStage = QStringLiteral("snippets-keychain-rollback");
// A sensitive text the keyring did not take: the user reads the keychain error in the sheet, the
// log names the keyring's own error (its domain and code, never the text).
const QString writeStage = QStringLiteral("snippets-keychain-write");

std::vector<QUuid> uniqueIDs(const std::vector<Snippet>& snippets, const std::set<QUuid>& chosen)
{
    std::vector<QUuid> ids;
    for (const Snippet& snippet : snippets)
        if (chosen.contains(snippet.id) && std::find(ids.begin(), ids.end(), snippet.id) == ids.end())
            ids.push_back(snippet.id);
    return ids;
}

} // namespace

QJsonValue SnippetLibraryContents::toJson() const
{
    return QJsonObject{{QStringLiteral("contents"), support::encode(elements)}, {QStringLiteral("version"), 1}};
}

SnippetLibraryContents SnippetLibraryContents::decode(const support::Decoder& decoder)
{
    foundation::LenientList<Snippet> list = foundation::LenientList<Snippet>::decode(decoder);
    return {std::move(list.elements), list.skippedElements};
}

SnippetStoreError::SnippetStoreError(Kind kind, std::optional<SnippetDraft::Problem> problem)
    : m_kind(kind)
    , m_problem(problem)
    , m_what(message().toStdString())
{
}

QString SnippetStoreError::message() const
{
    switch (m_kind) {
    case Kind::invalid:
        return m_problem ? snippets::message(*m_problem) : QString();
    case Kind::notFound:
        return QStringLiteral("This snippet no longer exists.");
    case Kind::keychain:
        return QStringLiteral("The keyring didn\u2019t allow it. Nothing was changed.");
    case Kind::storage:
        return QStringLiteral("Vellumet couldn\u2019t save your snippets.");
    case Kind::readOnly:
        return QStringLiteral("Vellumet can\u2019t read your saved snippets, so it won\u2019t save changes until it "
                              "can. See Settings \u203A Snippets.");
    case Kind::sharedID:
        return QStringLiteral("Two saved snippets have the same ID in snippets.json, so Vellumet can\u2019t tell "
                              "them apart. Nothing was changed.");
    }
    return {};
}

QString snippetErrorMessage(const std::exception& error)
{
    if (const auto* storeError = dynamic_cast<const SnippetStoreError*>(&error))
        return storeError->message();
    return QStringLiteral("Vellumet couldn\u2019t save your snippets.");
}

std::unique_ptr<SnippetsFile> SnippetStore::standardFile()
{
    const foundation::ProductPaths paths = foundation::ProductPaths::current();
    return std::make_unique<SnippetsFile>(foundation::JSONFileStoreConfiguration{
        .path = foundation::currentPath(foundation::VellumetFolderItem::snippets, paths),
        .name = QStringLiteral("snippets"),
        .copiesFolder = QDir(paths.vellumetFolder).filePath(QStringLiteral("snippets")),
        .recovery = foundation::JSONFileRecovery::keepACopy});
}

QString SnippetStore::standardService()
{
    QString identifier = platform::BundleInfo::main().bundleIdentifier().value_or(QString());
    if (identifier.isEmpty())
        identifier = QStringLiteral("io.vellumet.Vellumet");
    return identifier + QStringLiteral(".snippets");
}

SnippetStore::SnippetStore(Environment environment, QObject* parent)
    : QObject(parent)
    , m_environment(std::move(environment))
{
    if (!m_environment.secrets)
        m_environment.secrets = std::make_shared<InMemorySnippetSecretStore>();
    m_journal = SnippetSyncJournal::load(m_environment.journalDefaults);
    load();
}

SnippetStore::~SnippetStore() = default;

void SnippetStore::setEditorRequest(const std::optional<SnippetEditorRequest>& request)
{
    if (m_editorRequest == request)
        return;
    m_editorRequest = request;
    Q_EMIT editorRequestChanged();
}

void SnippetStore::setSyncJournal(const SnippetSyncJournal& journal)
{
    if (m_journal == journal)
        return;
    m_journal = journal;
    if (m_environment.journalDefaults)
        m_environment.journalDefaults->set(SnippetSyncJournal::defaultsKey(), platform::DefaultsValue(journal.toJsonBytes()));
}

void SnippetStore::setSnippets(std::vector<Snippet> snippets)
{
    if (m_snippets == snippets)
        return;
    m_snippets = std::move(snippets);
    Q_EMIT snippetsChanged();
}

void SnippetStore::setLibraryState(SnippetLibraryState state)
{
    if (m_libraryState == state)
        return;
    m_libraryState = std::move(state);
    Q_EMIT libraryStateChanged();
}

std::optional<Snippet> SnippetStore::snippet(const QUuid& id) const
{
    const auto found = std::find_if(m_snippets.begin(), m_snippets.end(), [&](const Snippet& s) { return s.id == id; });
    if (found == m_snippets.end())
        return std::nullopt;
    return *found;
}

std::optional<SnippetDraft> SnippetStore::draft(const QUuid& id) const
{
    const std::optional<Snippet> found = snippet(id);
    if (!found)
        return std::nullopt;
    return SnippetDraft{found->name, found->keyword.value_or(QString()), found->isSensitive ? QString() : found->text,
                        found->isSensitive};
}

std::optional<SnippetDraft::Problem> SnippetStore::problem(const SnippetDraft& draft,
                                                           const std::optional<QUuid>& editing,
                                                           bool keepsSavedText) const
{
    SnippetDraft checked = draft;
    if (keepsSavedText)
        checked.text = keptTextPlaceholder();
    QStringList keywords;
    for (const Snippet& other : m_snippets)
        if ((!editing || other.id != *editing) && other.keyword)
            keywords.append(*other.keyword);
    return checked.problem(keywords);
}

void SnippetStore::requireWritable() const
{
    if (!m_libraryState.isWritable())
        throw SnippetStoreError(SnippetStoreError::Kind::readOnly);
}

std::map<QUuid, std::optional<QString>> SnippetStore::readTexts(const std::vector<QUuid>& ids)
{
    std::map<QUuid, std::optional<QString>> texts;
    for (const QUuid& id : ids) {
        try {
            texts[id] = secrets().text(id);
        } catch (const std::exception&) {
            throw SnippetStoreError(SnippetStoreError::Kind::keychain);
        }
    }
    return texts;
}

std::optional<QString> SnippetStore::syncText(const Snippet& snippet)
{
    if (!snippet.isSensitive)
        return snippet.text;
    return readTexts({snippet.id}).at(snippet.id);
}

void SnippetStore::putBack(const std::vector<QUuid>& ids, const std::map<QUuid, std::optional<QString>>& remembered)
{
    for (const QUuid& id : ids) {
        try {
            const auto found = remembered.find(id);
            if (found != remembered.end() && found->second)
                secrets().setText(*found->second, id);
            else
                secrets().removeText(id);
        } catch (const std::exception& error) {
            failureLog().record(rollbackStage, error);
        }
    }
}

void SnippetStore::save(const std::vector<Snippet>& snippets, const std::optional<SnippetSyncPending>& pending)
{
    requireWritable();
    if (m_environment.file) {
        if (!m_environment.file->isWritable())
            throw SnippetStoreError(SnippetStoreError::Kind::storage);
        try {
            m_environment.file->save(SnippetLibraryContents{snippets, 0});
        } catch (const std::exception&) {
            throw SnippetStoreError(SnippetStoreError::Kind::storage);
        }
    }
    SnippetSyncJournal journal = m_journal;
    if (pending)
        journal.pending = *pending;
    else
        journal.noteChanges(m_snippets, snippets);
    if (m_environment.file)
        journal.digest = SnippetSyncJournal::digestOf(snippets);
    setSyncJournal(journal);
    setSnippets(snippets);
    if (!pending && didChange)
        didChange();
}

Snippet SnippetStore::create(const SnippetDraft& draft)
{
    requireWritable();
    if (const auto found = problem(draft, std::nullopt, false))
        throw SnippetStoreError(SnippetStoreError::Kind::invalid, found);
    Snippet snippet;
    snippet.id = m_environment.makeID();
    snippet.name = trimmedText(draft.name);
    snippet.text = draft.isSensitive ? QString() : draft.text;
    snippet.keyword = draft.normalizedKeyword();
    snippet.isSensitive = draft.isSensitive;
    snippet.createdAt = m_environment.now();
    snippet.updatedAt = snippet.createdAt;
    if (snippet.isSensitive) {
        try {
            secrets().setText(draft.text, snippet.id);
        } catch (const std::exception& error) {
            failureLog().record(writeStage, error);
            throw SnippetStoreError(SnippetStoreError::Kind::keychain);
        }
    }
    std::vector<Snippet> next = m_snippets;
    next.push_back(snippet);
    try {
        save(next);
    } catch (...) {
        // A sensitive text the user was told was not saved must not stay behind for expansion.
        if (snippet.isSensitive)
            putBack({snippet.id}, {});
        throw;
    }
    return snippet;
}

void SnippetStore::update(const QUuid& id, const SnippetDraft& draft, bool keepsSavedText)
{
    requireWritable();
    const auto position = std::find_if(m_snippets.begin(), m_snippets.end(), [&](const Snippet& s) { return s.id == id; });
    if (position == m_snippets.end())
        throw SnippetStoreError(SnippetStoreError::Kind::notFound);
    const Snippet current = *position;
    if (const auto found = problem(draft, id, keepsSavedText))
        throw SnippetStoreError(SnippetStoreError::Kind::invalid, found);

    QString plainText = keepsSavedText ? current.text : draft.text;
    // What a failed save must undo: the ids changed, with the text remembered for each.
    std::vector<QUuid> changed;
    std::map<QUuid, std::optional<QString>> remembered;
    const auto keychain = [](auto&& step) {
        try {
            step();
        } catch (const std::exception& error) {
            failureLog().record(writeStage, error);
            throw SnippetStoreError(SnippetStoreError::Kind::keychain);
        }
    };
    if (!current.isSensitive && draft.isSensitive) {
        remembered = readTexts({id});
        keychain([&] { secrets().setText(keepsSavedText ? current.text : draft.text, id); });
        changed = {id};
    } else if (current.isSensitive && draft.isSensitive && !keepsSavedText) {
        remembered = readTexts({id});
        if (remembered[id] != draft.text) {
            keychain([&] { secrets().setText(draft.text, id); });
            // Nothing was stored before: nothing to put back, the new entry stays.
            if (remembered[id])
                changed = {id};
        }
    } else if (current.isSensitive && !draft.isSensitive) {
        remembered = readTexts({id});
        if (!remembered[id])
            throw SnippetStoreError(SnippetStoreError::Kind::keychain);
        if (keepsSavedText)
            plainText = *remembered[id];
        keychain([&] { secrets().removeText(id); });
        changed = {id};
    }

    Snippet edited = current;
    edited.name = trimmedText(draft.name);
    edited.keyword = draft.normalizedKeyword();
    edited.isSensitive = draft.isSensitive;
    edited.text = draft.isSensitive ? QString() : plainText;
    edited.updatedAt = m_environment.now();
    if (edited.keyword)
        edited.lostKeyword.reset();
    std::vector<Snippet> next = m_snippets;
    next[std::size_t(position - m_snippets.begin())] = edited;
    try {
        save(next);
    } catch (...) {
        putBack(changed, remembered);
        throw;
    }
}

void SnippetStore::remove(const std::set<QUuid>& chosen)
{
    requireWritable();
    const std::vector<QUuid> ids = uniqueIDs(m_snippets, chosen);
    if (ids.empty())
        throw SnippetStoreError(SnippetStoreError::Kind::notFound);
    std::map<QUuid, std::optional<QString>> remembered;
    std::vector<QUuid> order;
    std::vector<QUuid> unreadable;
    for (const QUuid& id : ids) {
        try {
            remembered[id] = secrets().text(id);
            order.push_back(id);
        } catch (const std::exception&) {
            unreadable.push_back(id);
        }
    }
    // The entries that cannot be put back go last.
    order.insert(order.end(), unreadable.begin(), unreadable.end());
    std::vector<QUuid> removed;
    for (const QUuid& id : order) {
        try {
            secrets().removeText(id);
        } catch (const std::exception&) {
            putBack(removed, remembered);
            throw SnippetStoreError(SnippetStoreError::Kind::keychain);
        }
        removed.push_back(id);
    }
    std::vector<Snippet> next;
    for (const Snippet& snippet : m_snippets)
        if (!chosen.contains(snippet.id))
            next.push_back(snippet);
    try {
        save(next);
    } catch (...) {
        putBack(removed, remembered);
        throw;
    }
}

void SnippetStore::setSensitive(bool sensitive, const std::set<QUuid>& chosen)
{
    requireWritable();
    std::vector<std::size_t> positions;
    std::set<QUuid> seen;
    for (std::size_t i = 0; i < m_snippets.size(); ++i) {
        if (!chosen.contains(m_snippets[i].id))
            continue;
        if (!seen.insert(m_snippets[i].id).second)
            throw SnippetStoreError(SnippetStoreError::Kind::sharedID);
        positions.push_back(i);
    }
    if (positions.empty())
        throw SnippetStoreError(SnippetStoreError::Kind::notFound);
    std::erase_if(positions, [&](std::size_t i) { return m_snippets[i].isSensitive == sensitive; });
    if (positions.empty())
        return;
    std::vector<QUuid> ids;
    for (std::size_t i : positions)
        ids.push_back(m_snippets[i].id);
    const std::map<QUuid, std::optional<QString>> stored = readTexts(ids);
    if (!sensitive)
        for (const QUuid& id : ids)
            if (!stored.at(id))
                throw SnippetStoreError(SnippetStoreError::Kind::keychain);
    std::vector<QUuid> changed;
    for (std::size_t i : positions) {
        const Snippet& snippet = m_snippets[i];
        try {
            if (sensitive)
                secrets().setText(snippet.text, snippet.id);
            else
                secrets().removeText(snippet.id);
        } catch (const std::exception&) {
            putBack(changed, stored);
            throw SnippetStoreError(SnippetStoreError::Kind::keychain);
        }
        changed.push_back(snippet.id);
    }
    const QDateTime now = m_environment.now();
    std::vector<Snippet> next = m_snippets;
    for (std::size_t i : positions) {
        Snippet& snippet = next[i];
        snippet.isSensitive = sensitive;
        snippet.text = sensitive ? QString() : *stored.at(snippet.id);
        snippet.updatedAt = now;
    }
    try {
        save(next);
    } catch (...) {
        putBack(changed, stored);
        throw;
    }
}

void SnippetStore::recordUse(const QUuid& id)
{
    const auto position = std::find_if(m_snippets.begin(), m_snippets.end(), [&](const Snippet& s) { return s.id == id; });
    if (position == m_snippets.end())
        return;
    std::vector<Snippet> next = m_snippets;
    next[std::size_t(position - m_snippets.begin())].lastUsedAt = m_environment.now();
    if (m_libraryState.isWritable()) {
        try {
            save(next);
            return;
        } catch (const std::exception&) {
        }
    }
    setSnippets(std::move(next));
}

std::optional<SnippetHandOver> SnippetStore::handOver(const Snippet& snippet,
                                                      const std::function<void(const QString&)>& warn)
{
    SnippetHandOver result;
    if (snippet.isSensitive) {
        std::optional<QString> text;
        try {
            text = secrets().text(snippet.id);
        } catch (const std::exception&) {
        }
        if (!text) {
            if (warn)
                warn(QStringLiteral("Couldn\u2019t read this snippet from the keyring"));
            return std::nullopt;
        }
        result.text = *text;
        result.concealed = true;
    } else {
        result.text = snippet.text;
    }
    result.used = [store = QPointer<SnippetStore>(this), id = snippet.id] {
        if (store)
            store->recordUse(id);
    };
    return result;
}

void SnippetStore::startAfresh(bool keepDigest)
{
    SnippetSyncJournal journal = m_journal;
    if (!keepDigest)
        journal.digest.reset();
    journal.pending.deleted.clear();
    journal.startsOver = true;
    setSyncJournal(journal);
}

void SnippetStore::load()
{
    if (!m_environment.file)
        return;
    using Kind = foundation::JSONFileLoadKind;
    foundation::JSONFileLoad<SnippetLibraryContents> outcome = m_environment.file->load();
    switch (outcome.kind) {
    case Kind::loaded: {
        std::vector<Snippet> list = std::move(outcome.value->elements);
        const QString digest = SnippetSyncJournal::digestOf(list);
        SnippetSyncJournal journal = m_journal;
        if (journal.digest && *journal.digest != digest) {
            journal.pending.deleted.clear();
            journal.startsOver = true;
        }
        journal.digest = digest;
        setSyncJournal(journal);
        setSnippets(std::move(list));
        break;
    }
    case Kind::recovered:
        setLibraryState(SnippetLibraryState::recovered(outcome.copyName));
        startAfresh(false);
        break;
    case Kind::copied: {
        std::vector<Snippet> list = outcome.value ? std::move(outcome.value->elements) : std::vector<Snippet>{};
        SnippetSyncJournal journal = m_journal;
        journal.digest = SnippetSyncJournal::digestOf(list);
        journal.pending.deleted.clear();
        journal.startsOver = true;
        setSyncJournal(journal);
        setSnippets(std::move(list));
        setLibraryState(SnippetLibraryState::recovered(outcome.copyName));
        break;
    }
    case Kind::newer:
        setSnippets(outcome.value ? std::move(outcome.value->elements) : std::vector<Snippet>{});
        setLibraryState(SnippetLibraryState::laterBuildsFile());
        break;
    case Kind::missing:
        if (m_journal.digest)
            startAfresh(false);
        break;
    case Kind::unreadable:
        setLibraryState(SnippetLibraryState::readOnly());
        break;
    }
}

void SnippetStore::reload()
{
    setSnippets({});
    setLibraryState(SnippetLibraryState::ready());
    load();
    if (!m_journal.startsOver)
        startAfresh(true);
}

void SnippetStore::startOver()
{
    using Kind = SnippetLibraryState::Kind;
    if (m_libraryState.kind == Kind::laterBuildsFile)
        throw SnippetStoreError(SnippetStoreError::Kind::readOnly);
    if (m_libraryState.kind != Kind::readOnly || !m_environment.file)
        return;
    const foundation::JSONFileState state = m_environment.file->fileState();
    if (state.kind == foundation::JSONFileState::Kind::missing) {
        reload();
        return;
    }
    if (m_environment.file->holdsALaterBuildsFile())
        throw SnippetStoreError(SnippetStoreError::Kind::storage);
    const auto outcome = m_environment.file->setAside(QStringLiteral("asked"));
    if (outcome.kind != foundation::JSONFileLoadKind::recovered)
        throw SnippetStoreError(SnippetStoreError::Kind::storage);
    setSnippets({});
    setLibraryState(SnippetLibraryState::recovered(outcome.copyName));
    startAfresh(false);
}

SnippetImportCounts SnippetStore::importSnippets(const std::vector<ImportedSnippet>& imported, int alreadySkipped)
{
    requireWritable();
    std::set<QUuid> idsInUse;
    try {
        idsInUse = secrets().storedSnippetIDs();
    } catch (const std::exception&) {
        throw SnippetStoreError(SnippetStoreError::Kind::keychain);
    }
    std::set<QString> keywordsInUse;
    for (const Snippet& snippet : m_snippets) {
        idsInUse.insert(snippet.id);
        if (snippet.keyword)
            keywordsInUse.insert(snippet.keyword->toCaseFolded());
    }
    const QDateTime now = m_environment.now();
    SnippetImportCounts counts;
    counts.skipped = alreadySkipped;
    std::vector<Snippet> next = m_snippets;
    bool added = false;
    for (const ImportedSnippet& entry : imported) {
        if (idsInUse.contains(entry.id)) {
            ++counts.alreadyPresent;
            continue;
        }
        SnippetDraft draft{entry.name, entry.keyword.value_or(QString()), entry.text, false};
        bool withoutKeyword = false;
        const QString trimmedKeyword = trimmedText(draft.keyword);
        if (!trimmedKeyword.isEmpty() && keywordsInUse.contains(trimmedKeyword.toCaseFolded())) {
            draft.keyword.clear();
            withoutKeyword = true;
        } else if (draft.problem({}) == SnippetDraft::Problem::keywordHasSpaces) {
            draft.keyword.clear();
            withoutKeyword = true;
        }
        if (draft.problem({})) {
            ++counts.skipped;
            continue;
        }
        Snippet snippet;
        snippet.id = entry.id;
        snippet.name = trimmedText(entry.name);
        snippet.keyword = draft.normalizedKeyword();
        snippet.text = entry.text;
        snippet.createdAt = now;
        snippet.updatedAt = now;
        next.push_back(snippet);
        idsInUse.insert(snippet.id);
        if (snippet.keyword)
            keywordsInUse.insert(snippet.keyword->toCaseFolded());
        ++counts.imported;
        if (withoutKeyword)
            ++counts.importedWithoutKeyword;
        added = true;
    }
    if (added)
        save(next);
    return counts;
}

void SnippetStore::applySyncedChanges(const std::vector<Snippet>& merged, const std::map<QUuid, QString>& texts,
                                      const SnippetSyncPending& pending)
{
    requireWritable();
    std::set<QUuid> sensitiveIDs;
    std::set<QUuid> incomingIDs;
    for (const Snippet& snippet : merged) {
        incomingIDs.insert(snippet.id);
        if (snippet.isSensitive)
            sensitiveIDs.insert(snippet.id);
    }
    std::vector<QUuid> staleIDs;
    for (const Snippet& snippet : m_snippets) {
        const bool stale = !incomingIDs.contains(snippet.id) || (snippet.isSensitive && !sensitiveIDs.contains(snippet.id));
        if (stale && std::find(staleIDs.begin(), staleIDs.end(), snippet.id) == staleIDs.end())
            staleIDs.push_back(snippet.id);
    }
    std::vector<QUuid> toWrite;
    for (const auto& [id, text] : texts)
        if (sensitiveIDs.contains(id))
            toWrite.push_back(id);
    std::sort(toWrite.begin(), toWrite.end(),
              [](const QUuid& a, const QUuid& b) { return support::uuidText(a) < support::uuidText(b); });
    std::vector<QUuid> toRead = staleIDs;
    toRead.insert(toRead.end(), toWrite.begin(), toWrite.end());
    const std::map<QUuid, std::optional<QString>> stored = readTexts(toRead);
    std::vector<QUuid> work = staleIDs;
    for (const QUuid& id : toWrite)
        if (stored.at(id) != texts.at(id) && std::find(work.begin(), work.end(), id) == work.end())
            work.push_back(id);
    std::vector<QUuid> changed;
    for (const QUuid& id : work) {
        try {
            const auto received = texts.find(id);
            if (received != texts.end() && sensitiveIDs.contains(id))
                secrets().setText(received->second, id);
            else
                secrets().removeText(id);
        } catch (const std::exception&) {
            putBack(changed, stored);
            throw SnippetStoreError(SnippetStoreError::Kind::keychain);
        }
        changed.push_back(id);
    }
    try {
        save(merged, pending);
    } catch (...) {
        putBack(work, stored);
        throw;
    }
}

} // namespace vl::snippets
