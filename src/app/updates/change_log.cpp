#include "app/updates/change_log.h"

#include "app/composition/capability_table.h"
#include "core/capability.h"
#include "platform/bundle_info.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QStringDecoder>

#include <algorithm>
#include <utility>

namespace vl::app {

namespace {

// The release notes' text; none when the file cannot be read or is not UTF-8.
std::optional<QString> readText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

std::vector<Changelog::Entry> Changelog::read(const QString& folder, const std::optional<ReleaseVersion>& limit)
{
    const QDir directory(folder);
    if (folder.isEmpty() || !directory.exists())
        return {};
    std::vector<std::pair<ReleaseVersion, Entry>> found;
    const QStringList names =
        directory.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System, QDir::Unsorted);
    for (const QString& name : names) {
        if (!name.endsWith(QStringLiteral(".md")))
            continue;
        const QString stem = name.chopped(3);
        if (!stem.startsWith(QLatin1Char('v')) || stem.contains(QLatin1Char('/')))
            continue;
        const auto version = ReleaseVersion::parse(QStringView(stem).mid(1));
        if (!version)
            continue;
        if (limit && *limit < *version)
            continue;
        const auto text = readText(directory.filePath(name));
        if (!text)
            continue;
        found.push_back({*version, Entry{version->description, *text}});
    }
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return b.first < a.first; });
    std::vector<Entry> entries;
    entries.reserve(found.size());
    for (auto& item : found)
        entries.push_back(std::move(item.second));
    return entries;
}

std::optional<QString> Changelog::versionDescription(const platform::BundleInfo& bundle)
{
    const auto text = bundle.version();
    if (!text)
        return std::nullopt;
    const auto version = ReleaseVersion::parse(*text);
    if (!version)
        return std::nullopt;
    return version->description;
}

std::vector<Changelog::Entry> Changelog::load(const platform::BundleInfo& bundle, const QString& resourcesFolder)
{
    std::optional<ReleaseVersion> limit;
    if (const auto text = bundle.version())
        limit = ReleaseVersion::parse(*text);
    return read(QDir(resourcesFolder).filePath(QStringLiteral("ReleaseNotes")), limit);
}

QString Changelog::notesForBuild(const QString& notes, const std::function<bool(const QString& key)>& isBuilt)
{
    static const QRegularExpression tag(QStringLiteral("\\s*<!--\\s*capability:\\s*([A-Za-z]+)\\s*-->\\s*$"));
    static const QRegularExpression boldName(QStringLiteral("\\*\\*([^*]+)\\*\\*"));
    QStringList kept;
    QStringList missing;
    bool dropping = false;
    for (const QString& line : notes.split(QLatin1Char('\n'))) {
        // A dropped item's continuation lines are indented.
        if (dropping && line.startsWith(QLatin1Char(' ')) && !line.trimmed().isEmpty())
            continue;
        dropping = false;
        const QRegularExpressionMatch match = tag.match(line);
        if (!match.hasMatch()) {
            kept << line;
            continue;
        }
        QString item = line.left(match.capturedStart());
        if (isBuilt && isBuilt(match.captured(1))) {
            kept << item;
            continue;
        }
        dropping = true;
        const QRegularExpressionMatch name = boldName.match(item);
        missing << (name.hasMatch() ? name.captured(1) : match.captured(1));
    }
    QString result = kept.join(QLatin1Char('\n'));
    if (missing.isEmpty())
        return result;
    while (result.endsWith(QLatin1Char('\n')))
        result.chop(1);
    result += QStringLiteral("\n\n## Not in this build\n\n");
    for (const QString& name : missing)
        result += QStringLiteral("- ") + name + QStringLiteral(": shown in the settings as not available.\n");
    return result;
}

const std::vector<Changelog::Entry>& Changelog::releases()
{
    static const std::vector<Entry> releases = [] {
        std::vector<Entry> entries = load(platform::BundleInfo::main(), resourcesFolder());
        for (Entry& entry : entries) {
            entry.notes = notesForBuild(entry.notes, [](const QString& key) {
                const auto capability = support::fromString<core::Capability>(key);
                return capability && isBuiltInThisVersion(*capability);
            });
        }
        return entries;
    }();
    return releases;
}

const std::optional<QString>& Changelog::installedVersion()
{
    static const std::optional<QString> version = versionDescription(platform::BundleInfo::main());
    return version;
}

QUrl Changelog::webPage()
{
    return QUrl(QStringLiteral("https://vellumet.app/changelog"));
}

QString Changelog::resourcesFolder()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("share/vellumet"));
}

} // namespace vl::app
