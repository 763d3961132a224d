#include "capabilities/snippets/import/alfred_snippet_import.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QXmlStreamReader>

#include "support/log.h"

#include "platform/engines/system_library.h"

#include <plist/plist.h>

namespace vl::snippets::AlfredSnippetImport {

namespace {

const QString failedTitle = QStringLiteral("Couldn\u2019t import snippets");

QString lastComponent(const QString& path)
{
    const QStringList pieces = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return pieces.isEmpty() ? QString() : pieces.last();
}

// A text member, none when missing or null; another type throws.
std::optional<QString> optionalText(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        throw Error(Failure::notAnExport);
    return value.toString();
}

// libplist is opened when a collection's info.plist is first read, not at every start.
struct PlistFunctions {
    decltype(&plist_from_memory) fromMemory = nullptr;
    decltype(&plist_free) freeNode = nullptr;
    decltype(&plist_get_node_type) nodeType = nullptr;
    decltype(&plist_dict_get_item) dictItem = nullptr;
    decltype(&plist_get_string_val) stringValue = nullptr;

    bool resolve(const platform::SystemLibrary& library)
    {
        return library.resolve(fromMemory, "plist_from_memory") && library.resolve(freeNode, "plist_free") &&
               library.resolve(nodeType, "plist_get_node_type") && library.resolve(dictItem, "plist_dict_get_item") &&
               library.resolve(stringValue, "plist_get_string_val");
    }
};

QString plistString(const PlistFunctions& f, plist_t dictionary, const char* key)
{
    plist_t node = f.dictItem(dictionary, key);
    if (!node || f.nodeType(node) != PLIST_STRING)
        return {};
    char* value = nullptr;
    f.stringValue(node, &value);
    const QString text = value ? QString::fromUtf8(value) : QString();
    free(value);
    return text;
}

} // namespace

ZipArchive::Limits standardLimits()
{
    return {33554432, 10000, 4194304, 33554432};
}

QUuid snippetID(const QString& uid)
{
    if (uid.size() == 36) {
        const QUuid direct = QUuid::fromString(uid);
        if (!direct.isNull())
            return direct;
    }
    QByteArray digest = QCryptographicHash::hash(QByteArray(QByteArrayLiteral("alfredsnippet:") + uid.toUtf8()),
                                                 QCryptographicHash::Sha256)
                            .left(16);
    digest[6] = char((uchar(digest[6]) & 0x0F) | 0x80);
    digest[8] = char((uchar(digest[8]) & 0x3F) | 0x80);
    return QUuid::fromRfc4122(digest);
}

// libplist reads and frees nested containers recursively: a property list nested a few hundred
// thousand levels deep (a few megabytes) would overflow the stack. An export's info.plist is one
// flat dictionary, so anything nested deeper than this, or a binary list of more objects (its
// depth can be as large as its object count), never reaches the parser.
constexpr int kDeepestPropertyList = 32;
constexpr quint64 kMostBinaryObjects = 4096;

// Counts what a lexical scan sees as opening containers, quoted text and all: an upper bound that
// holds whatever the parser makes of comments, CDATA or quotes inside tags.
bool lexicalNestingIsSane(const QByteArray& bytes)
{
    int depth = 0;
    for (qsizetype at = bytes.indexOf('<'); at >= 0; at = bytes.indexOf('<', at + 1)) {
        const QByteArrayView rest = QByteArrayView(bytes).sliced(at);
        if (rest.startsWith("</dict") || rest.startsWith("</array"))
            --depth;
        else if ((rest.startsWith("<dict") || rest.startsWith("<array")) && !rest.startsWith("<dict/>")
                 && !rest.startsWith("<array/>") && ++depth > kDeepestPropertyList)
            return false;
    }
    return true;
}

bool nestingIsSane(const QByteArray& bytes)
{
    if (bytes.startsWith("bplist")) {
        // The trailer's last 32 bytes: the object count is the big-endian 64-bit number at 8.
        if (bytes.size() < 40)
            return true;
        quint64 objects = 0;
        for (int i = 0; i < 8; ++i)
            objects = (objects << 8) | uchar(bytes.at(bytes.size() - 24 + i));
        return objects <= kMostBinaryObjects;
    }
    if (!lexicalNestingIsSane(bytes))
        return false;
    // A real XML tokenizer: quoted text inside a tag (which the parser skips) cannot hide an
    // opening, and anything that is not well-formed XML is refused rather than guessed at.
    QXmlStreamReader reader(bytes);
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            // The plist element and its root container come on top of the export's own nesting.
            if (++depth > kDeepestPropertyList + 2)
                return false;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        case QXmlStreamReader::EntityReference:
            return false;
        default:
            break;
        }
    }
    return !reader.hasError();
}

