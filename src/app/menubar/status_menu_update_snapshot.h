#pragma once

// What the status menu reads of the update state: whether a check or a restart is possible, which
// badge "Check for Updates…" carries and the one-line status for its tool tip. The application
// lifecycle fills it from the update controller's snapshot; before that the menu sees the initial
// value: updates unavailable, nothing possible, no badge.
#include <QString>

#include <optional>

namespace vl::app {

struct StatusMenuUpdateSnapshot {
    bool canCheck = false;
    bool canRestart = false;
    // The status is available, downloading, downloaded, ready to restart or deferred.
    bool statusNamesAnUpdate = false;
    // The version of an update known to exist.
    std::optional<QString> knownUpdate;
    // The one-line status ("Version 2.1 is available", "Vellumet is up to date", ...).
    QString statusText = QStringLiteral("Updates unavailable");

    friend bool operator==(const StatusMenuUpdateSnapshot&, const StatusMenuUpdateSnapshot&) = default;

    // "update ready" when a restart installs an update, "update available" when one is known or
    // on its way, else none.
    std::optional<QString> badgePhrase() const
    {
        if (canRestart)
            return QStringLiteral("update ready");
        if (statusNamesAnUpdate || knownUpdate)
            return QStringLiteral("update available");
        return std::nullopt;
    }
};

} // namespace vl::app
