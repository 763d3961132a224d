#include "foundation/json_file_store.h"

#include "foundation/atomic_file.h"
#include "foundation/file_error.h"
#include "support/log.h"
#include "support/precondition.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vl::foundation {

namespace {

const support::Log& storeLog()
{
    static const support::Log log(QStringLiteral("json-store"));
    return log;
}

const support::Clock& systemClock()
{
    static const support::SystemClock clock;
    return clock;
}

constexpr int maximumCopyAttempts = 100;

// A number the system does not know as an error is reported as an input/output error.
int knownErrorNumber(int errorNumber)
{
    return errorNumber > 0 && ::strerrorname_np(errorNumber) ? errorNumber : EIO;
}

void logKeptReadOnly(const QString& store, const QString& reason, qint64 code)
{
    storeLog().error(QStringLiteral("json file kept read-only store=%1 reason=%2 code=%3")
                         .arg(support::publicValue(store), support::publicValue(reason))
                         .arg(code));
}

} // namespace

JSONFileStoreCore::JSONFileStoreCore(JSONFileStoreConfiguration configuration)
    : m_path(std::move(configuration.path))
    , m_name(std::move(configuration.name))
    , m_currentVersion(configuration.currentVersion)
    , m_copiesFolder(configuration.copiesFolder.isEmpty() ? QFileInfo(m_path).path()
                                                          : std::move(configuration.copiesFolder))
    , m_recovery(configuration.recovery)
    , m_outputFormatting(configuration.outputFormatting)
    , m_fileManager(configuration.fileManager ? configuration.fileManager : &FileManager::standard())
    , m_clock(configuration.clock ? configuration.clock : &systemClock())
{
    VL_PRECONDITION(!m_path.isEmpty(), "a JSON file store needs the path of its file");
    VL_PRECONDITION(!m_name.isEmpty(), "a JSON file store needs a name for its log lines");
    const QFileInfo info(m_path);
    m_fileName = info.fileName();
    m_baseName = info.completeBaseName();
    m_extension = info.suffix();
}

void JSONFileStoreCore::setFlags(bool writable, bool laterBuild)
{
    m_isWritable = writable;
    m_holdsALaterBuildsFile = laterBuild;
}

QString JSONFileStoreCore::copyNameFor(const QDateTime& date, int attempt) const
{
    QString name = m_baseName + QStringLiteral(".unreadable-") + date.toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    if (attempt >= 2)
        name += QLatin1Char('-') + QString::number(attempt);
    if (!m_extension.isEmpty())
        name += QLatin1Char('.') + m_extension;
    return name;
}

JSONFileState JSONFileStoreCore::fileState() const
{
    struct stat status {};
    const int error = m_fileManager->status(m_path, &status);
    if (error == 0)
        return {JSONFileState::Kind::exists, 0};
    if (error == ENOENT || error == ENOTDIR)
        return {JSONFileState::Kind::missing, 0};
    return {JSONFileState::Kind::failed, error};
}

JSONFileStoreCore::ReadResult JSONFileStoreCore::readFile(QByteArray* bytes)
{
    const JSONFileState state = fileState();
    if (state.kind == JSONFileState::Kind::missing)
        return ReadResult::missing;
    if (state.kind == JSONFileState::Kind::failed) {
        logKeptReadOnly(m_name, QStringLiteral("unreadable"), state.errorNumber);
        return ReadResult::unreadable;
    }
    if (const int error = m_fileManager->readFile(m_path, bytes); error != 0) {
        logKeptReadOnly(m_name, QStringLiteral("unreadable"), error);
        return ReadResult::unreadable;
    }
    return ReadResult::read;
}

std::optional<QString> JSONFileStoreCore::moveAside(const QString& reason)
{
    const QDateTime date = m_clock->now();
    try {
        createPrivateFolder(m_copiesFolder, *m_fileManager);
    } catch (const FileError&) {
        // The rename below reports what matters.
    }
    int result = EEXIST;
    for (int attempt = 1; attempt <= maximumCopyAttempts && result == EEXIST; ++attempt) {
        const QString name = copyNameFor(date, attempt);
        const QString destination = QDir(m_copiesFolder).filePath(name);
        result = m_fileManager->renameExclusively(m_path, destination);
        if (result == 0) {
            m_fileManager->setPermissions(destination, 0600);
            storeLog().error(QStringLiteral("json file set aside store=%1 reason=%2")
                                 .arg(support::publicValue(m_name), support::publicValue(reason)));
            setFlags(true, false);
            return name;
        }
    }
    logKeptReadOnly(m_name, reason + QStringLiteral("-not-moved"), result);
    setFlags(false, false);
    return std::nullopt;
}

std::optional<QString> JSONFileStoreCore::existingCopy(const QByteArray& bytes) const
{
    QStringList names;
    if (m_fileManager->contentsOfFolder(m_copiesFolder, &names) != 0)
        return std::nullopt;
    std::sort(names.begin(), names.end());
    const QString prefix = m_baseName + QStringLiteral(".unreadable-");
    const QString suffix = m_extension.isEmpty() ? QString() : QLatin1Char('.') + m_extension;
    const QDir folder(m_copiesFolder);
    for (const QString& name : std::as_const(names)) {
        if (!name.startsWith(prefix) || !name.endsWith(suffix))
            continue;
        const QString candidate = folder.filePath(name);
        // A copy of another size cannot be equal; skip reading it.
        struct stat status {};
        if (m_fileManager->status(candidate, &status) == 0 && S_ISREG(status.st_mode)
            && qint64(status.st_size) != qint64(bytes.size()))
            continue;
        QByteArray contents;
        if (m_fileManager->readFile(candidate, &contents) == 0 && contents == bytes)
            return name;
    }
    return std::nullopt;
}

