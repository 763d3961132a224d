#include "platform/installation/simulated_application_installation.h"

#include "platform/installation/local_installation_files.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace vl::platform {

namespace files = installation_files;

namespace {

QString clean(const QString& path)
{
    return QDir::cleanPath(path);
}

} // namespace

SimulatedApplicationInstallation::SimulatedApplicationInstallation(QString root)
    : m_root(clean(root))
    , m_trash(std::make_unique<PrivateTrash>(QDir(m_root).filePath(QStringLiteral("Trash"))))
{
    QDir(m_root).mkpath(QStringLiteral("home"));
}

void SimulatedApplicationInstallation::makeBundle(const QString& bundlePath, const std::optional<QString>& bundleVersion)
{
    const QString contents = QDir(bundlePath).filePath(QStringLiteral("Contents"));
    QDir().mkpath(contents);
    QJsonObject information{{QStringLiteral("CFBundleIdentifier"), identifier}};
    if (bundleVersion)
        information.insert(QStringLiteral("CFBundleVersion"), *bundleVersion);
    QFile file(QDir(contents).filePath(QStringLiteral("Info.json")));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QJsonDocument(information).toJson());
}

QString SimulatedApplicationInstallation::homeFolder() const
{
    return QDir(m_root).filePath(QStringLiteral("home"));
}

QString SimulatedApplicationInstallation::systemApplicationsFolder() const
{
    return QDir(m_root).filePath(QStringLiteral("Applications"));
}

std::optional<QString> SimulatedApplicationInstallation::translocatedOriginal(const QString& bundlePath) const
{
    const auto found = translocations.constFind(clean(bundlePath));
    if (found == translocations.constEnd())
        return std::nullopt;
    return *found;
}

std::optional<QVariant> SimulatedApplicationInstallation::bundleInformation(const QString& bundlePath) const
{
    QFile file(QDir(bundlePath).filePath(QStringLiteral("Contents/Info.json")));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    return document.toVariant();
}

std::optional<QString> SimulatedApplicationInstallation::volumeOf(const QString& path) const
{
    const QString item = clean(path);
    QString best = QStringLiteral("/");
    for (const QString& mountPoint : mountPoints) {
        const QString candidate = clean(mountPoint);
        if ((item == candidate || item.startsWith(candidate + QLatin1Char('/'))) && candidate.size() > best.size())
            best = candidate;
    }
    return best;
}

std::optional<QVariant> SimulatedApplicationInstallation::attachedDiskImages()
{
    runs.append({hdiutil, {QStringLiteral("info"), QStringLiteral("-plist")}});
    return diskImages;
}

bool SimulatedApplicationInstallation::itemExists(const QString& path) const
{
    return files::itemExists(path);
}

bool SimulatedApplicationInstallation::isWritable(const QString& path) const
{
    return files::itemExists(path) && !unwritable.contains(clean(path));
}

bool SimulatedApplicationInstallation::makeFolder(const QString& path)
{
    return files::makeFolder(path);
}

std::optional<QString> SimulatedApplicationInstallation::makeItemReplacementFolder(const QString& destination)
{
    if (failingReplacementFolders.contains(clean(destination)))
        return std::nullopt;
    const QString folder = QDir(m_root).filePath(QStringLiteral("ItemReplacement/") + QString::number(++m_replacementFolders));
    if (!files::makeFolder(folder))
        return std::nullopt;
    return folder;
}

bool SimulatedApplicationInstallation::copyItem(const QString& from, const QString& to)
{
    if (failingCopies.contains(clean(from)))
        return false;
    return files::copyItem(from, to);
}

bool SimulatedApplicationInstallation::moveItem(const QString& from, const QString& to)
{
    if (failingMovesFrom.contains(clean(from)) || failingMovesTo.contains(clean(to)))
        return false;
    return files::moveItem(from, to);
}

bool SimulatedApplicationInstallation::removeItem(const QString& path)
{
    return files::removeItem(path);
}

bool SimulatedApplicationInstallation::removeEmptyFolder(const QString& path)
{
    return files::removeEmptyFolder(path);
}

void SimulatedApplicationInstallation::removeQuarantine(const QString& path)
{
    quarantineRemovals.append(clean(path));
}

bool SimulatedApplicationInstallation::moveToTrash(const QString& path)
{
    if (failingTrash.contains(clean(path)))
        return false;
    return m_trash->moveToTrash(path) == 0;
}

std::vector<ApplicationInstallation::RunningCopy>
SimulatedApplicationInstallation::runningCopies(const QString& bundleIdentifier) const
{
    return bundleIdentifier == identifier ? copies : std::vector<RunningCopy>{};
}

void SimulatedApplicationInstallation::requestTermination(qint64 processIdentifier)
{
    terminationRequests.append(processIdentifier);
}

bool SimulatedApplicationInstallation::isRunning(qint64 processIdentifier) const
{
    for (const auto& copy : copies) {
        if (copy.processIdentifier == processIdentifier)
            return true;
    }
    return false;
}

ApplicationInstallation::ProcessResult SimulatedApplicationInstallation::run(const QString& program,
                                                                             const QStringList& arguments)
{
    runs.append({program, arguments});
    return processResults.value(program, ProcessResult{});
}

bool SimulatedApplicationInstallation::startDetached(const QString& program, const QStringList& arguments)
{
    detachedStarts.append({program, arguments});
    return !refusesDetachedStarts;
}

void SimulatedApplicationInstallation::pumpEvents(std::chrono::milliseconds slice)
{
    ++pumps;
    m_elapsed += slice;
    // Copies asked to quit end while events are delivered, unless they ignore the request.
    std::erase_if(copies, [this](const RunningCopy& copy) {
        return terminationRequests.contains(copy.processIdentifier) && !ignoresTermination.contains(copy.processIdentifier);
    });
}

} // namespace vl::platform
