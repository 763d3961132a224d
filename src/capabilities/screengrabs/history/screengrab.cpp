#include "capabilities/screengrabs/history/screengrab.h"

#include "recording/edit/recording_duration_text.h"

#include <QFileInfo>
#include <QLocale>

#include <cmath>

namespace vl::screengrabs {

QStringList IndexedRecording::playbackFiles() const
{
    QStringList files;
    for (const Video& video : videos)
        files << folder + u'/' + video.mixdown.value_or(video.file);
    return files;
}

QStringList IndexedRecording::videoAndMixdownFiles() const
{
    QStringList files;
    for (const Video& video : videos) {
        files << folder + u'/' + video.file;
        if (video.mixdown)
            files << folder + u'/' + *video.mixdown;
    }
    return files;
}

const std::array<ScreengrabAction, 16>& allScreengrabActions()
{
    using A = ScreengrabAction;
    static const std::array<A, 16> all = {A::copy,         A::paste,      A::edit,        A::agent,
                                          A::shareLink,    A::quickLook,  A::showInFinder, A::remove,
                                          A::cancelAgent,  A::copyDocument, A::openDocument, A::copyLink,
                                          A::copyAgentLink, A::openLink,  A::retryShare,  A::stopSharing};
    return all;
}

QString toString(ScreengrabAction action)
{
    static const QStringList names = {"copy",         "paste",        "edit",     "agent",        "shareLink",
                                      "quickLook",    "showInFinder", "delete",   "cancelAgent",  "copyDocument",
                                      "openDocument", "copyLink",     "copyAgentLink", "openLink", "retryShare",
                                      "stopSharing"};
    return names.value(int(action));
}

std::optional<ScreengrabAction> screengrabActionFromString(QStringView text)
{
    for (const ScreengrabAction action : allScreengrabActions()) {
        if (toString(action) == text)
            return action;
    }
    return std::nullopt;
}

QUuid Screengrab::id() const
{
    if (const auto* s = screenshot())
        return s->entry.id;
    return recording()->id;
}

QString Screengrab::title() const
{
    if (const auto* s = screenshot())
        return QFileInfo(s->path).completeBaseName();
    return recordingTitle(recording()->startedAt);
}

QString Screengrab::recordingTitle(const QDateTime& startedAt)
{
    static const QLocale posix(QLocale::C);
    return QStringLiteral("Screen Recording ") + posix.toString(startedAt.toLocalTime(), QStringLiteral("yyyy-MM-dd 'at' HH.mm.ss"));
}

bool Screengrab::isMissing() const
{
    return recording() && recording()->isMissing;
}

QStringList Screengrab::filePaths() const
{
    if (const auto* s = screenshot())
        return {s->path};
    return recording()->playbackFiles();
}

QStringList Screengrab::existingFilePaths() const
{
    if (const auto* s = screenshot())
        return QFileInfo::exists(s->path) ? QStringList{s->path} : QStringList{};
    return recording()->playbackFiles();
}

QString Screengrab::durationText(double seconds)
{
    // The review window writes the same take's times: the card, its facts and the review agree.
    return recording::durationText(seconds);
}

QString Screengrab::lengthText(double seconds)
{
    qint64 s = (std::isfinite(seconds) && seconds > 0) ? qint64(std::floor(seconds)) : 0;
    const qint64 h = s / 3600;
    const qint64 m = (s % 3600) / 60;
    const qint64 r = s % 60;
    QStringList parts;
    const auto unit = [&](qint64 n, const char* one, const char* many) {
        if (n > 0)
            parts << QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
    };
    unit(h, "hour", "hours");
    unit(m, "minute", "minutes");
    unit(r, "second", "seconds");
    return parts.isEmpty() ? QStringLiteral("0 seconds") : parts.join(QStringLiteral(", "));
}

QString Screengrab::summary() const
{
    if (screenshot())
        return QStringLiteral("Screenshot");
    const IndexedRecording& r = *recording();
    if (r.isMissing)
        return QStringLiteral("Recording, moved or deleted");
    QString text = QStringLiteral("Recording, ") + lengthText(r.duration);
    if (r.videos.size() >= 2)
        text += QStringLiteral(", %1 displays").arg(r.videos.size());
    return text;
}

QString Screengrab::thumbnailKey() const
{
    if (const auto* s = screenshot())
        return s->path;
    const IndexedRecording& r = *recording();
    return r.id.toString(QUuid::WithoutBraces).toUpper() + u'-' + r.posterFrame + u'-' +
           (r.isMissing ? QStringLiteral("true") : QStringLiteral("false"));
}

std::vector<Screengrab> Screengrab::merge(const std::vector<IndexedScreenshot>& screenshots,
                                          const std::vector<IndexedRecording>& recordings)
{
    std::vector<Screengrab> result;
    result.reserve(screenshots.size() + recordings.size());
    size_t s = 0;
    size_t r = 0;
    while (s < screenshots.size() && r < recordings.size()) {
        if (recordings[r].startedAt > screenshots[s].entry.capturedAt)
            result.emplace_back(recordings[r++]);
        else
            result.emplace_back(screenshots[s++]);
    }
    while (s < screenshots.size())
        result.emplace_back(screenshots[s++]);
    while (r < recordings.size())
        result.emplace_back(recordings[r++]);
    return result;
}

std::vector<IndexedScreenshot> matchingScreenshots(const std::vector<IndexedScreenshot>& screenshots,
                                                   const QString& query)
{
    const QString needle = query.trimmed();
    if (needle.isEmpty())
        return screenshots;
    std::vector<IndexedScreenshot> result;
    for (const IndexedScreenshot& item : screenshots) {
        if (screenshotMatches(item, needle))
            result.push_back(item);
    }
    return result;
}

QString screenshotSearchText(const IndexedScreenshot& screenshot)
{
    // The file's name up to its last dot, as QFileInfo::completeBaseName gives it, without
    // making a QFileInfo for each of thousands of screenshots on every key press.
    const QStringView path(screenshot.path);
    const QStringView name = path.mid(path.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    // The stored type name ("public.png") is shown nowhere: searching it would match every
    // screenshot for "png" or "public".
    return QStringLiteral("Screenshot ") + (dot < 0 ? name : name.left(dot));
}

bool screenshotMatches(const IndexedScreenshot& screenshot, const QString& needle)
{
    return screenshotSearchText(screenshot).contains(needle, Qt::CaseInsensitive);
}

QString emptyMessage(const QString& query, bool recordsScreen, const std::optional<QString>& screenshotShortcut,
                     const std::optional<QString>& recordShortcut)
{
    if (!query.trimmed().isEmpty())
        return QStringLiteral("No matching screenshots or recordings");
    QString text = screenshotShortcut ? QStringLiteral("Take a screenshot with ") + *screenshotShortcut
                                      : QStringLiteral("Take a screenshot");
    if (!recordsScreen)
        return text + QStringLiteral(" and it appears here");
    text += QStringLiteral(" or ");
    text += recordShortcut ? QStringLiteral("record with ") + *recordShortcut : QStringLiteral("record the screen");
    return text + QStringLiteral(", and it appears here");
}

} // namespace vl::screengrabs
