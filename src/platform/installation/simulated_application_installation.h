#pragma once

// An application installation for tests: real files under a root folder of its own (the home
// folder "<root>/home", the system Applications folder "<root>/Applications", a private Trash
// "<root>/Trash"), with everything else arranged by the test: the running bundle, translocation,
// volumes and attached disk images, running copies of the application and how they react to a
// request to quit, the results of child processes, and failures of single file operations (the
// tests run as root, where permissions cannot make an operation fail).
//
// Waiting is simulated: pumpEvents() advances its own clock by the slice and lets running copies
// that accept termination end. The bundle information is "Contents/Info.json" in the bundle.
#include "platform/files/trash.h"
#include "platform/installation/application_installation.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <functional>
#include <map>
#include <memory>

namespace vl::platform {

class SimulatedApplicationInstallation final : public ApplicationInstallation {
public:
    struct Call {
        QString program;
        QStringList arguments;
        friend bool operator==(const Call&, const Call&) = default;
    };

    explicit SimulatedApplicationInstallation(QString root);

    QString root() const { return m_root; }

    // ---- arranging ------------------------------------------------------------------------------
    bool inPlace = false;
    QString runningBundle;
    QString identifier = QStringLiteral("app.vellumet");
    qint64 pid = 4242;
    uint uid = 501;
    QString open = QStringLiteral("/usr/bin/open");
    QString hdiutil = QStringLiteral("/usr/bin/hdiutil");
    // Translocated bundle → where it really lies.
    QHash<QString, QString> translocations;
    // Mount points of volumes; an item lies on the longest one its path begins with, else on "/".
    QStringList mountPoints;
    // The disk-image tool's listing; none: the tool could not run.
    std::optional<QVariant> diskImages = QVariantMap{{QStringLiteral("images"), QVariantList()}};
    // Paths that report not writable.
    QSet<QString> unwritable;
    // Operations that fail on these paths (the source of a copy, the source or the destination
    // of a move, the item to trash, the destination of a replacement folder).
    QSet<QString> failingCopies;
    QSet<QString> failingMovesFrom;
    QSet<QString> failingMovesTo;
    QSet<QString> failingTrash;
    QSet<QString> failingReplacementFolders;
    // Running copies; those in `ignoresTermination` never end.
    std::vector<RunningCopy> copies;
    QSet<qint64> ignoresTermination;
    // What run() answers per program; an unknown program does not launch.
    QHash<QString, ProcessResult> processResults;
    bool refusesDetachedStarts = false;

    // Writes "<bundle>/Contents/Info.json" with the version (none: without "CFBundleVersion"),
    // creating the bundle folder.
    void makeBundle(const QString& bundlePath, const std::optional<QString>& bundleVersion);

    // ---- what happened -------------------------------------------------------------------------
    QList<qint64> terminationRequests;
    QList<Call> runs;
    QList<Call> detachedStarts;
    QStringList quarantineRemovals;
    int pumps = 0;
    PrivateTrash& trash() { return *m_trash; }

    // ---- ApplicationInstallation ----------------------------------------------------------------
    bool isApplicationInPlace() const override { return inPlace; }
    QString homeFolder() const override;
    QString systemApplicationsFolder() const override;
    QString runningBundlePath() const override { return runningBundle; }
    QString bundleIdentifier() const override { return identifier; }
    qint64 processIdentifier() const override { return pid; }
    uint userIdentifier() const override { return uid; }
    std::optional<QString> translocatedOriginal(const QString& bundlePath) const override;
    std::optional<QVariant> bundleInformation(const QString& bundlePath) const override;
    std::optional<QString> volumeOf(const QString& path) const override;
    std::optional<QVariant> attachedDiskImages() override;
    QString openTool() const override { return open; }
    QString diskImageTool() const override { return hdiutil; }

    bool itemExists(const QString& path) const override;
    bool isWritable(const QString& path) const override;
    bool makeFolder(const QString& path) override;
    std::optional<QString> makeItemReplacementFolder(const QString& destination) override;
    bool copyItem(const QString& from, const QString& to) override;
    bool moveItem(const QString& from, const QString& to) override;
    bool removeItem(const QString& path) override;
    bool removeEmptyFolder(const QString& path) override;
    void removeQuarantine(const QString& path) override;
    bool moveToTrash(const QString& path) override;

    std::vector<RunningCopy> runningCopies(const QString& bundleIdentifier) const override;
    void requestTermination(qint64 processIdentifier) override;
    bool isRunning(qint64 processIdentifier) const override;
    ProcessResult run(const QString& program, const QStringList& arguments) override;
    bool startDetached(const QString& program, const QStringList& arguments) override;

    std::chrono::milliseconds elapsed() const override { return m_elapsed; }
    void pumpEvents(std::chrono::milliseconds slice) override;

private:
    QString m_root;
    std::unique_ptr<PrivateTrash> m_trash;
    std::chrono::milliseconds m_elapsed{0};
    int m_replacementFolders = 0;
};

} // namespace vl::platform
