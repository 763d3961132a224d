#pragma once

// What moving the application into an Applications folder needs of the system: where the running
// application lies (and where it really lies when the system runs it from a translocated copy),
// its bundle information, the attached disk images, file operations on application bundles,
// running copies of the application, child processes, and a way to wait while events are still
// delivered.
//
// On a Mac the application arrives as a bundle that the user may start from anywhere. On Linux,
// Vellumet is installed by its package or its build: LinuxApplicationInstallation reports the
// application as in place and the move is never offered. SimulatedApplicationInstallation lets
// tests run the whole move on real files in a folder of their own.
//
// Main thread only.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <chrono>
#include <optional>
#include <vector>

namespace vl::platform {

class ApplicationInstallation {
public:
    struct ProcessResult {
        bool launched = false;
        int exitStatus = -1;
        QByteArray standardOutput;

        friend bool operator==(const ProcessResult&, const ProcessResult&) = default;
    };

    struct RunningCopy {
        qint64 processIdentifier = 0;
        QString bundlePath;

        friend bool operator==(const RunningCopy&, const RunningCopy&) = default;
    };

    virtual ~ApplicationInstallation() = default;

    // ---- where the application is -----------------------------------------------------------
    // The platform keeps the application in its place itself: there is nothing to offer.
    virtual bool isApplicationInPlace() const = 0;
    virtual QString homeFolder() const = 0;
    // The system-wide Applications folder ("/Applications" on a Mac).
    virtual QString systemApplicationsFolder() const = 0;
    virtual QString runningBundlePath() const = 0;
    virtual QString bundleIdentifier() const = 0;
    virtual qint64 processIdentifier() const = 0;
    // The numeric identifier of the current user.
    virtual uint userIdentifier() const = 0;
    // Where a translocated bundle really lies; none when it is not translocated or the system
    // cannot tell.
    virtual std::optional<QString> translocatedOriginal(const QString& bundlePath) const = 0;
    // The bundle's information property list, read; none when it cannot be read.
    virtual std::optional<QVariant> bundleInformation(const QString& bundlePath) const = 0;
    // The mount point of the volume the item lies on; none when unknown.
    virtual std::optional<QString> volumeOf(const QString& path) const = 0;
    // The disk-image tool's list of attached images ("images", each with "image-path" and
    // "system-entities" holding "mount-point"s), read; none when the tool cannot run or its
    // output cannot be read.
    virtual std::optional<QVariant> attachedDiskImages() = 0;
    // The tool that opens an application, and the disk-image tool (for detaching).
    virtual QString openTool() const = 0;
    virtual QString diskImageTool() const = 0;

    // ---- files --------------------------------------------------------------------------------
    virtual bool itemExists(const QString& path) const = 0;
    virtual bool isWritable(const QString& path) const = 0;
    // Creates the folder with every missing folder above it; true when it exists afterwards.
    virtual bool makeFolder(const QString& path) = 0;
    // A new, empty folder on the destination's volume in which a replacement can be prepared.
    virtual std::optional<QString> makeItemReplacementFolder(const QString& destination) = 0;
    // Copies a file or a folder with everything in it; `to` must not exist.
    virtual bool copyItem(const QString& from, const QString& to) = 0;
    // Renames an item; `to` must not exist.
    virtual bool moveItem(const QString& from, const QString& to) = 0;
    // Removes a file or a folder with everything in it.
    virtual bool removeItem(const QString& path) = 0;
    // Removes the folder only when it is empty.
    virtual bool removeEmptyFolder(const QString& path) = 0;
    // Removes the download quarantine from the item and from everything inside it, without
    // following symbolic links; errors are ignored.
    virtual void removeQuarantine(const QString& path) = 0;
    virtual bool moveToTrash(const QString& path) = 0;

    // ---- processes ----------------------------------------------------------------------------
    // Running applications with the bundle identifier, this process included.
    virtual std::vector<RunningCopy> runningCopies(const QString& bundleIdentifier) const = 0;
    virtual void requestTermination(qint64 processIdentifier) = 0;
    virtual bool isRunning(qint64 processIdentifier) const = 0;
    // Runs a program to its end: standard output read, standard error discarded.
    virtual ProcessResult run(const QString& program, const QStringList& arguments) = 0;
    // Starts a program that outlives this process; false when it could not be started.
    virtual bool startDetached(const QString& program, const QStringList& arguments) = 0;

    // ---- waiting ------------------------------------------------------------------------------
    // Monotonic time, for measuring how long a wait has lasted.
    virtual std::chrono::milliseconds elapsed() const = 0;
    // Lets events be delivered for about this long (terminations, repaints).
    virtual void pumpEvents(std::chrono::milliseconds slice) = 0;
};

} // namespace vl::platform