std::pair<QString, QString> keywordAffixes(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return {};
    if (!nestingIsSane(bytes)) {
        static const support::Log log(QStringLiteral("snippets"));
        log.error(QStringLiteral("snippet import info.plist refused reason=nesting"));
        return {};
    }
    // Without libplist the collection has no affixes, as with an unreadable info.plist.
    const auto* functions = platform::SystemLibrary::functions<PlistFunctions>("libplist-2.0.so.3");
    if (!functions)
        return {};
    const PlistFunctions& f = *functions;
    plist_t root = nullptr;
    f.fromMemory(bytes.constData(), uint32_t(bytes.size()), &root);
    if (!root)
        return {};
    std::pair<QString, QString> affixes;
    if (f.nodeType(root) == PLIST_DICT)
        affixes = {plistString(f, root, "snippetkeywordprefix"), plistString(f, root, "snippetkeywordsuffix")};
    f.freeNode(root);
    return affixes;
}

std::optional<ImportedSnippet> importedSnippet(const QByteArray& bytes, const QString& prefix, const QString& suffix)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonValue entry = document.object().value(QStringLiteral("alfredsnippet"));
    if (!entry.isObject())
        return std::nullopt;
    const QJsonObject object = entry.toObject();
    std::optional<QString> text, uid, name, keyword;
    try {
        text = optionalText(object, QStringLiteral("snippet"));
        uid = optionalText(object, QStringLiteral("uid"));
        name = optionalText(object, QStringLiteral("name"));
        keyword = optionalText(object, QStringLiteral("keyword"));
    } catch (const Error&) {
        return std::nullopt;
    }
    const QString trimmedUID = uid ? trimmedText(*uid) : QString();
    if (trimmedUID.isEmpty())
        return std::nullopt;
    ImportedSnippet snippet;
    snippet.id = snippetID(trimmedUID);
    snippet.name = name.value_or(QString());
    snippet.text = text.value_or(QString());
    const QString trimmedKeyword = keyword ? trimmedText(*keyword) : QString();
    if (!trimmedKeyword.isEmpty())
        snippet.keyword = prefix + trimmedKeyword + suffix;
    return snippet;
}

Export readExport(const QByteArray& bytes, const ZipArchive::Limits& limits)
{
    try {
        const ZipArchive archive(bytes, limits);
        std::vector<const ZipArchive::Entry*> kept;
        for (const ZipArchive::Entry& entry : archive.entries()) {
            if (entry.path.endsWith(QLatin1Char('/')) || entry.path.startsWith(QStringLiteral("__MACOSX/"))
                || lastComponent(entry.path).startsWith(QStringLiteral("._")))
                continue;
            kept.push_back(&entry);
        }
        std::vector<const ZipArchive::Entry*> json;
        const ZipArchive::Entry* info = nullptr;
        for (const ZipArchive::Entry* entry : kept) {
            const QString last = lastComponent(entry->path).toLower();
            if (last.endsWith(QStringLiteral(".json")))
                json.push_back(entry);
            else if (!info && last == QStringLiteral("info.plist"))
                info = entry;
        }
        if (json.empty())
            throw Error(Failure::notAnExport);
        const auto [prefix, suffix] = info ? keywordAffixes(archive.contents(*info)) : std::pair<QString, QString>{};
        Export result;
        for (const ZipArchive::Entry* entry : json) {
            if (auto snippet = importedSnippet(archive.contents(*entry), prefix, suffix))
                result.snippets.push_back(std::move(*snippet));
            else
                ++result.skipped;
        }
        return result;
    } catch (const ZipArchive::Error& error) {
        throw Error(error.failure() == ZipArchive::Failure::tooLarge ? Failure::tooLarge : Failure::notAnExport);
    }
}

