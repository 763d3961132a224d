#pragma once

// One event of the crash reporter: a crash, a hang or a problem report, as it is scrubbed, stored
// as an envelope and sent. Only the parts the reporter fills in or the scrubber changes exist.
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <map>
#include <optional>
#include <vector>

namespace vl::maintenance {

struct CrashFrame {
    std::optional<QString> imagePath;   // the file the code belongs to
    std::optional<QString> fileName;    // source file, relative to the source root when known
    std::optional<QString> function;    // demangled
    std::optional<int> line;
    quint64 instructionAddress = 0;
    std::optional<QString> contextLine;
    QStringList preContext;
    QStringList postContext;
    std::optional<QJsonObject> variables;

    friend bool operator==(const CrashFrame&, const CrashFrame&) = default;
};

struct CrashStackTrace {
    std::vector<CrashFrame> frames; // outermost first, as the envelope wants them

    friend bool operator==(const CrashStackTrace&, const CrashStackTrace&) = default;
};

struct CrashMechanism {
    QString type;
    std::optional<QString> description;
    std::optional<QJsonObject> data;
    bool handled = false;

    friend bool operator==(const CrashMechanism&, const CrashMechanism&) = default;
};

struct CrashException {
    QString type;
    std::optional<QString> value;
    std::optional<CrashMechanism> mechanism;
    std::optional<CrashStackTrace> stacktrace;

    friend bool operator==(const CrashException&, const CrashException&) = default;
};

struct CrashThread {
    qint64 id = 0;
    bool crashed = false;
    std::optional<CrashStackTrace> stacktrace;

    friend bool operator==(const CrashThread&, const CrashThread&) = default;
};

struct CrashDebugImage {
    std::optional<QString> codeFile;
    QString debugId; // the build id as the envelope writes it
    QString codeId;  // the build id in hexadecimal
    quint64 imageAddress = 0;
    quint64 imageSize = 0;

    friend bool operator==(const CrashDebugImage&, const CrashDebugImage&) = default;
};

struct CrashBreadcrumb {
    QString category;
    QString message;

    friend bool operator==(const CrashBreadcrumb&, const CrashBreadcrumb&) = default;
};

struct CrashUser {
    std::optional<QString> id;
    std::optional<QString> email;

    friend bool operator==(const CrashUser&, const CrashUser&) = default;
};

struct CrashReportEvent {
    enum class Level { debug, info, warning, error, fatal };

    QUuid eventId;
    Level level = Level::info;
    double timestamp = 0; // seconds since 1970
    std::optional<QString> message;
    std::map<QString, QString> tags;
    QStringList fingerprint;
    std::map<QString, QJsonObject> contexts;
    std::optional<CrashUser> user;
    std::optional<QString> serverName;
    std::optional<QJsonObject> request;
    std::optional<QJsonObject> extra;
    std::optional<QString> error; // an attached error object, as text
    std::vector<CrashException> exceptions;
    std::vector<CrashThread> threads;
    std::optional<CrashStackTrace> stacktrace;
    std::vector<CrashDebugImage> debugImages;
    std::vector<CrashBreadcrumb> breadcrumbs;
    std::optional<QString> release;
    QString environment;

    static QString levelName(Level level);
    // The event as the JSON object of the envelope's event item.
    QJsonObject toJson() const;

    friend bool operator==(const CrashReportEvent&, const CrashReportEvent&) = default;
};

} // namespace vl::maintenance
