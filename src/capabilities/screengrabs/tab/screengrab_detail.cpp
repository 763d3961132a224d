#include "capabilities/screengrabs/tab/screengrab_detail.h"

#include "foundation/image_preview.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>


namespace vl::screengrabs {

namespace {

// The locale's long date with the month abbreviated and no weekday ("4 Mar 2025", "Mar 4, 2025").
QString abbreviatedDate(const QDate& date)
{
    const QLocale locale;
    QString format = locale.dateFormat(QLocale::LongFormat);
    format.remove(QRegularExpression(QStringLiteral("dddd[,.]?\\s*")));
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return locale.toString(date, format.trimmed());
}

QString takenText(const QDateTime& date)
{
    const QDateTime local = date.toLocalTime();
    return abbreviatedDate(local.date()) + QStringLiteral(", ") +
           QLocale().toString(local.time(), QLocale::ShortFormat);
}

bool isPlainName(const QString& name)
{
    return ScreenshotIndexEntry::isSafeFileName(name);
}

} // namespace

QStringList safeRecordingFiles(const IndexedRecording& recording, bool withMixdowns)
{
    QStringList files;
    const QString folder = QDir::cleanPath(recording.folder);
    if (folder.isEmpty())
        return files;
    for (const IndexedRecording::Video& video : recording.videos) {
        if (isPlainName(video.file))
            files << folder + u'/' + video.file;
        if (withMixdowns && video.mixdown && isPlainName(*video.mixdown))
            files << folder + u'/' + *video.mixdown;
    }
    return files;
}

ScreengrabFileFacts ScreengrabFileFacts::loadNow(const Screengrab& item)
{
    if (const IndexedRecording* recording = item.recording()) {
        const QStringList files = recording->isMissing ? QStringList{} : safeRecordingFiles(*recording, true);
        return {std::nullopt, totalSizeText(files), std::nullopt};
    }
    const QString path = item.screenshot()->path;
    return read(path, path);
}

QFuture<ScreengrabFileFacts> ScreengrabFileFacts::load(Screengrab item)
{
    return QtConcurrent::run([item = std::move(item)] { return loadNow(item); });
}

ScreengrabFileFacts ScreengrabFileFacts::read(const std::optional<QString>& imageFile,
                                              const std::optional<QString>& savedFile)
{
    ScreengrabFileFacts facts;
    bool savedExists = false;
    if (savedFile) {
        savedExists = QFileInfo(*savedFile).isFile();
        facts.savedFileExists = savedExists;
    }
    if (imageFile)
        facts.dimensions = foundation::imagePixelSize(*imageFile);
    if (!facts.dimensions && savedExists)
        facts.dimensions = foundation::imagePixelSize(*savedFile);
    if (savedExists)
        facts.size = totalSizeText({*savedFile});
    else if (imageFile)
        facts.size = totalSizeText({*imageFile});
    return facts;
}

std::optional<QString> ScreengrabFileFacts::totalSizeText(const QStringList& files)
{
    qint64 total = 0;
    bool any = false;
    for (const QString& file : files) {
        const QFileInfo info(file);
        if (!info.isFile())
            continue;
        total += info.size();
        any = true;
    }
    if (!any)
        return std::nullopt;
    return QLocale().formattedDataSize(total, 1, QLocale::DataSizeSIFormat);
}

std::vector<ScreengrabDetail::Fact> ScreengrabDetail::facts(const std::optional<ScreengrabFileFacts>& fileFacts) const
{
    std::vector<Fact> facts;
    const auto loaded = [&](const std::optional<QString> ScreengrabFileFacts::*field, const QString& title) {
        if (!fileFacts)
            facts.push_back({title, QString()});
        else if ((*fileFacts).*field)
            facts.push_back({title, *((*fileFacts).*field)});
    };
    if (const IndexedScreenshot* screenshot = item.screenshot()) {
        loaded(&ScreengrabFileFacts::dimensions, QStringLiteral("Dimensions"));
        facts.push_back({QStringLiteral("Taken"), takenText(screenshot->entry.capturedAt)});
        loaded(&ScreengrabFileFacts::size, QStringLiteral("Size"));
        if (screenshot->entry.sourceAppName)
            facts.push_back({QStringLiteral("Source app"), *screenshot->entry.sourceAppName});
        return facts;
    }
    const IndexedRecording& recording = *item.recording();
    facts.push_back({QStringLiteral("Length"), Screengrab::durationText(recording.duration)});
    facts.push_back({QStringLiteral("Displays"), QString::number(recording.videos.size())});
    facts.push_back({QStringLiteral("Taken"), takenText(recording.startedAt)});
    if (!recording.isMissing)
        loaded(&ScreengrabFileFacts::size, QStringLiteral("Size"));
    if (share) {
        facts.push_back({QStringLiteral("Share link"), share->statusText()});
        if (const auto deletes = share->deletesAt())
            facts.push_back({QStringLiteral("Deletes"), abbreviatedDate(deletes->toLocalTime().date())});
    }
    return facts;
}

std::vector<ScreengrabDetail::ActionButton>
ScreengrabDetail::visibleButtons(const std::optional<ScreengrabFileFacts>& fileFacts) const
{
    if (!fileFacts || fileFacts->savedFileExists != false)
        return buttons;
    std::vector<ActionButton> shown;
    for (const ActionButton& button : buttons) {
        if (button.action != ScreengrabAction::showInFinder)
            shown.push_back(button);
    }
    return shown;
}

std::optional<QString> ScreengrabDetail::missingNote() const
{
    if (item.isMissing())
        return QStringLiteral("Moved or deleted");
    return std::nullopt;
}

QString ScreengrabDetail::hint(const std::vector<Screengrab>& items)
{
    const bool screenshots = std::any_of(items.begin(), items.end(), [](const Screengrab& i) { return i.screenshot(); });
    const bool recordings = std::any_of(items.begin(), items.end(), [](const Screengrab& i) { return i.recording(); });
    QString noun = QStringLiteral("a screenshot");
    if (recordings)
        noun = screenshots ? QStringLiteral("a screenshot or recording") : QStringLiteral("a recording");
    return QStringLiteral("Press ↓ or click ") + noun + QStringLiteral(" to see it here");
}

} // namespace vl::screengrabs
