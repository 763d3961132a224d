#pragma once

// A per-user installation: every version in its own folder below ~/.local/opt/vellumet, the link
// "current" naming the running one and "previous" the one before, and ~/.local/bin/vellumet
// pointing at current/vellumet. A new version is unpacked into "<version>.partial", renamed into
// place, and made current by renaming a fresh link over "current", so a crash at any moment
// leaves either the old or the new version whole. A new version that twice fails to reach ready
// is swapped back for the previous one.
#include <QString>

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
    // "previous" and the launcher link in place. The new version starts unconfirmed.
    bool activate(const QString& version);

    // At start, before anything else, for the version that runs: counts a start of an
    // unconfirmed new version; at the third start of one that never reached ready, swaps
    // "current" back to "previous" and answers the executable to run instead.
    std::optional<QString> noteStart(const QString& runningVersion);
    // The running version reached ready: it is confirmed and no longer counted.
    void confirmReady(const QString& runningVersion);

    static constexpr int allowedFailedStarts = 2;

private:
    bool pointLink(const QString& linkPath, const QString& target) const;
    std::optional<QString> linkTarget(const QString& linkPath) const;
    QString stateFile() const;

    QString m_home;
};

} // namespace vl::maintenance
