#include "maintenance/update_feed.h"

#include "maintenance/release_version.h"

#include <QFile>
#include <QUrl>
#include <QXmlStreamReader>

namespace vl::maintenance {

namespace {

UpdateItem readItem(QXmlStreamReader& reader, bool& usable)
{
    UpdateItem item;
    bool hasEnclosure = false;
    while (reader.readNextStartElement()) {
        const auto name = reader.name();
        if (name == QLatin1String("version") || name == QLatin1String("shortVersionString")) {
            item.version = reader.readElementText().trimmed();
        } else if (name == QLatin1String("minimumSystemVersion")) {
            item.minimumSystemVersion = reader.readElementText().trimmed();
        } else if (name == QLatin1String("maximumSystemVersion")) {
            item.maximumSystemVersion = reader.readElementText().trimmed();
        } else if (name == QLatin1String("architecture")) {
            item.architecture = reader.readElementText().trimmed();
        } else if (name == QLatin1String("description") || name == QLatin1String("releaseNotes")) {
            item.notes = reader.readElementText();
        } else if (name == QLatin1String("enclosure")) {
            const auto attributes = reader.attributes();
            for (const auto& attribute : attributes) {
                const auto local = attribute.name();
                if (local == QLatin1String("url"))
                    item.enclosureURL = QUrl(attribute.value().toString(), QUrl::StrictMode);
                else if (local == QLatin1String("length"))
                    item.enclosureLength = attribute.value().toLongLong();
                else if (local == QLatin1String("edSignature"))
                    item.signature = QByteArray::fromBase64(attribute.value().toLatin1());
                else if (local == QLatin1String("version") && item.version.isEmpty())
                    item.version = attribute.value().toString().trimmed();
            }
            hasEnclosure = true;
            reader.skipCurrentElement();
        } else {
            reader.skipCurrentElement();
        }
    }
    usable = hasEnclosure && !item.version.isEmpty() && item.enclosureURL.isValid()
        && item.enclosureURL.scheme() == QLatin1String("https") && item.enclosureLength > 0
        && item.signature.size() == 64 && ReleaseVersion::parse(item.version).has_value();
    return item;
}

} // namespace

std::optional<UpdateFeed> UpdateFeed::parse(const QByteArray& document)
{
    if (document.size() > maximumSize)
        return std::nullopt;
    QXmlStreamReader reader(document);
    UpdateFeed feed;
    bool sawRoot = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isDTD() || reader.tokenType() == QXmlStreamReader::EntityReference)
            return std::nullopt; // no document types, no entities
        if (!reader.isStartElement())
            continue;
        if (!sawRoot) {
            if (reader.name() != QLatin1String("rss"))
                return std::nullopt;
            sawRoot = true;
            continue;
        }
        if (reader.name() == QLatin1String("item")) {
            bool usable = false;
            UpdateItem item = readItem(reader, usable);
            if (usable)
                feed.items.push_back(std::move(item));
        }
    }
    if (reader.hasError() || !sawRoot)
        return std::nullopt;
    return feed;
}

UpdateFeed::Choice UpdateFeed::choose(const Host& host, const std::optional<QString>& skippedVersion) const
{
    const auto runningVersion = ReleaseVersion::parse(host.runningVersion);
    // A version installed and waiting for a restart counts as the one to go beyond.
    const auto installed = host.installedVersion ? ReleaseVersion::parse(*host.installedVersion) : std::nullopt;
    const auto baseline = runningVersion && installed && *runningVersion < *installed ? installed : runningVersion;
    const UpdateItem* newest = nullptr;
    std::optional<ReleaseVersion> newestVersion;
    std::optional<ReleaseVersion> latestListed;
    for (const UpdateItem& item : items) {
        const auto version = ReleaseVersion::parse(item.version);
        if (!version)
            continue;
        if (!latestListed || *latestListed < *version)
            latestListed = version;
        if (baseline && *version <= *baseline)
            continue;
        if ((skippedVersion && item.version == *skippedVersion) || host.refusedVersions.contains(item.version))
            continue;
        if (!newestVersion || *newestVersion < *version) {
            newest = &item;
            newestVersion = version;
        }
    }
    const auto noUpdate = [](int reason, QString architecture = {}) {
        return Choice{std::nullopt, UpdateEngineError{UpdateEngineError::noUpdateCode, reason, std::move(architecture),
                                                      QStringLiteral("no update")}};
    };
    if (!newest) {
        if (runningVersion && latestListed && *runningVersion > *latestListed)
            return noUpdate(NoUpdateReason::onNewerThanLatestVersion);
        return noUpdate(NoUpdateReason::onLatestVersion);
    }
    const auto system = ReleaseVersion::parse(host.systemVersion);
    if (newest->minimumSystemVersion && !newest->minimumSystemVersion->isEmpty()) {
        const auto minimum = ReleaseVersion::parse(*newest->minimumSystemVersion);
        if (!system || (minimum && *system < *minimum))
            return noUpdate(NoUpdateReason::systemIsTooOld);
    }
    if (newest->maximumSystemVersion && !newest->maximumSystemVersion->isEmpty()) {
        const auto maximum = ReleaseVersion::parse(*newest->maximumSystemVersion);
        if (!system || (maximum && *system > *maximum))
            return noUpdate(NoUpdateReason::systemIsTooNew);
    }
    if (newest->architecture && !newest->architecture->isEmpty() && *newest->architecture != host.architecture)
        return noUpdate(NoUpdateReason::hardwareDoesNotSupport, *newest->architecture);
    return Choice{*newest, std::nullopt};
}

QString osReleaseVersionId(const QString& root)
{
    for (const char* path : {"etc/os-release", "usr/lib/os-release"}) {
        QFile file(root + QLatin1String(path));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& raw : file.readAll().split('\n')) {
            const QByteArray line = raw.trimmed();
            if (!line.startsWith("VERSION_ID="))
                continue;
            QByteArray value = line.mid(11);
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
                value = value.mid(1, value.size() - 2);
            return QString::fromUtf8(value);
        }
        return {};
    }
    return {};
}

} // namespace vl::maintenance