SnippetImportAlert alert(const SnippetImportCounts& counts)
{
    SnippetImportAlert result;
    if (counts.imported == 0)
        result.title = QStringLiteral("No snippets imported");
    else if (counts.imported == 1)
        result.title = QStringLiteral("Imported 1 snippet");
    else
        result.title = QStringLiteral("Imported %1 snippets").arg(counts.imported);
    QStringList lines;
    const auto line = [&](int count, const QString& one, const QString& many) {
        if (count == 1)
            lines.append(one);
        else if (count > 1)
            lines.append(QString::number(count) + many);
    };
    line(counts.alreadyPresent, QStringLiteral("1 was already imported."), QStringLiteral(" were already imported."));
    line(counts.importedWithoutKeyword,
         QStringLiteral("1 was imported without its keyword, because it has spaces or another snippet uses it."),
         QStringLiteral(" were imported without their keywords, because they have spaces or other snippets use them."));
    line(counts.skipped,
         QStringLiteral("1 was skipped because it has no name or text, or couldn\u2019t be read."),
         QStringLiteral(" were skipped because they have no name or text, or couldn\u2019t be read."));
    if (counts.imported > 0)
        lines.append(QStringLiteral("To hide a snippet\u2019s text, edit it and turn on Sensitive."));
    result.message = lines.join(QLatin1Char('\n'));
    return result;
}

SnippetImportAlert failureAlert(const std::exception& error)
{
    if (const auto* importError = dynamic_cast<const Error*>(&error)) {
        switch (importError->failure()) {
        case Failure::unreadable:
            return {failedTitle, QStringLiteral("Vellumet couldn\u2019t read this file.")};
        case Failure::notAnExport:
            return {failedTitle, QStringLiteral("This file isn\u2019t an Alfred snippets export Vellumet can read, or "
                                                "it\u2019s damaged.")};
        case Failure::tooLarge:
            return {failedTitle, QStringLiteral("This file is too large to be an Alfred snippets export.")};
        }
    }
    if (const auto* storeError = dynamic_cast<const SnippetStoreError*>(&error)) {
        if (storeError->kind() == SnippetStoreError::Kind::keychain)
            return {failedTitle, QStringLiteral("Vellumet couldn\u2019t check the keyring for snippets you\u2019ve "
                                                "marked Sensitive, so nothing was imported.")};
        return {failedTitle, storeError->message() + QStringLiteral(" Nothing was imported.")};
    }
    return {failedTitle, QStringLiteral("Vellumet couldn\u2019t save your snippets. Nothing was imported.")};
}

ReadOutcome readFile(const QString& path, const ZipArchive::Limits& limits)
{
    try {
        const QFileInfo info(path);
        if (!info.exists() || !info.isFile())
            throw Error(Failure::unreadable);
        if (info.size() > limits.maximumBytes)
            throw Error(Failure::tooLarge);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw Error(Failure::unreadable);
        // Read no more than the limit allows, whatever the file grew to meanwhile.
        const QByteArray bytes = file.read(limits.maximumBytes + 1);
        if (file.error() != QFileDevice::NoError)
            throw Error(Failure::unreadable);
        return readExport(bytes, limits);
    } catch (const std::exception& error) {
        return failureAlert(error);
    }
}

SnippetImportAlert importRead(const ReadOutcome& read, SnippetStore& store)
{
    if (const auto* failed = std::get_if<SnippetImportAlert>(&read))
        return *failed;
    const Export& found = std::get<Export>(read);
    try {
        return alert(store.importSnippets(found.snippets, found.skipped));
    } catch (const std::exception& error) {
        return failureAlert(error);
    }
}

SnippetImportAlert importFile(const QString& path, SnippetStore& store, const ZipArchive::Limits& limits)
{
    return importRead(readFile(path, limits), store);
}

} // namespace vl::snippets::AlfredSnippetImport
