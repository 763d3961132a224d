#pragma once

// What the ScreenGrabs tab asks of agent documents and share links. Both services live below the
// capabilities and know nothing of the tab: the ScreenGrabs composition adapts them to these two
// interfaces. A tab without them offers neither (no Share Local, no Share Link, no Ctrl+Shift+C or
// Ctrl+Shift+L). Every folder given is a recording's take folder; main thread only.
#include "capabilities/screengrabs/tab/screengrab_item_rows.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

namespace vl::screengrabs {

class ScreengrabAgentDocuments : public QObject {
    Q_OBJECT
public:
    enum class StartOutcome {
        startedAndCopied,   // preparing, the document's path is on the clipboard
        startedWithoutCopy, // preparing, but the path could not be copied
        needsSpeechModel,   // the recording has speech and the speech model is not there
        notStarted,
    };

    using QObject::QObject;

    virtual AgentDocumentRow row(const QString& folder) const = 0;
    // Starts preparing the folder's agent document (downloading the speech model first only when
    // allowed), copying the document's path when `copiesPath`.
    virtual StartOutcome prepare(const QString& folder, bool downloadsModel, bool copiesPath) = 0;
    // Copies the path of agent/recording.md; false when it did not.
    virtual bool copyPath(const QString& folder) = 0;
    // Copies the ready document as text; false when there is none or it could not.
    virtual bool copyDocument(const QString& folder) = 0;
    // The document file of a ready document, read from disk now (not from any cache).
    virtual std::optional<QString> readyDocumentFile(const QString& folder) const = 0;
    // The page already read for a ready document; reads nothing.
    virtual std::optional<AgentDocumentPage> cachedPage(const QString& folder) const = 0;
    // Reads the page of a ready document (off the main thread) and keeps it; none without one.
    virtual QCoro::Task<std::optional<AgentDocumentPage>> loadPage(const QString& folder) = 0;
    // Stops a download or preparation for the folder; nothing when none runs.
    virtual void cancel(const QString& folder) = 0;
    // Drops every cached state and page.
    virtual void forgetAll() = 0;
    // Changes whenever cached states or pages change.
    virtual qint64 revision() const = 0;

Q_SIGNALS:
    // A row, a page or the revision changed.
    void changed();
};

class ScreengrabShareLinks : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // A share server is configured.
    virtual bool isAvailable() const = 0;
    // The share state of the recording in the folder with its length in seconds.
    virtual ShareRow row(const QString& folder, double seconds) const = 0;
    // Sharing this recording would first need the speech model, which is not there.
    virtual bool needsSpeechModelToShare(const QString& folder) const = 0;
    // These start their work and return at once; the service shows its own notices.
    virtual void share(const QString& folder, bool downloadsModel) = 0;
    virtual void retry(const ShareRecord& record) = 0;
    virtual void stopSharing(const ShareRecord& record) = 0;
    // A share that waits for the user to sign in on the web goes on while its window lasts.
    virtual void resumeWaitingShare() = 0;
    // Copies the link and shows `success` (green) or `failure` (orange).
    virtual void copyLink(const QString& link, const QString& success, const QString& failure) = 0;
    virtual void openLink(const ShareRecord& record) = 0;

Q_SIGNALS:
    void changed();
};

} // namespace vl::screengrabs
