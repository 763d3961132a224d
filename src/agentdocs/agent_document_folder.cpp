#include "agentdocs/agent_document_folder.h"

#include "foundation/file_error.h"
#include "recording/engine/model/take_folder.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vl::agentdocs {

using foundation::FileError;
namespace names = agentFolderNames;

namespace {

QByteArray encodedPath(const QString& path)
{
    return QFile::encodeName(path);
}

QString inFolder(const QString& folder, const QString& name)
{
    return folder + QLatin1Char('/') + name;
}

int systemError(int result)
{
    return result == 0 ? 0 : errno;
}

// Removes `name` in the folder open as `parent` without following any link.
int removeEntryAt(int parent, const char* name)
{
    struct stat status {};
    if (::fstatat(parent, name, &status, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    if (!S_ISDIR(status.st_mode))
        return systemError(::unlinkat(parent, name, 0));
    const int folder = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return errno;
    DIR* listing = ::fdopendir(folder);
    if (!listing) {
        const int error = errno;
        ::close(folder);
        return error;
    }
    int result = 0;
    while (const dirent* entry = ::readdir(listing)) {
        const QByteArray child(entry->d_name);
        if (child == "." || child == "..")
            continue;
        const int removed = removeEntryAt(::dirfd(listing), child.constData());
        if (removed != 0 && result == 0)
            result = removed;
    }
    ::closedir(listing);
    if (result != 0)
        return result;
    return systemError(::unlinkat(parent, name, AT_REMOVEDIR));
}

[[noreturn]] void throwSystem(int error)
{
    throw FileError::posix(error);
}

// Removes an entry that may be there; a missing one is fine. Returns 0 or the error.
int removeIfPresent(const QString& path, AgentFolderFiles& files)
{
    if (!files.exists(path))
        return 0;
    const int error = files.removeTree(path);
    return error == ENOENT ? 0 : error;
}

} // namespace

AgentFolderFiles& AgentFolderFiles::standard()
{
    static AgentFolderFiles files;
    return files;
}

int AgentFolderFiles::status(const QString& path, struct stat* result)
{
    return systemError(::lstat(encodedPath(path).constData(), result));
}

int AgentFolderFiles::makeFolder(const QString& path, mode_t mode)
{
    const QByteArray name = encodedPath(path);
    if (::mkdir(name.constData(), mode) != 0)
        return errno;
    // Exactly the mode asked for, whatever the umask took away.
    return systemError(::fchmodat(AT_FDCWD, name.constData(), mode, 0));
}

int AgentFolderFiles::writeNewFile(const QString& path, const QByteArray& bytes, mode_t mode)
{
    const int descriptor = ::open(encodedPath(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (descriptor < 0)
        return errno;
    int error = systemError(::fchmod(descriptor, mode));
    qsizetype written = 0;
    while (error == 0 && written < bytes.size()) {
        const ssize_t count = ::write(descriptor, bytes.constData() + written, size_t(bytes.size() - written));
        if (count < 0) {
            if (errno != EINTR)
                error = errno;
            continue;
        }
        written += count;
    }
    if (error == 0)
        error = systemError(::fsync(descriptor));
    const int closed = systemError(::close(descriptor));
    return error != 0 ? error : closed;
}

int AgentFolderFiles::exchange(const QString& first, const QString& second)
{
    return systemError(int(::syscall(SYS_renameat2, AT_FDCWD, encodedPath(first).constData(), AT_FDCWD,
                                     encodedPath(second).constData(), RENAME_EXCHANGE)));
}

int AgentFolderFiles::move(const QString& from, const QString& to)
{
    const int result = int(::syscall(SYS_renameat2, AT_FDCWD, encodedPath(from).constData(), AT_FDCWD,
                                     encodedPath(to).constData(), RENAME_NOREPLACE));
    if (result == 0)
        return 0;
    // File systems without RENAME_NOREPLACE: check, then rename.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    struct stat existing {};
    if (::lstat(encodedPath(to).constData(), &existing) == 0)
        return EEXIST;
    return systemError(::rename(encodedPath(from).constData(), encodedPath(to).constData()));
}

int AgentFolderFiles::removeTree(const QString& path)
{
    return removeEntryAt(AT_FDCWD, encodedPath(path).constData());
}

int AgentFolderFiles::removeEmptyFolder(const QString& path)
{
    return systemError(::rmdir(encodedPath(path).constData()));
}

bool AgentFolderFiles::exists(const QString& path)
{
    struct stat ignored {};
    return status(path, &ignored) == 0;
}

std::mutex& agentDocumentFolderLock()
{
    static std::mutex lock;
    return lock;
}

std::optional<QString> readAgentDocumentHead(const QString& takeFolder)
{
    const QString path = inFolder(inFolder(takeFolder, names::agent), names::document);
    const int descriptor = ::open(encodedPath(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return std::nullopt;
    QByteArray bytes(4096, Qt::Uninitialized);
    qsizetype total = 0;
    bool failed = false;
    while (total < bytes.size()) {
        const ssize_t count = ::read(descriptor, bytes.data() + total, size_t(bytes.size() - total));
        if (count < 0) {
            if (errno == EINTR)
                continue;
            failed = true;
            break;
        }
        if (count == 0)
            break;
        total += count;
    }
    ::close(descriptor);
    if (failed)
        return std::nullopt;
    bytes.truncate(total);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

bool isStatusPageHead(const QString& head)
{
    return head.startsWith(AgentDocumentStatus::markerStart());
}

bool isPreparingPageHead(const QString& head)
{
    return head.startsWith(AgentDocumentStatus::preparingHeader() + QLatin1Char('\n'));
}

QString writeAgentDocumentNote(const AgentDocumentStatus& status, const QString& takeFolder, AgentFolderFiles& files)
{
    if (!files.exists(inFolder(takeFolder, names::meta)))
        throwSystem(ENOENT);
    const QString note = inFolder(takeFolder, names::note);
    if (const int error = removeIfPresent(note, files))
        throwSystem(error);
    if (const int error = files.makeFolder(note, 0700))
        throwSystem(error);
    if (const int error = files.writeNewFile(inFolder(note, names::document), status.pageText().toUtf8(), 0600)) {
        files.removeTree(note);
        throwSystem(error);
    }
    return note;
}

void swapInAgentDocument(const QString& built, const QString& takeFolder, AgentFolderFiles& files)
{
    const QString agent = inFolder(takeFolder, names::agent);
    if (!files.exists(agent)) {
        if (const int error = files.move(built, agent))
            throwSystem(error);
        return;
    }
    if (files.exchange(built, agent) == 0) {
        // The previous "agent" now stands at the built folder's name; the launch repair removes
        // whatever this leaves.
        files.removeTree(built);
        return;
    }
    const QString old = inFolder(takeFolder, names::old);
    if (const int error = removeIfPresent(old, files))
        throwSystem(error);
    if (const int error = files.move(agent, old))
        throwSystem(error);
    if (const int error = files.move(built, agent)) {
        files.move(old, agent);
        throwSystem(error);
    }
    files.removeTree(old);
}

bool replacePreparingStatusPage(const AgentDocumentStatus& status, const QString& takeFolder, AgentFolderFiles& files)
{
    const std::optional<QString> head = readAgentDocumentHead(takeFolder);
    if (!head || !isPreparingPageHead(*head))
        return false;
    if (status.pageText() == *head)
        return true;
    try {
        swapInAgentDocument(writeAgentDocumentNote(status, takeFolder, files), takeFolder, files);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

QString makeAgentDocumentBuildingFolder(const QString& takeFolder, AgentFolderFiles& files)
{
    const QString building = inFolder(takeFolder, names::building);
    if (const int error = removeIfPresent(building, files))
        throwSystem(error);
    if (const int error = files.makeFolder(building, 0700))
        throwSystem(error);
    if (const int error = files.makeFolder(inFolder(building, names::frames), 0700))
        throwSystem(error);
    return building;
}

void discardAgentDocumentBuildingFolder(const QString& takeFolder, AgentFolderFiles& files)
{
    removeIfPresent(inFolder(takeFolder, names::building), files);
    if (!files.exists(inFolder(takeFolder, names::meta)))
        files.removeEmptyFolder(takeFolder);
}

void discardOutdatedAgentDocument(const QString& takeFolder, AgentFolderFiles& files)
{
    const QString agent = inFolder(takeFolder, names::agent);
    if (!files.exists(agent))
        return;
    const std::optional<QString> head = readAgentDocumentHead(takeFolder);
    if (head && isStatusPageHead(*head))
        return;
    try {
        swapInAgentDocument(writeAgentDocumentNote(AgentDocumentStatus::changed(), takeFolder, files), takeFolder, files);
    } catch (const std::exception&) {
        // An outdated document must not stay: it would describe a recording that no longer
        // matches it.
        if (const int error = removeIfPresent(agent, files))
            throwSystem(error);
    }
}

bool finishInterruptedAgentDocumentSwap(const QString& takeFolder, AgentFolderFiles& files)
{
    const QString old = inFolder(takeFolder, names::old);
    if (!files.exists(old))
        return false;
    const QString agent = inFolder(takeFolder, names::agent);
    if (files.exists(agent))
        return files.removeTree(old) == 0;
    return files.move(old, agent) == 0;
}

bool isStalePreparingPage(const QString& takeFolder, const QDateTime& time, AgentFolderFiles& files)
{
    struct stat status {};
    if (files.status(inFolder(inFolder(takeFolder, names::agent), names::document), &status) != 0)
        return false;
    const qint64 modified = qint64(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000;
    if (modified >= time.toMSecsSinceEpoch())
        return false;
    const std::optional<QString> head = readAgentDocumentHead(takeFolder);
    return head && isPreparingPageHead(*head);
}

int repairAgentDocuments(const QString& recordingsFolder, const QDateTime& time, AgentFolderFiles& files)
{
    const QDir folder(recordingsFolder);
    if (!folder.exists())
        return 0;
    int repairs = 0;
    const QStringList entries = folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : entries) {
        if (!recording::isTakeFolderName(name))
            continue;
        const QString take = inFolder(recordingsFolder, name);
        struct stat takeStatus {};
        // A link named like a take is not followed into another folder.
        if (files.status(take, &takeStatus) != 0 || !S_ISDIR(takeStatus.st_mode)
            || !files.exists(inFolder(take, names::meta)))
            continue;
        const std::lock_guard lock(agentDocumentFolderLock());
        if (finishInterruptedAgentDocumentSwap(take, files))
            ++repairs;
        for (const QString& leftOver : {names::building, names::note}) {
            const QString path = inFolder(take, leftOver);
            if (files.exists(path) && files.removeTree(path) == 0)
                ++repairs;
        }
        if (isStalePreparingPage(take, time, files)
            && replacePreparingStatusPage(AgentDocumentStatus::stopped(AgentDocumentStatus::StopCause::interrupted), take,
                                          files))
            ++repairs;
    }
    return repairs;
}

} // namespace vl::agentdocs
