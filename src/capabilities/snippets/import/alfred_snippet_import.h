#pragma once

// Adds the snippets of an Alfred snippets export (a ZIP archive of one JSON file per snippet and
// an optional "info.plist" with the collection's keyword prefix and suffix) to the library, and
// sums the outcome up for the user. It never throws: every failure ends in an alert.
#include "capabilities/snippets/import/zip_archive.h"
#include "capabilities/snippets/store/snippet_store.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace vl::snippets {

struct SnippetImportAlert {
    QString title;
    // Lines joined with a line feed; may be empty.
    QString message;
    friend bool operator==(const SnippetImportAlert&, const SnippetImportAlert&) = default;
};

namespace AlfredSnippetImport {

enum class Failure { unreadable, notAnExport, tooLarge };

class Error final : public std::exception {
public:
    explicit Error(Failure failure)
        : m_failure(failure)
    {
    }
    Failure failure() const { return m_failure; }
    const char* what() const noexcept override { return "snippet import failed"; }

private:
    Failure m_failure;
};

// The limits the settings page passes: 32 MiB, 10,000 entries, 4 MiB an entry, 32 MiB in all.
ZipArchive::Limits standardLimits();

struct Export {
    std::vector<ImportedSnippet> snippets;
    // JSON entries that gave no snippet.
    int skipped = 0;
};
// What reading an export gave: its snippets, or the alert that says why there are none.
using ReadOutcome = std::variant<Export, SnippetImportAlert>;

// Reads and unpacks the export at `path`: touches no store, so it runs on a worker thread.
ReadOutcome readFile(const QString& path, const ZipArchive::Limits& limits);
// Adds what was read to the store (on the store's thread) and says how it went.
SnippetImportAlert importRead(const ReadOutcome& read, SnippetStore& store);
// Both in turn.
SnippetImportAlert importFile(const QString& path, SnippetStore& store, const ZipArchive::Limits& limits);
// Throws Error.
Export readExport(const QByteArray& bytes, const ZipArchive::Limits& limits);
std::optional<ImportedSnippet> importedSnippet(const QByteArray& bytes, const QString& prefix, const QString& suffix);
// The uid itself when it is a UUID, else a version-8 UUID from its SHA-256.
QUuid snippetID(const QString& uid);
// Prefix and suffix from "info.plist" (XML or binary); both empty when it is no dictionary.
std::pair<QString, QString> keywordAffixes(const QByteArray& plist);

SnippetImportAlert alert(const SnippetImportCounts& counts);
SnippetImportAlert failureAlert(const std::exception& error);

} // namespace AlfredSnippetImport

} // namespace vl::snippets
