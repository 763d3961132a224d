#include "app/install/move_to_applications_plan.h"

#include "platform/installation/application_installation.h"

#include <QDir>
#include <QFileInfo>

namespace vl::app {

namespace {

QString clean(const QString& path)
{
    return QDir::cleanPath(path);
}

bool beginsWithFolder(const QString& path, const QString& folder)
{
    return clean(path).startsWith(clean(folder) + QLatin1Char('/'));
}

QString parentFolder(const QString& path)
{
    return QFileInfo(clean(path)).path();
}

std::optional<qint64> decimalInteger(QStringView piece)
{
    bool ok = false;
    const qint64 value = piece.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    // toLongLong accepts surrounding spaces; a version piece may not have them.
    for (QChar c : piece) {
        if (c.isSpace())
            return std::nullopt;
    }
    return value;
}

} // namespace

// ---- disk images --------------------------------------------------------------------------------

std::optional<DiskImage> DiskImage::attached(const QVariant& listing, const QString& volume)
{
    if (listing.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariant images = listing.toMap().value(QStringLiteral("images"));
    if (images.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    const QString wanted = clean(volume);
    for (const QVariant& image : images.toList()) {
        if (image.typeId() != QMetaType::QVariantMap)
            return std::nullopt;
        const QVariantMap fields = image.toMap();
        const QVariant imagePath = fields.value(QStringLiteral("image-path"));
        const QVariant entities = fields.value(QStringLiteral("system-entities"));
        if (imagePath.typeId() != QMetaType::QString || entities.typeId() != QMetaType::QVariantList)
            continue;
        for (const QVariant& entity : entities.toList()) {
            if (entity.typeId() != QMetaType::QVariantMap)
                return std::nullopt;
            const QVariant mountPoint = entity.toMap().value(QStringLiteral("mount-point"));
            if (mountPoint.typeId() == QMetaType::QString && clean(mountPoint.toString()) == wanted)
                return DiskImage{volume, imagePath.toString()};
        }
    }
    return std::nullopt;
}

std::optional<DiskImage> DiskImage::hosting(const QString& source, platform::ApplicationInstallation& installation)
{
    const auto volume = installation.volumeOf(source);
    if (!volume)
        return std::nullopt;
    const auto listing = installation.attachedDiskImages();
    if (!listing)
        return std::nullopt;
    auto image = attached(*listing, *volume);
    if (!image)
        return std::nullopt;
    // Only the application's own image counts: detaching or trashing another one would take away
    // something the user attached for a reason of their own.
    const QFileInfo file(image->imageFile);
    if (file.suffix().toLower() != u"dmg" || !file.fileName().toLower().startsWith(u"vellumet-"))
        return std::nullopt;
    return image;
}

// ---- plan -----------------------------------------------------------------------------------------

bool ApplicationsMovePlan::isInsideApplications(const QString& path, const QString& homeFolder,
                                                const QString& systemApplications)
{
    return beginsWithFolder(path, systemApplications)
        || beginsWithFolder(path, QDir(homeFolder).filePath(QStringLiteral("Applications")));
}

QString ApplicationsMovePlan::untranslocated(const QString& bundlePath,
                                             const platform::ApplicationInstallation& installation)
{
    return installation.translocatedOriginal(bundlePath).value_or(bundlePath);
}

std::optional<QString> ApplicationsMovePlan::chooseDestination(const QString& homeFolder, const ItemTest& exists,
                                                               const ItemTest& isWritable,
                                                               const QString& systemApplications)
{
    const QString homeApplications = QDir(homeFolder).filePath(QStringLiteral("Applications"));
    const QString systemCandidate = QDir(systemApplications).filePath(bundleName);
    const QString homeCandidate = QDir(homeApplications).filePath(bundleName);
    for (const QString& candidate : {systemCandidate, homeCandidate}) {
        if (exists(candidate))
            return candidate;
    }
    if (isWritable(systemApplications))
        return systemCandidate;
    if (isWritable(exists(homeApplications) ? homeApplications : homeFolder))
        return homeCandidate;
    return std::nullopt;
}

bool ApplicationsMovePlan::canReplace(const QString& destination, const ItemTest& exists, const ItemTest& isWritable)
{
    if (!exists(destination))
        return true;
    return isWritable(destination) && isWritable(parentFolder(destination));
}

QString ApplicationsMovePlan::bundleVersion(const std::optional<QVariant>& information)
{
    if (!information || information->typeId() != QMetaType::QVariantMap)
        return QString();
    const QVariant version = information->toMap().value(QStringLiteral("CFBundleVersion"));
    return version.typeId() == QMetaType::QString ? version.toString() : QString();
}

std::vector<qint64> ApplicationsMovePlan::versionComponents(QStringView version)
{
    std::vector<qint64> components;
    for (QStringView piece : version.split(QLatin1Char('.'), Qt::SkipEmptyParts))
        components.push_back(decimalInteger(piece).value_or(0));
    return components;
}

bool ApplicationsMovePlan::isOlder(const std::vector<qint64>& a, const std::vector<qint64>& b)
{
    const size_t length = std::max(a.size(), b.size());
    for (size_t index = 0; index < length; ++index) {
        const qint64 left = index < a.size() ? a[index] : 0;
        const qint64 right = index < b.size() ? b[index] : 0;
        if (left != right)
            return left < right;
    }
    return false;
}

std::optional<ApplicationsMovePlan> ApplicationsMovePlan::decide(platform::ApplicationInstallation& installation,
                                                                 QString* runningVersion)
{
    if (installation.isApplicationInPlace())
        return std::nullopt;
    const QString home = installation.homeFolder();
    const QString system = installation.systemApplicationsFolder();
    const QString bundle = installation.runningBundlePath();
    if (isInsideApplications(bundle, home, system))
        return std::nullopt;
    const QString source = untranslocated(bundle, installation);
    if (isInsideApplications(source, home, system))
        return std::nullopt;

    const ItemTest exists = [&installation](const QString& path) { return installation.itemExists(path); };
    const ItemTest writable = [&installation](const QString& path) { return installation.isWritable(path); };

    ApplicationsMovePlan plan;
    plan.source = source;
    plan.destination = chooseDestination(home, exists, writable, system);
    plan.diskImage = DiskImage::hosting(source, installation);
    const QString running = bundleVersion(installation.bundleInformation(bundle));
    std::optional<QString> installed;
    if (plan.destination && exists(*plan.destination))
        installed = bundleVersion(installation.bundleInformation(*plan.destination));
    const bool canWrite = plan.destination && canReplace(*plan.destination, exists, writable);
    plan.trashesSource = !plan.diskImage
        && beginsWithFolder(source, QDir(home).filePath(QStringLiteral("Downloads")))
        && writable(parentFolder(source));

    if (!plan.destination)
        plan.action = Action::cannotInstall();
    else if (installed && !isOlder(*installed, running))
        plan.action = Action::openInstalled();
    else if (canWrite)
        plan.action = Action::install(installed.has_value());
    else
        plan.action = Action::cannotInstall();

    if (runningVersion)
        *runningVersion = running;
    return plan;
}

} // namespace vl::app
