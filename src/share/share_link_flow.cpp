#include "share/share_link_flow.h"

#include "framework/notices/notch_notice_presenting.h"
#include "share/share_service.h"
#include "share/share_sign_in_code.h"
#include "share/share_store.h"
#include "share/share_upload.h"

#include <QDir>
#include <QGuiApplication>
#include <QFileInfo>

namespace vl::share {

namespace {

const QString kSuccessSymbol = QStringLiteral("checkmark.circle.fill");
const QString kFailureSymbol = QStringLiteral("exclamationmark.triangle.fill");

bool flowStartsNewShare(const std::optional<ShareFailure>& failure)
{
    return failure == ShareFailure::notFound || failure == ShareFailure::tooLarge;
}

QString couldNotShare(ShareFailure failure)
{
    QString text = QStringLiteral("Couldn’t share: ");
    text.append(reason(failure));
    text.append(u'.');
    return text;
}

// The recording's newest record that is not being stopped.
std::optional<ShareRecord> liveRecord(const ShareStore& store, const QString& recordingFolder)
{
    const QString name = QFileInfo(QDir::cleanPath(recordingFolder)).fileName();
    for (const ShareRecord& record : store.records()) {
        if (record.recording == name)
            return record;
    }
    return std::nullopt;
}

} // namespace

ShareLinkFlow::ShareLinkFlow(ShareUpload& upload, app::NotchNoticePresenting* notices, app::NotchWaiting* waiting,
                             Seams seams, QObject* parent)
    : QObject(parent)
    , m_upload(upload)
    , m_notices(notices)
    , m_waiting(waiting)
    , m_seams(std::move(seams))
{
    QPointer<ShareLinkFlow> self(this);
    m_upload.onNewLink = [self](const ShareRecord& record) {
        if (self)
            self->didMakeNewLink(record);
    };
    m_upload.onEnd = [self](const ShareRecord& record) {
        if (self)
            self->didEndUpload(record);
    };
}

void ShareLinkFlow::succeed(const QString& text)
{
    if (m_notices)
        m_notices->notify(text, kSuccessSymbol, app::NotchNoticePresenting::noticeGreen());
}

void ShareLinkFlow::fail(const QString& text)
{
    if (m_notices)
        m_notices->notify(text, kFailureSymbol, platform::systemColor(platform::SystemColor::orange, true));
}

void ShareLinkFlow::showNotice(const QUrl& address, const QString& copied, const QString& notCopied)
{
    const bool done = m_seams.copyText && m_seams.copyText(address.toString(QUrl::FullyEncoded));
    if (done)
        succeed(copied);
    else
        fail(notCopied);
}

namespace {

enum class ShareStep { nothing, copyLink, retry, create };

// What Share Link does for the recording's newest record. Decided outside the coroutine: its
// temporaries stay out of the coroutine frame.
ShareStep decideShareStep(const ShareUpload& upload, const std::optional<ShareRecord>& existing)
{
    if (!existing)
        return ShareStep::create;
    if (existing->stopRequested)
        return ShareStep::nothing;
    if (existing->deletesAt && *existing->deletesAt <= QDateTime::currentDateTimeUtc())
        return ShareStep::create;
    if (flowStartsNewShare(existing->failure))
        return ShareStep::create;
    const bool underway = upload.running() == existing->id || upload.queue().contains(existing->id);
    if (!existing->failure && (existing->videoDone || underway))
        return ShareStep::copyLink;
    return ShareStep::retry;
}

} // namespace

QCoro::Task<void> ShareLinkFlow::share(QString recordingFolder, bool downloadsModel)
{
    QPointer<ShareLinkFlow> self(this);
    stopWaiting();
    const auto again = [self, recordingFolder, downloadsModel] {
        if (self)
            static_cast<void>(self->share(recordingFolder, downloadsModel));
    };
    std::optional<ShareRecord> existing = liveRecord(m_upload.store(), recordingFolder);
    const ShareStep next = decideShareStep(m_upload, existing);
    if (next == ShareStep::nothing)
        co_return;
    if (next == ShareStep::copyLink) {
        showNotice(existing->url, QStringLiteral("Link copied"), QStringLiteral("Couldn’t copy the link."));
        co_return;
    }
    if (next == ShareStep::retry) {
        if (existing->failure == ShareFailure::accountRequired) {
            // Only a server that now knows this computer takes the share; else the user signs in.
            const std::optional<bool> signedIn = co_await isSignedIn();
            if (!self)
                co_return;
            if (signedIn == false) {
                co_await self->waitForSignIn(existing->id, again);
                co_return;
            }
        }
        // A failed or interrupted share goes on under its own link.
        self->m_upload.retry(existing->id);
        if (self->m_seams.prepareDocument)
            self->m_seams.prepareDocument(recordingFolder, downloadsModel);
        self->showNotice(existing->url, QStringLiteral("Link copied. Uploading…"),
                         QStringLiteral("Uploading. Couldn’t copy the link."));
        co_return;
    }
    const bool documentComing = self->m_seams.isDocumentComing
                                    ? self->m_seams.isDocumentComing(recordingFolder, downloadsModel)
                                    : self->m_seams.prepareDocument != nullptr;
    const ShareOutcome outcome = co_await self->m_upload.share(recordingFolder, documentComing);
    if (!self)
        co_return;
    if (outcome.record) {
        if (self->m_seams.prepareDocument)
            self->m_seams.prepareDocument(recordingFolder, downloadsModel);
        self->showNotice(outcome.record->url, QStringLiteral("Link copied. Uploading…"),
                         QStringLiteral("Uploading. Couldn’t copy the link."));
        co_return;
    }
    const ShareFailure failure = outcome.failure.value_or(ShareFailure::unexpected);
    if (failure == ShareFailure::accountRequired && !outcome.note) {
        co_await self->waitForSignIn(std::nullopt, again);
        co_return;
    }
    if (failure == ShareFailure::storageFull && self->m_seams.askAboutFullStorage) {
        if (self->m_seams.askAboutFullStorage() == ShareFullAnswer::sharedLinks && self->m_seams.openSharedLinks)
            self->m_seams.openSharedLinks();
        co_return;
    }
    self->fail(outcome.note ? *outcome.note : couldNotShare(failure));
}

void ShareLinkFlow::retry(const ShareRecord& record)
{
    stopWaiting();
    if (record.failure == ShareFailure::accountRequired) {
        static_cast<void>(retryAfterSignInCheck(record));
        return;
    }
    m_upload.retry(record.id);
}

QCoro::Task<void> ShareLinkFlow::retryAfterSignInCheck(ShareRecord record)
{
    QPointer<ShareLinkFlow> self(this);
    const std::optional<bool> signedIn = co_await isSignedIn();
    if (!self)
        co_return;
    if (signedIn == false) {
        co_await self->waitForSignIn(record.id, [self, record] {
            if (self)
                self->retry(record);
        });
        co_return;
    }
    self->m_upload.retry(record.id);
}

QDateTime ShareLinkFlow::now() const
{
    return m_seams.now ? m_seams.now() : QDateTime::currentDateTimeUtc();
}

QCoro::Task<std::optional<bool>> ShareLinkFlow::isSignedIn()
{
    const std::shared_ptr<ShareService> service = m_upload.service();
    if (!service || !service->isAvailable())
        co_return std::nullopt;
    try {
        const ShareAccount account = co_await service->account();
        co_return account.isSignedIn;
    } catch (...) {
        co_return std::nullopt;
    }
}

QString ShareLinkFlow::signInFailureText(ShareFailure failure) const
{
    if (failure == ShareFailure::rateLimited)
        return QStringLiteral("Too many sign-in links in the last hour. Try again in a few minutes.");
    const std::shared_ptr<ShareService> service = m_upload.service();
    const std::optional<QUrl> page = service ? service->accountPage() : std::nullopt;
    QString text = QStringLiteral("Couldn’t open ");
    text.append(page && !page->host().isEmpty() ? page->host() : QStringLiteral("your share server"));
    text.append(QStringLiteral(": "));
    text.append(reason(failure));
    text.append(u'.');
    return text;
}

QCoro::Task<std::optional<QUrl>> ShareLinkFlow::fetchSignUpLink()
{
    QPointer<ShareLinkFlow> self(this);
    const std::shared_ptr<ShareService> service = m_upload.service();
    if (!service || !service->isAvailable()) {
        fail(signInFailureText(ShareFailure::unavailable));
        co_return std::nullopt;
    }
    ShareFailure failure = ShareFailure::unexpected;
    try {
        const QUrl link = co_await service->signUpLink();
        co_return link;
    } catch (...) {
        failure = shareFailure(std::current_exception());
    }
    if (failure == ShareFailure::notFound)
        failure = ShareFailure::unavailable;
    if (self)
        self->fail(self->signInFailureText(failure));
    co_return std::nullopt;
}

QCoro::Task<void> ShareLinkFlow::waitForSignIn(std::optional<QString> id, std::function<void()> resume)
{
    QPointer<ShareLinkFlow> self(this);
    const std::optional<QUrl> link = co_await fetchSignUpLink();
    if (!self || !link)
        co_return;
    self->beginWaiting(SignInWait{id, self->now().addSecs(signInWindow.count()), std::move(resume)});
    const quint64 serial = self->m_signInSerial;
    // The page shows the same code: a page made for another computer does not.
    const QString code = shareSignInCode(*link);
    self->succeed(code.isEmpty() ? QStringLiteral("Sign in on your share server’s page, then come back to share.")
                                 : QStringLiteral("Sign in on your share server’s page if it shows %1, then come back to share.")
                                       .arg(code));
    if (!self->m_seams.openURL || !self->m_seams.openURL(*link)) {
        if (self->m_signIn && self->m_signInSerial == serial)
            self->stopWaiting();
        self->fail(QStringLiteral("Couldn’t open the link."));
    }
}

void ShareLinkFlow::beginWaiting(SignInWait wait)
{
    m_signIn = std::move(wait);
    ++m_signInSerial;
    if (!m_activation && qGuiApp) {
        QPointer<ShareLinkFlow> self(this);
        m_activation = connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [self](Qt::ApplicationState state) {
            if (self && state == Qt::ApplicationActive)
                self->resumeWaitingShare();
        });
    }
}

