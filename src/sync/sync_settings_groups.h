#pragma once

// The sync groups of the Account page: turn sync on and off, join the data other computers keep
// on the sync server, see how the last pass went, switch single collections for this computer and
// delete the synced data. Signed out, a sign-in form (server address, user name, password, sync
// passphrase) takes the place of the button that would open the system's account settings. The
// groups follow the service's state on their own and read the account each time they are shown.
#include "sync/sync_service.h"

#include <QCoro/QCoroTask>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

class QLineEdit;

namespace vl::settings {
class SettingsGroup;
}

class QVBoxLayout;

namespace vl::sync {

class SyncSettingsGroups final : public QWidget {
    Q_OBJECT

public:
    // Answers an empty text when signed in, else what the user is told.
    using SignIn = std::function<QCoro::Task<QString>(QString address, QString user, QString password, QString passphrase)>;

    struct Options {
        // The server address and user last used, to prefill the form.
        QString address;
        QString user;
        SignIn signIn;
        // Why sync is unavailable, when the cloud is.
        QString unavailableNote = QStringLiteral("Sync isn't available in this build.");
        // The server address and user signed in to, read whenever the groups are drawn; none
        // before signing in.
        std::function<std::optional<std::pair<QString, QString>>()> signedInTo;
        // The account reads signed out because the passphrase did not open the synced data.
        std::function<bool()> passphraseMismatch;
    };

    SyncSettingsGroups(SyncService& service, Options options, QWidget* parent = nullptr);

    // The confirmations, while one is shown.
    QMessageBox* joinConfirmation() const { return m_joinConfirmation; }
    QMessageBox* deleteConfirmation() const { return m_deleteConfirmation; }

    static QString statusText(SyncService::Status status);
    static QString heldBackText(qint64 count);
    static QString notAppliedText(const QStringList& titles);
    // "ada on sync.example.org": the user and the server's host (the whole address when it has none).
    static QString accountText(const QString& address, const QString& user);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    void addAccountRow(settings::SettingsGroup& group);
    void addUnavailable();
    void addSignedOut();
    void addOff();
    void addOn();
    void confirmJoining();
    void confirmDeleting();
    QCoro::Task<void> submitSignIn();

    QPointer<SyncService> m_service;
    Options m_options;
    QVBoxLayout* m_layout;
    QWidget* m_content = nullptr;
    QPointer<QMessageBox> m_joinConfirmation;
    QPointer<QMessageBox> m_deleteConfirmation;
    // The sign-in form keeps what was typed across redraws.
    QString m_typedAddress, m_typedUser, m_signInError;
    bool m_signingIn = false;
};

} // namespace vl::sync
