#include "share/share_document_files.h"

#include "foundation/file_error.h"
#include "share/share_failure.h"
#include "share/share_take.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <exception>
#include <set>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vl::share::ShareDocumentFiles {

namespace {

const QStringList kTopLevelNames{QStringLiteral("recording.md"), QStringLiteral("recording.json"),
                                 QStringLiteral("transcript.txt"), QStringLiteral("frames.md"),
                                 QStringLiteral("asks.md")};

bool isFrameStem(QStringView stem)
{
    if (stem.isEmpty() || stem.size() > 64)
        return false;
    return std::all_of(stem.begin(), stem.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'-';
    });
}

struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
};

} // namespace

bool isAgentPath(QStringView path)
{
    for (const QString& name : kTopLevelNames) {
        if (path == name)
            return true;
    }
    const auto parts = path.split(u'/');
    if (parts.size() != 2 || parts[0] != u"frames")
        return false;
    const QStringView name = parts[1];
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return false;
    const QStringView extension = name.mid(dot + 1);
    if (extension != u"jpg" && extension != u"txt")
        return false;
    return isFrameStem(name.left(dot));
}

bool isInputName(QStringView name)
{
    static const QRegularExpression pattern(QStringLiteral("^input-[1-9][0-9]?\\.json$"));
    return pattern.match(name.toString()).hasMatch();
}

std::optional<File> file(const QString& path, const QString& location)
{
    struct stat status {};
    if (::lstat(QFile::encodeName(location).constData(), &status) != 0)
        return std::nullopt;
    if (!S_ISREG(status.st_mode))
        return std::nullopt;
    return File{path, location, qint64(status.st_size)};
}

std::vector<File> agentFiles(const QString& agentFolder)
{
    std::vector<QString> paths;
    const QDir root(agentFolder);
    if (!root.exists())
        return {};
    QDirIterator it(agentFolder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths.push_back(root.relativeFilePath(it.next()));
    // Unicode scalar order; for these names, byte order.
    std::sort(paths.begin(), paths.end(), [](const QString& a, const QString& b) { return a.toUcs4() < b.toUcs4(); });
    std::vector<File> files;
    for (const QString& path : paths) {
        if (!isAgentPath(path))
            continue;
        if (auto made = file(path, root.filePath(path)))
            files.push_back(*made);
    }
    return files;
}

std::vector<File> inputFiles(const QString& takeFolder)
{
    const auto take = ShareTake::read(takeFolder);
    if (!take)
        return {};
    std::set<QString> names;
    for (const ShareTakeDisplay& display : take->displays) {
        if (!display.input)
            continue;
        const QString name = display.input->section(u'/', -1);
        if (isInputName(name))
            names.insert(name);
    }
    std::vector<File> files;
    const QDir folder(takeFolder);
    for (const QString& name : names) {
        auto made = file(name, folder.filePath(name));
        if (made && made->bytes >= 1 && made->bytes <= inputLimit)
            files.push_back(*made);
    }
    return files;
}

std::optional<ShareDocumentVideo> video(const QString& takeFolder)
{
    const auto take = ShareTake::read(takeFolder);
    if (!take)
        return std::nullopt;
    const auto display = take->shareDisplay();
    if (!display)
        return std::nullopt;
    const int w = std::max(display->pixelWidth, 2);
    const int h = std::max(display->pixelHeight, 2);
    const int longest = std::max(w, h);
    return ShareDocumentVideo{display->number, shareVideoSide(w, longest), shareVideoSide(h, longest)};
}

QByteArray readNow(const QString& location, qint64 offset, qint64 count)
{
    // A link swapped in after the listing must not send some other readable file.
    const int fd = ::open(QFile::encodeName(location).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        throw foundation::FileError::posix(errno);
    const Closer closer{fd};
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        throw foundation::FileError::posix(errno);
    if (!S_ISREG(status.st_mode))
        throw foundation::FileError::posix(EINVAL);
    QByteArray bytes(count, Qt::Uninitialized);
    qint64 done = 0;
    while (done < count) {
        const ssize_t got = ::pread(fd, bytes.data() + done, size_t(count - done), off_t(offset + done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw foundation::FileError::posix(errno);
        }
        if (got == 0)
            break;
        done += got;
    }
    if (done < count)
        throw ShareServiceError(ShareFailure::exportFailed);
    return bytes;
}

QCoro::Task<QByteArray> read(QString location, qint64 offset, qint64 count)
{
    struct Outcome {
        QByteArray bytes;
        std::exception_ptr error;
    };
    QFuture<Outcome> future = QtConcurrent::run([location, offset, count] {
        Outcome outcome;
        try {
            outcome.bytes = readNow(location, offset, count);
        } catch (...) {
            outcome.error = std::current_exception();
        }
        return outcome;
    });
    Outcome outcome = co_await future;
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    co_return std::move(outcome.bytes);
}

} // namespace vl::share::ShareDocumentFiles
