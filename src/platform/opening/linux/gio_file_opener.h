#pragma once

// Opening and revealing through GIO: the default application for the file's content type
// (g_app_info_get_default_for_type, launched with the file as its argument, no shell), the
// default handler of folders for a folder, and the file manager's
// org.freedesktop.FileManager1.ShowItems on the session bus for revealing; when that call fails
// the parent folder opens instead.
#include "platform/opening/file_opening.h"

#include <functional>
#include <optional>

namespace vl::platform {

class GioFileOpener final : public FileOpening {
public:
    // The bus name asked to reveal; tests put a stand-in file manager on a bus of their own.
    static constexpr const char* fileManagerService = "org.freedesktop.FileManager1";

    bool open(const QString& path) override;
    bool reveal(const QString& path) override;

    // What open() decides for an existing path; none for a path that does not exist.
    static std::optional<FileOpenAction> actionFor(const QString& path);

    // Called once a reveal has settled, with whether the file manager showed the item (false:
    // the parent folder was opened instead). For tests; empty by default.
    void setRevealSettled(std::function<void(bool shownByFileManager)> settled) { m_settled = std::move(settled); }

private:
    std::function<void(bool)> m_settled;
};

// Opens a folder with the desktop's handler of folders; false when none could.
bool openFolderWithDefault(const QString& path);

} // namespace vl::platform
