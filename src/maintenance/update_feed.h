#pragma once

// The update feed: an RSS document whose items describe releases. Each item carries its version,
// the oldest and newest system versions it runs on (os-release VERSION_ID), its processor
// architecture, Markdown-like release notes and an enclosure (address, length in bytes, Ed25519
// signature in Base64):
//
//   <item><vl:version>0.2.0</vl:version><vl:minimumSystemVersion>12</vl:minimumSystemVersion>
//     <vl:architecture>x86_64</vl:architecture><description>notes</description>
//     <enclosure url="https://…/vellumet-0.2.0.tar.gz" length="123" vl:edSignature="…"/></item>
//
// Names are matched by their local part, so the prefix may be any. Items that lack a version, a
// usable enclosure address or a signature are left out.
#include "maintenance/update_engine.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vl::maintenance {

struct UpdateFeed {
    static constexpr qint64 maximumSize = 1024 * 1024;

    std::vector<UpdateItem> items;

    // None when the text is not a well-formed feed or exceeds `maximumSize`.
    static std::optional<UpdateFeed> parse(const QByteArray& document);

    struct Host {
        QString runningVersion;
        QString systemVersion; // VERSION_ID of os-release; empty when unknown
        QString architecture;  // as QSysInfo::currentCpuArchitecture() writes it
        // Installed and waiting for a restart: nothing up to it is offered again.
        std::optional<QString> installedVersion;
        // Swapped back for failing to reach ready: never offered again.
        QStringList refusedVersions;
    };
    struct Choice {
        std::optional<UpdateItem> item;           // the update to offer
        std::optional<UpdateEngineError> noUpdate; // else: why there is none (code 1001)
    };
    // The newest item newer than the running and the installed version, skipped and refused
    // versions left out; when the newest
    // such item does not fit this system, the reason (3, 4 or 5) instead. Without a newer item,
    // reason 1 when the running version is listed or older than the newest, else reason 2.
    Choice choose(const Host& host, const std::optional<QString>& skippedVersion = std::nullopt) const;
};

// VERSION_ID of /etc/os-release (or /usr/lib/os-release); empty when absent.
QString osReleaseVersionId(const QString& root = QStringLiteral("/"));

} // namespace vl::maintenance
