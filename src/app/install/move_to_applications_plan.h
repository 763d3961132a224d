#pragma once

// Deciding whether and where the application moves into an Applications folder: the plan, and the
// functions it is made of. Every failure while deciding is absorbed into the plan (an unreadable
// bundle version is empty, a failed disk-image listing means no disk image, a missing or
// unwritable Applications folder means no destination or no install).
#include <QString>
#include <QStringView>
#include <QVariant>

#include <functional>
#include <optional>
#include <vector>

namespace vl::platform {
class ApplicationInstallation;
}

namespace vl::app {

// The application's own attached disk image that the source lies on.
struct DiskImage {
    QString mountPoint;
    QString imageFile;

    friend bool operator==(const DiskImage&, const DiskImage&) = default;

    // The image hosting the source: its volume, the attached images, and an image file named
    // "vellumet-….dmg" (case ignored); none otherwise.
    static std::optional<DiskImage> hosting(const QString& source, platform::ApplicationInstallation& installation);
    // The attached image (from the disk-image tool's listing) whose mount point is the volume;
    // none when there is none or the listing is not as expected.
    static std::optional<DiskImage> attached(const QVariant& listing, const QString& volume);
};

struct ApplicationsMovePlan {
    struct Action {
        enum class Kind { install, openInstalled, cannotInstall };
        Kind kind = Kind::cannotInstall;
        // install: something already lies at the destination.
        bool replacingOlder = false;

        static Action install(bool replacingOlder) { return {Kind::install, replacingOlder}; }
        static Action openInstalled() { return {Kind::openInstalled, false}; }
        static Action cannotInstall() { return {Kind::cannotInstall, false}; }

        friend bool operator==(const Action&, const Action&) = default;
    };

    using ItemTest = std::function<bool(const QString& path)>;

    // The bundle as it lies on disk, translocation undone.
    QString source;
    std::optional<QString> destination;
    Action action;
    std::optional<DiskImage> diskImage;
    // The source goes to the Trash after a successful install.
    bool trashesSource = false;

    friend bool operator==(const ApplicationsMovePlan&, const ApplicationsMovePlan&) = default;

    static inline const QString bundleName = QStringLiteral("Vellumet.app");

    // The cleaned path begins with the system Applications folder or the home folder's
    // "Applications", followed by "/".
    static bool isInsideApplications(const QString& path, const QString& homeFolder,
                                     const QString& systemApplications = QStringLiteral("/Applications"));
    static QString untranslocated(const QString& bundlePath, const platform::ApplicationInstallation& installation);
    // An existing copy (system folder first, then the home folder's), else the writable system
    // folder, else the home folder's Applications folder when it (or, missing, the home folder)
    // is writable; none otherwise.
    static std::optional<QString> chooseDestination(const QString& homeFolder, const ItemTest& exists,
                                                    const ItemTest& isWritable,
                                                    const QString& systemApplications = QStringLiteral("/Applications"));
    // True when nothing lies there, else only when the item and its folder are writable.
    static bool canReplace(const QString& destination, const ItemTest& exists, const ItemTest& isWritable);
    // "CFBundleVersion" of a bundle information dictionary; empty in every other case.
    static QString bundleVersion(const std::optional<QVariant>& information);
    static std::vector<qint64> versionComponents(QStringView version);
    static bool isOlder(const std::vector<qint64>& a, const std::vector<qint64>& b);
    static bool isOlder(QStringView a, QStringView b) { return isOlder(versionComponents(a), versionComponents(b)); }

    // The whole decision for the running application: none when it already runs from an
    // Applications folder (or the platform keeps it in place). `runningVersion` receives the
    // running bundle's version.
    static std::optional<ApplicationsMovePlan> decide(platform::ApplicationInstallation& installation,
                                                      QString* runningVersion = nullptr);
};

} // namespace vl::app
