#pragma once

// What the clipboard history offers the screenshot side: recording a new screenshot (and putting
// it on the clipboard), putting an image file on the clipboard, dropping the entries of cleared
// screenshots, and, once at launch, its screen captures for the index to take over.
#include "core/screenshot_record.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

namespace vl::core {

class ScreenshotClipboard {
public:
    virtual ~ScreenshotClipboard() = default;
    // Takes in a pending clipboard change, then tells whether the clipboard changed at or after
    // the date.
    virtual bool sawChange(const QDateTime& date) = 0;
    // Records the screenshot while the history is on; with `copies` it also goes on the clipboard
    // (with the history off only that).
    virtual void addScreenshot(const ScreenshotRecord& record, bool copies) = 0;
    virtual bool copyImageFile(const QString& path) = 0;
    // Puts a managed screenshot on the clipboard: through its history entry while the history is
    // on, else from its file.
    virtual bool copyScreenshot(const ScreenshotRecord& record) { return copyImageFile(record.file.toLocalFile()); }
    // Drops the screen-capture entries of these files; answers the paths it still holds entries
    // for (all of them while it holds items it cannot read).
    virtual QStringList removeScreenshots(const QStringList& paths) = 0;
    // Its image entries flagged as screen captures.
    virtual std::vector<ScreenshotRecord> screenCaptureRecords() const = 0;
    // Removes its screen-capture entries of files directly in `folder` named in `names`; returns
    // how many went.
    virtual int removeEntries(const QString& folder, const QSet<QString>& names) = 0;
    // Leaves the clipboard's current contents out of the history (a copy the program just made).
    virtual void ignoreCurrentContents() {}
};

} // namespace vl::core
