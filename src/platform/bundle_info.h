#pragma once

// The application's bundle information: identity, version and the deployment settings that a
// build is given. It is read from "share/vellumet/Info.json" beside the executable (a JSON object
// of texts, keys as named below); an environment variable of the same name as a key replaces the
// file's value, and one that is set but empty removes it. A key that is missing, not a text, or
// empty is absent: the features that need it (sharing, crash reports, updates) stay unavailable.
//
// A file that is missing, not JSON, or not an object yields no values and one "bundle-info" log
// line; nothing here fails.
#include <QMap>
#include <QProcessEnvironment>
#include <QString>

#include <optional>

namespace vl::platform {

class BundleInfo {
public:
    static inline const QString bundleIdentifierKey = QStringLiteral("CFBundleIdentifier");
    static inline const QString versionKey = QStringLiteral("CFBundleShortVersionString");
    static inline const QString buildKey = QStringLiteral("CFBundleVersion");
    static inline const QString shareServiceURLKey = QStringLiteral("VLShareServiceURL");
    static inline const QString crashReportsDSNKey = QStringLiteral("VLCrashReportsDSN");
    static inline const QString feedURLKey = QStringLiteral("SUFeedURL");
    static inline const QString publicEDKeyKey = QStringLiteral("SUPublicEDKey");

    // Reads `infoFilePath` once; `environment` is consulted on every lookup.
    BundleInfo(const QString& infoFilePath, QProcessEnvironment environment);
    // Values given directly (no file), with an empty environment.
    static BundleInfo fromValues(const QMap<QString, QString>& values);

    // The running application's information: the Info.json beside the executable and the
    // process environment, read on first use. Thread-safe.
    static const BundleInfo& main();
    // Tests: replaces what main() answers; none goes back to reading the file on next use.
    static void setMainForTesting(std::optional<BundleInfo> info);
    // "<application folder>/share/vellumet/Info.json".
    static QString defaultInfoFilePath();

    // Any key: the environment's value when the variable is set, else the file's.
    std::optional<QString> value(const QString& key) const;

    std::optional<QString> bundleIdentifier() const { return value(bundleIdentifierKey); }
    std::optional<QString> version() const { return value(versionKey); }
    std::optional<QString> build() const { return value(buildKey); }
    std::optional<QString> shareServiceURL() const { return value(shareServiceURLKey); }
    std::optional<QString> crashReportsDSN() const { return value(crashReportsDSNKey); }
    std::optional<QString> feedURL() const { return value(feedURLKey); }
    std::optional<QString> publicEDKey() const { return value(publicEDKeyKey); }

private:
    BundleInfo() = default;

    QMap<QString, QString> m_fileValues;
    QProcessEnvironment m_environment;
};

} // namespace vl::platform
