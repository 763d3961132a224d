#pragma once

// The one persistence component for feature data files. Each store owns one JSON file holding one
// value (as a rule a list of records): it reads the file with a fixed set of outcomes, writes it
// back whole and atomically, and decides what becomes of a file that cannot be examined, read or
// decoded, or that a later release wrote. A file that cannot be decoded is never overwritten
// silently: it is set aside or copied first, and a store that could not do so refuses to save.
//
// Files are written as the bare JSON of the value. The envelope form {"version": V, "contents": ...}
// is read too; a version above the store's current one is a later build's file, kept read-only.
#include "foundation/file_manager.h"
#include "foundation/lenient_list.h"
#include "foundation/platform_error.h"
#include "support/clock.h"
#include "support/coding.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <string>
#include <type_traits>

namespace vl::foundation {

// What loading does with a file that cannot be decoded.
enum class JSONFileRecovery {
    // Move the file out of the way and start empty.
    setAside,
    // Leave the file in place, keep a byte copy beside it and hand the owner what could be decoded.
    keepACopy,
};

enum class JSONFileLoadKind { loaded, recovered, copied, newer, missing, unreadable };

// The result of a load.
template <class T>
struct JSONFileLoad {
    JSONFileLoadKind kind = JSONFileLoadKind::missing;
    // loaded: the value; copied: what could be decoded, if anything; newer: the contents when this
    // release can decode them.
    std::optional<T> value;
    // recovered and copied: the name of the set-aside file or kept copy in the copies folder.
    QString copyName;
    // newer: the file's version.
    qint64 version = 0;

    static JSONFileLoad loaded(T value) { return {JSONFileLoadKind::loaded, std::move(value), {}, 0}; }
    static JSONFileLoad recovered(QString copyName) { return {JSONFileLoadKind::recovered, {}, std::move(copyName), 0}; }
    static JSONFileLoad copied(std::optional<T> value, QString copyName)
    {
        return {JSONFileLoadKind::copied, std::move(value), std::move(copyName), 0};
    }
    static JSONFileLoad newer(qint64 version, std::optional<T> value)
    {
        return {JSONFileLoadKind::newer, std::move(value), {}, version};
    }
    static JSONFileLoad missing() { return {JSONFileLoadKind::missing, {}, {}, 0}; }
    static JSONFileLoad unreadable() { return {JSONFileLoadKind::unreadable, {}, {}, 0}; }

    friend bool operator==(const JSONFileLoad&, const JSONFileLoad&) = default;
};

// The result of examining the file.
struct JSONFileState {
    enum class Kind { exists, missing, failed };
    Kind kind = Kind::missing;
    // failed: the system error number.
    int errorNumber = 0;

    friend bool operator==(const JSONFileState&, const JSONFileState&) = default;
};

// What a reset did to the file. The owner keeps its value in memory in every case; after
// `removed` or `failed` the value is not on disk and a later save has to write it.
enum class JSONFileResetResult {
    // The file holds the value.
    written,
    // The value could not be written; the file is gone (or holds the stored type's empty form).
    removed,
    // Neither the value could be written nor the old file removed: the old file is still there.
    failed,
};

// A save was refused because the store is not writable (before the first load, after an
// unreadable file, or while a later build's file is on disk).
class JSONFileStoreError final : public DomainError {
public:
    enum class Code { readOnly };
    explicit JSONFileStoreError(Code code = Code::readOnly)
        : m_code(code)
    {
    }
    Code code() const { return m_code; }
    PlatformError platformError() const override
    {
        return {QStringLiteral("JSONFileStoreError"), qint64(m_code), std::nullopt};
    }
    const char* what() const noexcept override { return "json file store is read-only"; }

private:
    Code m_code;
};

// Keys are always written in ascending order.
struct JSONOutputFormatting {
    bool prettyPrinted = false;
    // A "/" inside a string is written as "\/" unless this is set.
    bool withoutEscapingSlashes = false;
};

struct JSONFileStoreConfiguration {
    // The data file.
    QString path;
    // Short lower-camel-case name of the store, used only in log lines ("clipboardHistory").
    QString name;
    // The newest format version this release reads as its own.
    qint64 currentVersion = 1;
    // Where set-aside files and kept copies go; empty: the folder that holds the file.
    QString copiesFolder;
    JSONFileRecovery recovery = JSONFileRecovery::setAside;
    JSONOutputFormatting outputFormatting;
    // Null: the process's file manager.
    FileManager* fileManager = nullptr;
    // The clock of the time stamps in set-aside names; null: the system clock.
    const support::Clock* clock = nullptr;
};

// Everything of the store that does not depend on the stored type: files, names and log lines.
class JSONFileStoreCore {
public:
    JSONFileStoreCore(const JSONFileStoreCore&) = delete;
    JSONFileStoreCore& operator=(const JSONFileStoreCore&) = delete;

