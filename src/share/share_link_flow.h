#pragma once

// The command layer of Share Link and the other share actions on a recording: copies the link of a
// share that exists, retries a failed one or has the upload engine make a new one, and tells the
// user beside the notch. A new link is copied the moment it exists; only its notice waits for the
// notch, so a later notice cannot lose the copy. Main thread.
#include "share/share_failure.h"
#include "share/share_record.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

namespace vl::app {
class NotchNoticePresenting;
class NotchWaiting;
} // namespace vl::app

namespace vl::share {

class ShareUpload;

enum class ShareFullAnswer { sharedLinks, cancel };

class ShareLinkFlow final : public QObject {
    Q_OBJECT
public:
    struct Seams {
        // Writes the text to the clipboard; true when written.
        std::function<bool(const QString&)> copyText;
        // Opens the address with the desktop's default application; true when it opened.
        std::function<bool(const QUrl&)> openURL;
        // The storage-full question, and showing the list of shared links.
        std::function<ShareFullAnswer()> askAboutFullStorage;
        std::function<void()> openSharedLinks;
        // Starts the recording's agent document (the user allowed the speech-model download or
        // not); answers whether one will follow the share.
        std::function<bool(const QString& recordingFolder, bool downloadsModel)> prepareDocument;
        // Whether a new share announces the document to the server; none: whenever prepareDocument
        // is set.
        std::function<bool(const QString& recordingFolder, bool downloadsModel)> isDocumentComing;
        // The wall clock of the sign-in window; none: the system's.
        std::function<QDateTime()> now;
        // The key of ScreenGrabs' tab in Quick Search ("Ctrl+2"), which a failed share's notice
        // names; none or empty: it names no key.
        std::function<QString()> screengrabsTabKey;
    };

    // How long a command that waits for the user to sign in on the server's page stays waiting.
    static constexpr std::chrono::seconds signInWindow{600};

    // The notices' queue key of the engine's own notices.
    static inline const QString noticeKey = QStringLiteral("share-link");

    // Installs the engine's onNewLink and onEnd hooks (holding the flow weakly).
    ShareLinkFlow(ShareUpload& upload, app::NotchNoticePresenting* notices, app::NotchWaiting* waiting, Seams seams,
                  QObject* parent = nullptr);

    // Share Link on a recording folder: the review bar's and the ScreenGrabs tab's command.
    QCoro::Task<void> share(QString recordingFolder, bool downloadsModel);
    // Retry Sharing of a failed record.
    void retry(const ShareRecord& record);
    // Stop Sharing: none on success, else the failure (also shown).
    QCoro::Task<std::optional<ShareFailure>> stopSharing(QString id);
    void openLink(const ShareRecord& record);
    // Opens an address; shows nothing.
    bool open(const QUrl& address) const { return m_seams.openURL && m_seams.openURL(address); }
    ShareUpload& upload() const { return m_upload; }
    // Whether the share account has room; none without an answer.
    QCoro::Task<std::optional<bool>> hasRoom();
    // The program became active again: a command that waits for sign-in runs again when its window
    // is still open and the server now knows this computer (else the notice asks for Share Link).
    // Runs when the application becomes active; callable directly.
    void resumeWaitingShare();
    bool isWaitingForSignIn() const { return m_signIn.has_value(); }
    // Copies the address and tells whether that worked.
    void showNotice(const QUrl& address, const QString& copied, const QString& notCopied);

    // The notice at the end of an upload; a failure names ScreenGrabs' tab by `screengrabsTabKey`
    // when it is not empty.
    static QString endText(const ShareRecord& record, const QString& screengrabsTabKey = {});
    static bool endIsSuccess(const ShareRecord& record);

private:
    struct SignInWait {
        std::optional<QString> id;
        QDateTime until;
        std::function<void()> resume;
    };

    void succeed(const QString& text);
    QDateTime now() const;
    QCoro::Task<std::optional<bool>> isSignedIn();
    QCoro::Task<std::optional<QUrl>> fetchSignUpLink();
    QString signInFailureText(ShareFailure failure) const;
    QCoro::Task<void> waitForSignIn(std::optional<QString> id, std::function<void()> resume);
    QCoro::Task<void> retryAfterSignInCheck(ShareRecord record);
    void beginWaiting(SignInWait wait);
    void stopWaiting();
    void fail(const QString& text);
    void didMakeNewLink(const ShareRecord& record);
    void didEndUpload(const ShareRecord& record);

    ShareUpload& m_upload;
    app::NotchNoticePresenting* m_notices;
    app::NotchWaiting* m_waiting;
    Seams m_seams;
    std::optional<SignInWait> m_signIn;
    quint64 m_signInSerial = 0;
    QMetaObject::Connection m_activation;
};

} // namespace vl::share