void ShareLinkFlow::stopWaiting()
{
    m_signIn.reset();
    if (m_activation) {
        disconnect(m_activation);
        m_activation = {};
    }
}

void ShareLinkFlow::resumeWaitingShare()
{
    if (!m_signIn)
        return;
    const SignInWait wait = std::move(*m_signIn);
    stopWaiting();
    // Past its window the command is dropped without a word.
    if (!(now() < wait.until))
        return;
    QPointer<ShareLinkFlow> self(this);
    [](QPointer<ShareLinkFlow> self, SignInWait wait) -> QCoro::Task<void> {
        const std::optional<bool> signedIn = co_await self->isSignedIn();
        if (!self)
            co_return;
        if (signedIn == true)
            wait.resume();
        else
            self->succeed(QStringLiteral("Share Link again once you’ve signed in."));
    }(self, wait);
}

QCoro::Task<std::optional<ShareFailure>> ShareLinkFlow::stopSharing(QString id)
{
    QPointer<ShareLinkFlow> self(this);
    if (m_signIn && m_signIn->id == id)
        stopWaiting();
    const std::optional<ShareFailure> failure = co_await m_upload.stopSharing(id);
    if (!self)
        co_return failure;
    if (!failure) {
        self->succeed(QStringLiteral("Stopped sharing. The link no longer works."));
    } else {
        QString text = QStringLiteral("Couldn’t stop sharing: ");
        text.append(reason(*failure));
        text.append(u'.');
        self->fail(text);
    }
    co_return failure;
}