    const QString& path() const { return m_path; }
    const QString& name() const { return m_name; }
    qint64 currentVersion() const { return m_currentVersion; }
    const QString& copiesFolder() const { return m_copiesFolder; }
    JSONFileRecovery recovery() const { return m_recovery; }
    // Whether save may write. False until the first load.
    bool isWritable() const { return m_isWritable; }
    // The file on disk carries a version later than the current one.
    bool holdsALaterBuildsFile() const { return m_holdsALaterBuildsFile; }

    // Examines the path without following a final link: a folder or a dangling link exists;
    // "no such entry" (2) and "not a folder" (20) are missing; any other error is failed.
    JSONFileState fileState() const;
    // Removes the file and every leftover of it. Success makes the store writable again; a failure
    // is logged and changes nothing.
    void removeFile();
    // Removes this store's set-aside files, kept copies and copies in progress from the copies
    // folder; never the file itself, another store's files or the atomic writer's ".tmp" files.
    void removeLeftovers();

    // Name of a set-aside file or kept copy for the attempt `attempt` (from 1) at the given time.
    QString copyNameFor(const QDateTime& date, int attempt) const;

protected:
    explicit JSONFileStoreCore(JSONFileStoreConfiguration configuration);
    ~JSONFileStoreCore() = default;

    enum class ReadResult { read, missing, unreadable };
    ReadResult readFile(QByteArray* bytes);
    // The name the file got, or nothing (logged; the store is then read-only).
    std::optional<QString> moveAside(const QString& reason);
    // The name of the kept copy (an identical one found or a new one), or nothing (logged).
    std::optional<QString> keepCopy(const QByteArray& bytes, bool partial);
    std::optional<QString> existingCopy(const QByteArray& bytes) const;
    void logNewer(qint64 version, bool readable) const;
    void logSaveFailure(const std::exception& error) const;
    void logCopyKept(bool partial) const;

    QByteArray format(const QJsonValue& value) const;
    // Writes the bytes (folder, atomic write); logs a failure and throws its error.
    void writeBytes(const QByteArray& bytes);
    void saveBytes(const QByteArray& bytes);
    // `bytes` is empty when the value could not be encoded.
    JSONFileResetResult resetWith(const std::optional<QByteArray>& bytes);
    // Removes one entry; when that fails, rewrites it to the stored type's empty form. Throws only
    // when that rewrite fails.
    void remove(const QString& entry);
    void setFlags(bool writable, bool laterBuild);
    void setEmptyForm(QByteArray bytes) { m_emptyForm = std::move(bytes); }

private:
    QString m_path;
    QString m_name;
    qint64 m_currentVersion;
    QString m_copiesFolder;
    JSONFileRecovery m_recovery;
    JSONOutputFormatting m_outputFormatting;
    FileManager* m_fileManager;
    const support::Clock* m_clock;
    QString m_fileName;
    QString m_baseName;
    QString m_extension;
    QByteArray m_emptyForm = QByteArrayLiteral("[]");
    bool m_isWritable = false;
    bool m_holdsALaterBuildsFile = false;
};

// A store of one value of type T, which encodes and decodes through support::Coding<T>.
template <class T>
class JSONFileStore final : public JSONFileStoreCore {
public:
    // Touches no file. Not writable until the first load.
    explicit JSONFileStore(JSONFileStoreConfiguration configuration)
        : JSONFileStoreCore(std::move(configuration))
    {
        if constexpr (std::is_default_constructible_v<T>) {
            try {
                setEmptyForm(format(support::encode(T{})));
            } catch (const std::exception&) {
                // Keeps "[]": a type whose empty value cannot be encoded is a list in practice.
            }
        }
    }

