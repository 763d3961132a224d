#pragma once

// Handing an address to the desktop, which opens it in the user's default application. What may
// be opened is decided above this layer (foundation/web_address_opener.h): on Linux the desktop's
// opener can start programs, so nothing reaches it unchecked.
#include <QList>
#include <QUrl>

#include <mutex>

namespace vl::platform {

class UrlOpening {
public:
    virtual ~UrlOpening() = default;
    // Starts opening the address; false when the desktop could not.
    virtual bool openUrl(const QUrl& url) = 0;
};

// QDesktopServices: the desktop's default handlers (xdg-open and friends).
class DesktopUrlOpener final : public UrlOpening {
public:
    bool openUrl(const QUrl& url) override;
};

// Tests: records each address and answers with the configured result.
class RecordingUrlOpener final : public UrlOpening {
public:
    bool openUrl(const QUrl& url) override;

    QList<QUrl> openedUrls() const;
    void setResult(bool opens);

private:
    mutable std::mutex m_mutex;
    QList<QUrl> m_opened;
    bool m_result = true;
};

} // namespace vl::platform
