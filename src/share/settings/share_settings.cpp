#include "share/settings/share_settings.h"

#include "share/share_link_flow.h"
#include "share/share_service.h"
#include "share/share_sign_in_code.h"
#include "share/share_store.h"
#include "share/share_upload.h"
#include "support/log.h"

#include <QPointer>

#include <algorithm>

namespace vl::share {

namespace {

bool settingsStartsNewShare(const std::optional<ShareFailure>& failure)
{
    return failure == ShareFailure::notFound || failure == ShareFailure::tooLarge;
}

double stageProgress(const ShareUpload& upload, const QString& id)
{
    const auto it = upload.stages().find(id);
    if (it == upload.stages().end())
        return 0;
    const ShareUpload::Stage& stage = it->second;
    switch (stage.kind) {
    case ShareUpload::Stage::Kind::exporting:
        return stage.fraction <= 0 ? 0 : 0.5 * std::min(stage.fraction, 1.0);
    case ShareUpload::Stage::Kind::uploading:
        return stage.fraction <= 0 ? 0.5 : 0.5 + 0.5 * std::min(stage.fraction, 1.0);
    case ShareUpload::Stage::Kind::document:
        return 1;
    }
    return 0;
}

} // namespace

ShareSettings::ShareSettings(ShareLinkFlow& flow, QObject* parent)
    : QObject(parent)
    , m_flow(flow)
{
    connect(&flow.upload().store(), &ShareStore::recordsChanged, this, &ShareSettings::changed);
    connect(&flow.upload(), &ShareUpload::stagesChanged, this, &ShareSettings::changed);
}

bool ShareSettings::isAvailable() const
{
    const auto& service = m_flow.upload().service();
    return service && service->isAvailable();
}

std::vector<ShareSettings::Link> ShareSettings::links() const
{
    const ShareUpload& upload = m_flow.upload();
    const QDateTime now = upload.currentTime();
    const std::vector<ShareRecord>& records = upload.store().records();
    std::vector<Link> links;
    for (const ShareRecord& record : records) {
        if (record.deletesAt && *record.deletesAt <= now)
            continue;
        Link link;
        link.id = record.id;
        link.url = record.url;
        link.title = record.title;
        link.createdAt = record.createdAt;
        link.bytes = record.videoBytes;
        link.hasDocument = record.document == ShareRecord::Document::live;
        link.deletesAt = record.deletesAt;
        if (record.stopRequested) {
            link.state = Link::State::stopping;
            link.failure = record.failure;
        } else if (record.videoDone && !settingsStartsNewShare(record.failure)) {
            link.state = Link::State::live;
        } else if (record.failure) {
            link.state = Link::State::failed;
            link.failure = record.failure;
        } else {
            link.state = Link::State::uploading;
            link.progress = stageProgress(upload, record.id);
        }
        link.documentFailed = record.videoDone && record.failure && !settingsStartsNewShare(record.failure);
        links.push_back(link);
    }
    for (const ListedShare& share : m_listed) {
        const bool known = std::any_of(records.begin(), records.end(), [&share](const ShareRecord& r) { return r.id == share.id; });
        if (known)
            continue;
        Link link;
        link.id = share.id;
        link.url = share.url;
        link.title = share.title;
        link.createdAt = share.createdAt;
        link.bytes = share.bytes;
        link.hasDocument = share.hasDocument;
        link.deletesAt = share.deletesAt;
        if (const auto stop = m_stopsElsewhere.find(share.id); stop != m_stopsElsewhere.end()) {
            link.state = Link::State::stopping;
            if (!stop->second.running)
                link.failure = stop->second.failure;
        } else {
            link.state = share.isReady() ? Link::State::live : Link::State::uploadingElsewhere;
        }
        links.push_back(link);
    }
    std::stable_sort(links.begin(), links.end(), [](const Link& a, const Link& b) { return a.createdAt > b.createdAt; });
    return links;
}

void ShareSettings::setAccount(const Account& account)
{
    if (m_account == account)
        return;
    m_account = account;
    Q_EMIT changed();
}

namespace {

const support::Log& shareSettingsRefreshLog()
{
    static const support::Log log(QStringLiteral("share"));
    return log;
}

} // namespace

QCoro::Task<void> ShareSettings::readAccount()
{
    const std::shared_ptr<ShareService> service = m_flow.upload().service();
    if (!service || !service->isAvailable())
        co_return;
    QPointer<ShareSettings> self(this);
    Account account;
    try {
        account.answer = co_await service->account();
        account.kind = Account::Kind::ready;
    } catch (...) {
        account.kind = Account::Kind::failed;
        account.failure = shareFailure(std::current_exception());
    }
    if (self)
        self->setAccount(account);
}

QCoro::Task<void> ShareSettings::refresh()
{
    const std::shared_ptr<ShareService> service = m_flow.upload().service();
    if (!service || !service->isAvailable())
        co_return;
    QPointer<ShareSettings> self(this);
    co_await readAccount();
    if (!self)
        co_return;
    std::vector<ListedShare> listed;
    std::optional<ShareFailure> failure;
    try {
        listed = co_await service->listShares();
    } catch (...) {
        failure = shareFailure(std::current_exception());
    }
    if (!self)
        co_return;
    if (failure) {
        self->m_listFailure = failure;
        shareSettingsRefreshLog().info(QStringLiteral("sharing settings refreshed links=none"));
        Q_EMIT self->changed();
        co_return;
    }
    self->m_listed = listed;
    self->m_listFailure.reset();
    self->m_flow.upload().takeDeletionDates(listed);
    self->m_flow.upload().removeExpired();
    std::erase_if(self->m_stopsElsewhere, [](const auto& entry) { return !entry.second.running; });
    shareSettingsRefreshLog().info(QStringLiteral("sharing settings refreshed links=%1").arg(listed.size()));
    Q_EMIT self->changed();
}

QUrl ShareSettings::signInAddress(const QUrl& signUp)
{
    QUrl signIn = signUp;
    signIn.setPath(QStringLiteral("/login/"));
    if (!signIn.isValid())
        return signUp;
    return signIn;
}

QCoro::Task<void> ShareSettings::openSignIn()
{
    co_await openPage(true);
}

QCoro::Task<void> ShareSettings::openSignUp()
{
    co_await openPage(false);
}

QCoro::Task<void> ShareSettings::openPage(bool signIn)
{
    if (m_isOpening)
        co_return;
    m_pageSignsIn = true;
    m_isOpening = true;
    Q_EMIT changed();
    QPointer<ShareSettings> self(this);
    const std::shared_ptr<ShareService> service = m_flow.upload().service();
    QUrl page;
    std::optional<ShareFailure> failure;
    try {
        page = co_await service->signUpLink();
    } catch (...) {
        failure = shareFailure(std::current_exception());
    }
    if (!self)
        co_return;
    if (failure) {
        self->m_pageFailure = failure == ShareFailure::notFound ? ShareFailure::unavailable : *failure;
    } else {
        if (signIn)
            page = signInAddress(page);
        self->m_pageFailure.reset();
        self->m_signInCode = shareSignInCode(page);
        if (!self->m_flow.open(page))
            self->m_pageFailure = ShareFailure::unexpected;
    }
    self->m_isOpening = false;
    Q_EMIT self->changed();
}

QCoro::Task<void> ShareSettings::stop(Link link)
{
    const QString id = link.id;
    const bool local = m_flow.upload().store().record(id).has_value();
    if (!local) {
        m_stopsElsewhere[id] = Stop{true, ShareFailure::unexpected};
        Q_EMIT changed();
    }
    QPointer<ShareSettings> self(this);
    const std::optional<ShareFailure> failure = co_await m_flow.stopSharing(id);
    if (!self)
        co_return;
    if (!local) {
        if (!failure)
            self->m_stopsElsewhere.erase(id);
        else
            self->m_stopsElsewhere[id] = Stop{false, *failure};
    }
    if (!failure)
        std::erase_if(self->m_listed, [&id](const ListedShare& share) { return share.id == id; });
    Q_EMIT self->changed();
    // The stopped link's space is free again: the Storage row says so now, not at the next visit.
    if (!failure)
        co_await self->readAccount();
}

} // namespace vl::share