    // Reads the file and updates the two flags. Owners call it before their first save.
    JSONFileLoad<T> load();
    // Throws JSONFileStoreError when the store is not writable (nothing is written or logged),
    // else the error of the folder maker, the encoder or the atomic writer (logged).
    void save(const T& value);
    // Makes the file hold the value whatever the store's state, after removing every leftover;
    // reports what became of the file.
    JSONFileResetResult reset(const T& value);
    // Moves the file into the copies folder: recovered with the new name, or unreadable.
    JSONFileLoad<T> setAside(const QString& reason);

private:
    struct Decoded {
        enum class Kind { decoded, newer, undecodable } kind = Kind::undecodable;
        std::optional<T> value;
        qint64 version = 0;
    };
    Decoded decode(const QByteArray& bytes) const;
    static std::optional<T> tryDecode(const support::Decoder& decoder);
    JSONFileLoad<T> finish(JSONFileLoad<T> outcome);
};

// ---- implementation -------------------------------------------------------------------------

template <class T>
std::optional<T> JSONFileStore<T>::tryDecode(const support::Decoder& decoder)
{
    try {
        return decoder.decode<T>();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

template <class T>
typename JSONFileStore<T>::Decoded JSONFileStore<T>::decode(const QByteArray& bytes) const
{
    QJsonValue root;
    try {
        root = support::parseJson(bytes);
    } catch (const std::exception&) {
        return {};
    }
    // The envelope is recognised by a "version" member that reads as an integer; anything else
    // (an array, no "version", a version written as text or with a fraction) is the bare form.
    std::optional<qint64> version;
    if (root.isObject() && root.toObject().contains(QStringLiteral("version"))) {
        try {
            version = support::Decoder(root).member(QStringLiteral("version")).int64();
        } catch (const std::exception&) {
        }
    }
    if (version) {
        std::optional<T> contents;
        const QJsonObject envelope = root.toObject();
        if (envelope.contains(QStringLiteral("contents")))
            contents = tryDecode(support::Decoder(envelope.value(QStringLiteral("contents")), {"contents"}));
        if (*version > currentVersion())
            return {Decoded::Kind::newer, std::move(contents), *version};
        // Older versions are read as they stand: no format has changed yet.
        if (!contents)
            return {};
        return {Decoded::Kind::decoded, std::move(contents), *version};
    }
    std::optional<T> bare = tryDecode(support::Decoder(root));
    if (!bare)
        return {};
    return {Decoded::Kind::decoded, std::move(bare), 0};
}

template <class T>
JSONFileLoad<T> JSONFileStore<T>::finish(JSONFileLoad<T> outcome)
{
    switch (outcome.kind) {
    case JSONFileLoadKind::loaded:
    case JSONFileLoadKind::recovered:
    case JSONFileLoadKind::copied:
    case JSONFileLoadKind::missing:
        setFlags(true, false);
        break;
    case JSONFileLoadKind::newer:
        setFlags(false, true);
        break;
    case JSONFileLoadKind::unreadable:
        setFlags(false, false);
        break;
    }
    return outcome;
}

template <class T>
JSONFileLoad<T> JSONFileStore<T>::load()
{
    QByteArray bytes;
    switch (readFile(&bytes)) {
    case ReadResult::missing:
        return finish(JSONFileLoad<T>::missing());
    case ReadResult::unreadable:
        return finish(JSONFileLoad<T>::unreadable());
    case ReadResult::read:
        break;
    }

    Decoded decoded = decode(bytes);
    switch (decoded.kind) {
    case Decoded::Kind::decoded: {
        if (skippedElementsOf(*decoded.value) > 0) {
            // The next save writes only what decoded; the skipped records must survive somewhere
            // first, whichever recovery the owner chose.
            const std::optional<QString> copy = keepCopy(bytes, true);
            if (!copy)
                return finish(JSONFileLoad<T>::unreadable());
            if (recovery() == JSONFileRecovery::keepACopy)
                return finish(JSONFileLoad<T>::copied(std::move(decoded.value), *copy));
        }
        return finish(JSONFileLoad<T>::loaded(std::move(*decoded.value)));
    }
    case Decoded::Kind::newer:
        logNewer(decoded.version, decoded.value.has_value());
        return finish(JSONFileLoad<T>::newer(decoded.version, std::move(decoded.value)));
    case Decoded::Kind::undecodable:
        break;
    }
    if (recovery() == JSONFileRecovery::keepACopy) {
        const std::optional<QString> copy = keepCopy(bytes, false);
        return finish(copy ? JSONFileLoad<T>::copied(std::nullopt, *copy) : JSONFileLoad<T>::unreadable());
    }
    return setAside(QStringLiteral("undecodable"));
}

template <class T>
JSONFileLoad<T> JSONFileStore<T>::setAside(const QString& reason)
{
    const std::optional<QString> name = moveAside(reason);
    return name ? JSONFileLoad<T>::recovered(*name) : JSONFileLoad<T>::unreadable();
}

template <class T>
void JSONFileStore<T>::save(const T& value)
{
    if (!isWritable())
        throw JSONFileStoreError(JSONFileStoreError::Code::readOnly);
    QByteArray bytes;
    try {
        bytes = format(support::encode(value));
    } catch (const std::exception& error) {
        logSaveFailure(error);
        throw;
    }
    saveBytes(bytes);
}

template <class T>
JSONFileResetResult JSONFileStore<T>::reset(const T& value)
{
    std::optional<QByteArray> bytes;
    try {
        bytes = format(support::encode(value));
    } catch (const std::exception& error) {
        logSaveFailure(error);
    }
    return resetWith(bytes);
}

} // namespace vl::foundation
