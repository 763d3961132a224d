#pragma once

// Opening and revealing files and folders found by Quick Search: a file opens in the desktop's
// default application for its type, a folder in the file manager; revealing shows the item
// selected in the file manager, or, when no file manager answers, opens its parent folder.
// A desktop entry or an executable file is revealed, never run: a name found by a search is not
// a reason to start a program.
//
// Backends: RecordingFileOpener (tests, no desktop) and GioFileOpener (vl_platform_linux).
// Main thread only.
#include <QList>
#include <QString>

namespace vl::platform {

enum class FileOpenAction { openWithDefault, openFolder, reveal };

// What opening an item does: a folder opens as a folder; a desktop entry (by its ".desktop"
// extension or its type) or a file with any execute bit revealed; anything else opens with the
// default application.
FileOpenAction fileOpenAction(bool isFolder, bool isDesktopEntry, bool isExecutable);

class FileOpening {
public:
    virtual ~FileOpening() = default;
    // Opens the item as fileOpenAction decides; false when it does not exist or nothing could
    // open it.
    virtual bool open(const QString& path) = 0;
    // Shows the item in the file manager; false when it does not exist or nothing could show it.
    virtual bool reveal(const QString& path) = 0;
};

// Tests: records each request and answers with the configured result.
class RecordingFileOpener final : public FileOpening {
public:
    struct Request {
        enum class Kind { open, reveal } kind;
        QString path;
        friend bool operator==(const Request&, const Request&) = default;
    };

    bool open(const QString& path) override;
    bool reveal(const QString& path) override;

    const QList<Request>& requests() const { return m_requests; }
    void setResult(bool succeeds) { m_result = succeeds; }

private:
    QList<Request> m_requests;
    bool m_result = true;
};

} // namespace vl::platform
