#include "capabilities/clipboard/clipboard_source_tracker.h"

#include "capabilities/clipboard/clipboard_pasteboard_types.h"
#include "core/web_page_host.h"

#include <QLocale>

#include <set>

namespace vl::clipboard {

namespace {

const std::set<QString>& commonSecondLevelLabels()
{
    static const std::set<QString> labels{QStringLiteral("co"), QStringLiteral("com"), QStringLiteral("net"),
                                          QStringLiteral("org"), QStringLiteral("gov"), QStringLiteral("edu"),
                                          QStringLiteral("ac"), QStringLiteral("ne"), QStringLiteral("or"),
                                          QStringLiteral("go")};
    return labels;
}

bool isLetterOrNumber(QChar c)
{
    return c.isLetterOrNumber();
}

} // namespace

ClipboardSourceTracker::ClipboardSourceTracker(ClipboardSourceAppReader reader)
    : m_reader(std::move(reader))
{
}

void ClipboardSourceTracker::forgetSamples()
{
    m_latest.reset();
    m_previous.reset();
}

void ClipboardSourceTracker::recordSample()
{
    m_previous = m_latest;
    Sample sample;
    sample.app = m_reader.frontmost ? m_reader.frontmost() : std::nullopt;
    sample.uptime = m_reader.uptime ? m_reader.uptime() : 0;
    m_latest = sample;
}

std::optional<ClipboardSourceApp> ClipboardSourceTracker::sampledApp(const std::optional<Sample>& latest,
                                                                     const std::optional<Sample>& previous)
{
    if (!latest && !previous)
        return std::nullopt;
    if (!latest)
        return previous->app;
    if (!previous || !previous->app)
        return latest->app;
    if (latest->app == previous->app)
        return latest->app;
    if (latest->uptime - previous->uptime <= 1.0)
        return previous->app;
    return latest->app;
}

std::optional<ClipboardSourceApp> ClipboardSourceTracker::sourceApp(
    const platform::PasteboardItem& item, const std::optional<platform::RunningApplication>& owner) const
{
    if (const auto marker = item.data(pasteboardTypes::sourceMarker)) {
        const QString identifier = QString::fromUtf8(*marker).trimmed();
        if (identifier.isEmpty() || !m_reader.application)
            return std::nullopt;
        return m_reader.application(identifier);
    }
    // The owner is known for certain; the front window only suggests who copied.
    if (owner)
        return sourceAppOf(*owner);
    return sampledApp(m_latest, m_previous);
}

std::optional<ClipboardSourceApp> ClipboardSourceTracker::sourceAppOf(const platform::RunningApplication& application)
{
    if (application.name.isEmpty())
        return std::nullopt;
    ClipboardSourceApp app;
    app.name = application.name;
    if (!application.bundleIdentifier.isEmpty())
        app.bundleIdentifier = application.bundleIdentifier;
    return app;
}

std::optional<QString> ClipboardSourceTracker::sourceDomain(const platform::PasteboardItem& item)
{
    for (const QString& type : {pasteboardTypes::chromiumSourceURL, pasteboardTypes::mozillaSourceURL}) {
        if (const auto data = item.data(type))
            return core::WebPageHost::publicHost(pasteboardTypes::decodeAddress(*data));
    }
    return std::nullopt;
}

bool ClipboardSourceTracker::matchesAtWordStart(const QString& query, const QString& text)
{
    if (query.isEmpty() || text.isEmpty())
        return false;
    const QLocale locale;
    const QString folded = locale.toLower(query);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!isLetterOrNumber(c))
            continue;
        bool starts = i == 0;
        if (!starts) {
            const QChar before = text.at(i - 1);
            starts = !isLetterOrNumber(before) || (before.isLower() && c.isUpper())
                     || (before.isNumber() && c.isLetter());
        }
        if (starts && locale.toLower(text.mid(i, query.size())) == folded)
            return true;
    }
    return false;
}

bool ClipboardSourceTracker::domainMatches(const QString& query, const QString& domain)
{
    const QString lowered = query.toLower();
    if (lowered.isEmpty())
        return false;
    const QStringList labels = domain.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (labels.size() < 2)
        return false;
    qsizetype starts = labels.size() - 1;
    if (labels.size() >= 3 && labels.last().size() == 2 && commonSecondLevelLabels().count(labels.at(labels.size() - 2)))
        starts = labels.size() - 2;
    for (qsizetype i = 0; i < starts; ++i) {
        const QString tail = labels.mid(i).join(QLatin1Char('.'));
        if (!tail.startsWith(lowered))
            continue;
        if (labels.at(i) == QLatin1String("www") && lowered.size() <= 4)
            continue;
        return true;
    }
    return false;
}

} // namespace vl::clipboard
