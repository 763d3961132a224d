#pragma once

// One item of the ScreenGrabs list, a screenshot or a recording, with the texts and file lists
// the tab shows; the merge of both lists newest first, the search over screenshots, the text of
// an empty grid, and the sixteen actions an item offers.
#include "capabilities/screengrabs/history/indexed_recording.h"
#include "capabilities/screengrabs/history/screenshot_index_entry.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <variant>
#include <vector>

namespace vl::screengrabs {

enum class ScreengrabAction {
    copy,
    paste,
    edit,
    agent,
    shareLink,
    quickLook,
    showInFinder,
    remove, // raw value "delete"
    cancelAgent,
    copyDocument,
    openDocument,
    copyLink,
    copyAgentLink,
    openLink,
    retryShare,
    stopSharing,
};
const std::array<ScreengrabAction, 16>& allScreengrabActions();
QString toString(ScreengrabAction action);
std::optional<ScreengrabAction> screengrabActionFromString(QStringView text);

class Screengrab {
public:
    Screengrab(IndexedScreenshot screenshot)
        : m_value(std::move(screenshot))
    {
    }
    Screengrab(IndexedRecording recording)
        : m_value(std::move(recording))
    {
    }

    const IndexedScreenshot* screenshot() const { return std::get_if<IndexedScreenshot>(&m_value); }
    const IndexedRecording* recording() const { return std::get_if<IndexedRecording>(&m_value); }

    QUuid id() const;
    QString title() const;
    bool isMissing() const;
    QStringList filePaths() const;
    // A screenshot's file only when it exists; a recording's playback files unchecked.
    QStringList existingFilePaths() const;
    QString summary() const;
    QString thumbnailKey() const;

    // "Screen Recording 2026-03-07 at 14.05.09": a recording's title by its start, in local time.
    static QString recordingTitle(const QDateTime& startedAt);
    // "m:ss", or "h:mm:ss" from an hour on, floored; not finite or negative counts as 0.
    static QString durationText(double seconds);
    // "1 minute, 5 seconds": hours, minutes and seconds, zero units dropped.
    static QString lengthText(double seconds);
    static std::vector<Screengrab> merge(const std::vector<IndexedScreenshot>& screenshots,
                                         const std::vector<IndexedRecording>& recordings);

    friend bool operator==(const Screengrab&, const Screengrab&) = default;

private:
    std::variant<IndexedScreenshot, IndexedRecording> m_value;
};

// Whether one screenshot's search text holds the trimmed, non-empty needle (case-insensitive).
bool screenshotMatches(const IndexedScreenshot& screenshot, const QString& needle);
// "Screenshot " + the file's name without its extension + " " + the pasteboard type.
QString screenshotSearchText(const IndexedScreenshot& screenshot);
std::vector<IndexedScreenshot> matchingScreenshots(const std::vector<IndexedScreenshot>& screenshots,
                                                   const QString& query);
// The grid's text when it has no item. The shortcuts are display texts, absent without a binding.
QString emptyMessage(const QString& query, bool recordsScreen, const std::optional<QString>& screenshotShortcut,
                     const std::optional<QString>& recordShortcut);

} // namespace vl::screengrabs
