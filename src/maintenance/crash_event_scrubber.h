#pragma once

// Removes personal data from a crash, hang or problem-report event before it is stored or sent:
// file paths, quoted names, web and e-mail addresses (also "name@host" without a domain), bare
// domain names, the user's and the computer's names wherever they stand, source lines and
// variables of frames, the request, extra data and attached error, breadcrumbs that are not the
// application's own, and every context not on a fixed list. Every text that stays (message,
// tags, fingerprint, exceptions, breadcrumbs, contexts) is scrubbed. A problem report's message
// keeps its quoted names.
//
// Paths below the user, volume and temporary folders of a Linux system count (home folders,
// /root, /run/user, /media, /mnt, /tmp, /var/tmp, /dev/shm), as does any path below the home
// folder or with the user name as one of its components.
#include "maintenance/crash_event.h"

#include <QRegularExpression>

#include <utility>
#include <vector>

namespace vl::maintenance {

class CrashEventScrubber {
public:
    // `home`, `userName` and `hostName` may be empty.
    CrashEventScrubber(const QString& home, const QString& userName, const QString& hostName = {});

    // The scrubber of this process (home and user of the running user), built once, thread-safe.
    static const CrashEventScrubber& shared();

    QString scrubText(const QString& text) const;
    QString scrubPersonalData(const QString& text) const;
    std::optional<QString> scrubPath(const std::optional<QString>& path) const;
    QJsonValue scrubValue(const QJsonValue& value) const;
    CrashReportEvent& scrub(CrashReportEvent& event) const;

private:
    void scrubFrames(std::optional<CrashStackTrace>& trace) const;
    using Rule = std::pair<QRegularExpression, QString>;
    std::vector<Rule> m_quotedNames;
    std::vector<Rule> m_personalData;
};

// Scrubs in place with the shared scrubber and returns the same event. Safe from any thread.
CrashReportEvent& scrubCrashEvent(CrashReportEvent& event);

} // namespace vl::maintenance