void ShareLinkFlow::openLink(const ShareRecord& record)
{
    if (!m_seams.openURL || !m_seams.openURL(record.url))
        fail(QStringLiteral("Couldn’t open the link."));
}

QCoro::Task<std::optional<bool>> ShareLinkFlow::hasRoom()
{
    const std::shared_ptr<ShareService> service = m_upload.service();
    if (!service || !service->isAvailable())
        co_return std::nullopt;
    ShareAccount account;
    try {
        account = co_await service->account();
    } catch (...) {
        co_return std::nullopt;
    }
    co_return !account.limitBytes || account.usedBytes < *account.limitBytes;
}

bool ShareLinkFlow::endIsSuccess(const ShareRecord& record)
{
    return !record.failure;
}

QString ShareLinkFlow::endText(const ShareRecord& record, const QString& screengrabsTabKey)
{
    if (!record.failure)
        return QStringLiteral("Shared. Anyone with the link can watch it.");
    if (record.videoDone && !flowStartsNewShare(record.failure)) {
        QString text = QStringLiteral("Shared, but its agent document couldn’t upload: ");
        text.append(reason(*record.failure));
        text.append(u'.');
        return text;
    }
    if (record.failure == ShareFailure::storageFull)
        return QStringLiteral("Share Link storage is full. Free some up in Settings › ScreenGrabs › Sharing.");
    QString text = couldNotShare(*record.failure);
    text.append(QStringLiteral(" Use Retry Sharing in ScreenGrabs"));
    if (!screengrabsTabKey.isEmpty())
        text.append(QStringLiteral(" (") + screengrabsTabKey + u')');
    return text;
}

void ShareLinkFlow::didMakeNewLink(const ShareRecord& record)
{
    // The link is on the clipboard at once; only the notice waits its turn.
    const bool copied = m_seams.copyText && m_seams.copyText(record.url.toString(QUrl::FullyEncoded));
    if (!m_notices)
        return;
    QPointer<ShareLinkFlow> self(this);
    auto show = [self, copied](double) {
        if (!self)
            return;
        if (copied)
            self->succeed(QStringLiteral("New link copied. Uploading…"));
        else
            self->fail(QStringLiteral("Couldn’t copy the link."));
    };
    if (m_waiting)
        m_waiting->waitForNotch(noticeKey, show);
    else
        show(0);
}

void ShareLinkFlow::didEndUpload(const ShareRecord& record)
{
    if (!m_notices)
        return;
    QPointer<ShareLinkFlow> self(this);
    auto show = [self, record](double) {
        if (!self)
            return;
        const QString key = self->m_seams.screengrabsTabKey ? self->m_seams.screengrabsTabKey() : QString();
        if (endIsSuccess(record))
            self->succeed(endText(record, key));
        else
            self->fail(endText(record, key));
    };
    if (m_waiting)
        m_waiting->waitForNotch(noticeKey, show);
    else
        show(0);
}

} // namespace vl::share
