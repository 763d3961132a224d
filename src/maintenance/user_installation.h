#pragma once

// A per-user installation: every version in its own folder below ~/.local/opt/vellumet, the link
// "current" naming the running one and "previous" the one before, and ~/.local/bin/vellumet
// pointing at the installation's launcher, which starts current/vellumet. A new version is
// unpacked into "<version>.partial", renamed into place, and made current by renaming a fresh
// link over "current", so a crash at any moment leaves either the old or the new version whole.
// The folder "current" names and the running version's are never removed or rewritten.
//
// A new version that twice fails to reach ready is swapped back for the previous one and
// remembered, so that it is not offered again. Its starts are counted by the launcher, which the
// version before it wrote, so that a version that cannot even reach its own code (a missing
// library) is counted too; a start that bypasses the launcher counts itself.
#include <QString>
#include <QStringList>

#include <optional>

namespace vl::maintenance {

class UserInstallation {
public:
    // `home` stands for the user's home folder (tests give a temporary one).
    explicit UserInstallation(QString home);

    QString root() const;            // ~/.local/opt/vellumet
    QString versionFolder(const QString& version) const;
    QString partialFolder(const QString& version) const;
    QString launcherLink() const;    // ~/.local/bin/vellumet
    QString currentExecutable() const; // root/current/vellumet

    std::optional<QString> currentVersion() const;
    std::optional<QString> previousVersion() const;

    // Whether `executable` (resolved) lies in a version folder of this installation.
    bool contains(const QString& executable) const;

    // A fresh, empty "<version>.partial" folder (an earlier one is removed); none when it cannot
    // be made.
    std::optional<QString> preparePartial(const QString& version) const;
    // Renames the partial folder into place and swaps "current" to it, keeping the old one as
    // "previous" (unless the old one never ran: then the one before stays) and the launcher in
    // place. The new version starts unconfirmed. Refused for the version "current" names, the
    // running one and "previous": their folders are in use.
    bool activate(const QString& version, const std::optional<QString>& runningVersion = std::nullopt);
    // The version swapped in but not yet confirmed ready (it may not have run at all).
    std::optional<QString> pendingVersion() const;
    // Versions that were swapped back for failing to reach ready, oldest first.
    QStringList rolledBackVersions() const;

    // At start, before anything else, for the version that runs: counts a start of an
    // unconfirmed new version; at the third start of one that never reached ready, swaps
    // "current" back to "previous" and answers the executable to run instead.
    std::optional<QString> noteStart(const QString& runningVersion);
    // The running version reached ready: it is confirmed and no longer counted.
    void confirmReady(const QString& runningVersion);

    QString launcherScript() const; // root/launch
    // Set by the launcher for the process it starts: that start has been counted.
    static constexpr const char* countedStartVariable = "VL_LAUNCHER_COUNTED_START";

    static constexpr int allowedFailedStarts = 2;

private:
    bool pointLink(const QString& linkPath, const QString& target) const;
    std::optional<QString> linkTarget(const QString& linkPath) const;
    bool writeLauncher() const;
    void rollBack(const QString& failed, const QString& previous);
    QString pendingFile() const;
    QString startsFile() const;
    QString rolledBackFile() const;

    QString m_home;
};

} // namespace vl::maintenance