std::optional<QString> JSONFileStoreCore::keepCopy(const QByteArray& bytes, bool partial)
{
    if (std::optional<QString> found = existingCopy(bytes))
        return found;

    const QString inProgress = QDir(m_copiesFolder).filePath(
        QLatin1Char('.') + m_fileName + QLatin1Char('.')
        + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".copy"));
    try {
        createPrivateFolder(m_copiesFolder, *m_fileManager);
        writeFileAtomically(bytes, inProgress, *m_fileManager);
    } catch (const FileError& error) {
        logKeptReadOnly(m_name, QStringLiteral("copy-not-written"), error.code());
        return std::nullopt;
    }

    const QDateTime date = m_clock->now();
    int result = EEXIST;
    for (int attempt = 1; attempt <= maximumCopyAttempts && result == EEXIST; ++attempt) {
        const QString name = copyNameFor(date, attempt);
        result = m_fileManager->renameExclusively(inProgress, QDir(m_copiesFolder).filePath(name));
        if (result == 0) {
            logCopyKept(partial);
            return name;
        }
    }
    m_fileManager->removeItem(inProgress);
    logKeptReadOnly(m_name, QStringLiteral("copy-not-kept"), result);
    return std::nullopt;
}

void JSONFileStoreCore::logNewer(qint64 version, bool readable) const
{
    storeLog().notice(QStringLiteral("json file newer store=%1 version=%2 current=%3 readable=%4")
                          .arg(support::publicValue(m_name))
                          .arg(version)
                          .arg(m_currentVersion)
                          .arg(readable ? 1 : 0));
}

void JSONFileStoreCore::logSaveFailure(const std::exception& error) const
{
    storeLog().error(QStringLiteral("json file not written store=%1 code=%2")
                         .arg(support::publicValue(m_name))
                         .arg(PlatformError::of(error).code));
}

void JSONFileStoreCore::logCopyKept(bool partial) const
{
    storeLog().error(QStringLiteral("json file copy kept store=%1 partial=%2")
                         .arg(support::publicValue(m_name))
                         .arg(partial ? 1 : 0));
}

QByteArray JSONFileStoreCore::format(const QJsonValue& value) const
{
    QByteArray bytes = support::toJsonBytes(
        value, m_outputFormatting.prettyPrinted ? support::JsonFormat::pretty : support::JsonFormat::compact);
    // Outside strings JSON has no "/", so every one in the text stands inside a string.
    if (!m_outputFormatting.withoutEscapingSlashes && bytes.contains('/'))
        bytes.replace("/", "\\/");
    return bytes;
}

void JSONFileStoreCore::writeBytes(const QByteArray& bytes)
{
    try {
        createPrivateFolder(QFileInfo(m_path).path(), *m_fileManager);
        writeFileAtomically(bytes, m_path, *m_fileManager);
    } catch (const FileError& error) {
        logSaveFailure(error);
        throw;
    }
}

void JSONFileStoreCore::saveBytes(const QByteArray& bytes)
{
    if (!m_isWritable)
        throw JSONFileStoreError(JSONFileStoreError::Code::readOnly);
    writeBytes(bytes);
}

JSONFileResetResult JSONFileStoreCore::resetWith(const std::optional<QByteArray>& bytes)
{
    removeLeftovers();
    if (bytes) {
        try {
            writeBytes(*bytes);
            setFlags(true, false);
            return JSONFileResetResult::written;
        } catch (const FileError&) {
            // Logged; the old contents must not stay behind as if they were the new ones.
        }
    }
    try {
        remove(m_path);
    } catch (const FileError&) {
        return JSONFileResetResult::failed;
    }
    setFlags(true, false);
    return JSONFileResetResult::removed;
}

void JSONFileStoreCore::remove(const QString& entry)
{
    int error = 0;
    struct stat status {};
    const int examined = m_fileManager->status(entry, &status);
    if (examined == ENOENT || examined == ENOTDIR)
        return;
    if (examined != 0)
        error = knownErrorNumber(examined);
    else if (S_ISDIR(status.st_mode))
        error = EISDIR; // a folder is never removed in place of a data file
    else
        error = m_fileManager->removeItem(entry);
    if (error == 0)
        return;

    storeLog().error(QStringLiteral("json file not removed store=%1 code=%2")
                         .arg(support::publicValue(m_name))
                         .arg(error));
    // The stored type's empty value, so that the next load reads an empty store rather than
    // setting the file aside.
    writeFileAtomically(m_emptyForm, entry, *m_fileManager);
}

void JSONFileStoreCore::removeFile()
{
    removeLeftovers();
    try {
        remove(m_path);
    } catch (const FileError&) {
        return;
    }
    setFlags(true, false);
}

void JSONFileStoreCore::removeLeftovers()
{
    QStringList names;
    if (m_fileManager->contentsOfFolder(m_copiesFolder, &names) != 0)
        return;
    const QString copyPrefix = m_baseName + QStringLiteral(".unreadable-");
    const QString copySuffix = m_extension.isEmpty() ? QString() : QLatin1Char('.') + m_extension;
    const QString progressPrefix = QLatin1Char('.') + m_fileName + QLatin1Char('.');
    const QDir folder(m_copiesFolder);
    for (const QString& name : std::as_const(names)) {
        const bool copy = name.startsWith(copyPrefix) && name.endsWith(copySuffix);
        const bool inProgress = name.startsWith(progressPrefix) && name.endsWith(QStringLiteral(".copy"));
        if (!copy && !inProgress)
            continue;
        try {
            remove(folder.filePath(name));
        } catch (const FileError&) {
            // The next leftover is tried all the same.
        }
    }
}

} // namespace vl::foundation
