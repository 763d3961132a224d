#pragma once

// Handing addresses to the desktop, which opens them in the user's default application.
//
// On Linux the desktop's opener (xdg-open and the handlers it picks) can start programs: a file
// address of a script or a ".desktop" file, or a scheme some installed program registered, runs
// code. So only these reach it:
//   - web and mail addresses: "http" and "https" with a host, and "mailto";
//   - the system-settings links the program builds itself (SystemSettingsPage), and no others of
//     that scheme;
//   - file addresses only through openFolder and revealInFileManager, and only for a folder inside
//     one of the program's own folders (symbolic links resolved first), never for a file.
// Anything else is refused at once and logged under "open-url" with its scheme.
//
// The completion always runs later on the main thread, after the call has returned, also when the
// address is refused.
#include "foundation/failure_log.h"
#include "foundation/product_paths.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

namespace vl::platform {
class UrlOpening;
}
namespace vl::core {
class SystemSettingsPage;
}

namespace vl::foundation {

class WebAddressOpener {
public:
    // Receives true when the desktop took the address, false otherwise.
    using Completion = std::function<void(bool opened)>;

    // `ownFolders`: the folders whose contents the program may show in the file manager.
    WebAddressOpener(std::shared_ptr<platform::UrlOpening> opener, QStringList ownFolders);

    // The product folder, the caches, the old documents folder and the speech scratch folder.
    static QStringList ownFoldersOf(const ProductPaths& paths);

    // Whether openExternalURL would hand the address on.
    static bool isPermittedAddress(const QUrl& url);

    // Returns true when the open was started. An address without a scheme, or one not permitted,
    // returns false. When the desktop fails, one failure line (stage "open") is logged and the
    // completion receives false.
    bool openExternalURL(const QUrl& url, Completion completion = {});
    bool openSystemSettings(const core::SystemSettingsPage& page, Completion completion = {});
    // Shows a folder of the program's own (or one inside it) in the file manager.
    bool openFolder(const QString& folder, Completion completion = {});
    // Shows the folder that holds an item of the program's own.
    bool revealInFileManager(const QString& item, Completion completion = {});

    // A further folder whose contents may be shown (for example a recordings folder the user chose).
    void addOwnFolder(const QString& folder);
    QStringList ownFolders() const { return m_ownFolders; }

    // "DesktopServices", code 1: the desktop reports no more than that it failed.
    static PlatformError desktopOpenError();

private:
    bool isInsideOwnFolder(const QString& canonicalPath) const;
    bool open(const QUrl& url, Completion completion);
    bool refuse(const QString& scheme, Completion completion);

    std::shared_ptr<platform::UrlOpening> m_opener;
    QStringList m_ownFolders;
    FailureLog m_failureLog;
};

} // namespace vl::foundation
