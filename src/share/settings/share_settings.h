#pragma once

// The model of the Sharing groups of the ScreenGrabs settings page: the share account's storage,
// the links (the server's list merged with this computer's records, so running uploads, stopped
// links and links made on another computer all show), the sign-in pages and stopping a link.
// Main thread; refreshed when the page appears and whenever the application becomes active.
#include "share/share_failure.h"
#include "share/share_records.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUrl>

#include <map>
#include <optional>
#include <variant>
#include <vector>

namespace vl::share {

class ShareLinkFlow;

class ShareSettings final : public QObject {
    Q_OBJECT
public:
    struct Account {
        enum class Kind { checking, ready, failed };
        Kind kind = Kind::checking;
        ShareAccount answer;
        ShareFailure failure = ShareFailure::unexpected;
        friend bool operator==(const Account&, const Account&) = default;
    };

    struct Stop {
        bool running = true;
        ShareFailure failure = ShareFailure::unexpected;
        friend bool operator==(const Stop&, const Stop&) = default;
    };

    struct Link {
        enum class State { uploading, failed, stopping, live, uploadingElsewhere };
        QString id;
        QString title;
        QUrl url;
        QDateTime createdAt;
        std::optional<qint64> bytes;
        bool hasDocument = false;
        State state = State::live;
        // uploading: the whole share's progress 0–1.
        double progress = 0;
        // failed, or a stop that failed.
        std::optional<ShareFailure> failure;
        bool documentFailed = false;
        std::optional<QDateTime> deletesAt;
        friend bool operator==(const Link&, const Link&) = default;
    };

    explicit ShareSettings(ShareLinkFlow& flow, QObject* parent = nullptr);

    const Account& account() const { return m_account; }
    const std::vector<ListedShare>& listed() const { return m_listed; }
    const std::optional<ShareFailure>& listFailure() const { return m_listFailure; }
    const std::optional<ShareFailure>& pageFailure() const { return m_pageFailure; }
    bool pageSignsIn() const { return m_pageSignsIn; }
    bool isOpening() const { return m_isOpening; }
    // The code the sign-in page last opened shows; empty before one is opened.
    const QString& signInCode() const { return m_signInCode; }
    bool isAvailable() const;

    // Rebuilt on every read from the records, the stages, the list and the stops asked here.
    std::vector<Link> links() const;

    QCoro::Task<void> refresh();
    QCoro::Task<void> openSignIn();
    QCoro::Task<void> openSignUp();
    QCoro::Task<void> stop(Link link);

    // The sign-in page beside a one-time sign-up page: the same address with the path "/login/".
    static QUrl signInAddress(const QUrl& signUp);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> openPage(bool signIn);
    // Asks the server for the account's storage and takes its answer (or the failure).
    QCoro::Task<void> readAccount();
    void setAccount(const Account& account);

    ShareLinkFlow& m_flow;
    Account m_account;
    std::vector<ListedShare> m_listed;
    std::optional<ShareFailure> m_listFailure;
    std::optional<ShareFailure> m_pageFailure;
    bool m_pageSignsIn = false;
    bool m_isOpening = false;
    QString m_signInCode;
    std::map<QString, Stop> m_stopsElsewhere;
};

} // namespace vl::share
