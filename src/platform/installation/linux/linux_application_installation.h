#pragma once

// The application installation on Linux. Vellumet is installed by its package (or run from its
// build folder), which puts it where it belongs, so the application always reports itself in
// place and the move into an Applications folder is never offered. The remaining operations work
// on the local system (files, processes, the desktop Trash) so that the type is complete, but
// Linux has neither translocation nor attached disk images.
#include "platform/installation/application_installation.h"

#include <QElapsedTimer>

namespace vl::platform {

class LinuxApplicationInstallation final : public ApplicationInstallation {
public:
    LinuxApplicationInstallation();

    bool isApplicationInPlace() const override { return true; }
    QString homeFolder() const override;
    QString systemApplicationsFolder() const override;
    // The folder of the executable: the build folder, or the package's program folder.
    QString runningBundlePath() const override;
    QString bundleIdentifier() const override;
    qint64 processIdentifier() const override;
    uint userIdentifier() const override;
    std::optional<QString> translocatedOriginal(const QString&) const override { return std::nullopt; }
    // "share/vellumet/Info.json" inside the folder.
    std::optional<QVariant> bundleInformation(const QString& bundlePath) const override;
    std::optional<QString> volumeOf(const QString& path) const override;
    std::optional<QVariant> attachedDiskImages() override { return std::nullopt; }
    QString openTool() const override;
    QString diskImageTool() const override { return QString(); }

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

    std::vector<RunningCopy> runningCopies(const QString&) const override { return {}; }
    void requestTermination(qint64 processIdentifier) override;
    bool isRunning(qint64 processIdentifier) const override;
    ProcessResult run(const QString& program, const QStringList& arguments) override;
    bool startDetached(const QString& program, const QStringList& arguments) override;

    std::chrono::milliseconds elapsed() const override;
    void pumpEvents(std::chrono::milliseconds slice) override;

private:
    QElapsedTimer m_timer;
};

} // namespace vl::platform
