#include "sync/sync_settings_groups.h"

#include "platform/ui/system_color.h"
#include "settings/widgets/settings_button.h"
#include "settings/widgets/settings_group.h"
#include "settings/widgets/settings_label.h"
#include "settings/widgets/settings_labeled_content.h"
#include "settings/widgets/settings_note.h"
#include "settings/widgets/settings_palette.h"
#include "settings/widgets/settings_row_label.h"
#include "settings/widgets/settings_switch.h"
#include "settings/widgets/settings_toggle_row.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace vl::sync {

using namespace vl::settings;

namespace {

SettingsNote::ColorRule orange()
{
    return [](const QPalette& palette) { return SettingsPalette::system(platform::SystemColor::orange, palette); };
}

const QString kJoinNote = QStringLiteral(
    "Your sync server already holds synced settings. This computer's settings and shortcuts will be replaced by them. "
    "Its snippets are kept and added to yours.");
const QString kDeleteNote =
    QStringLiteral("This removes your synced data from your sync server. Every computer keeps its own copy and stops syncing.");

SettingsNote* note(const QString& text, const QString& identifier, bool warning = false)
{
    auto* label = warning ? new SettingsNote(text, orange()) : new SettingsNote(text);
    if (!identifier.isEmpty())
        label->setObjectName(identifier);
    return label;
}

// The question leads inside the dialog as well as in its title: desktops that attach a dialog to
// its window show no title bar.
QMessageBox* confirmation(const QString& question, const QString& message, QWidget* parent)
{
    auto* box = new QMessageBox(QMessageBox::NoIcon, question, question, QMessageBox::NoButton, parent);
    box->setInformativeText(message);
    // The message reads as a paragraph, not a column of a few words.
    if (auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setMinimumWidth(380);
    return box;
}

} // namespace

SyncSettingsGroups::SyncSettingsGroups(SyncService& service, Options options, QWidget* parent)
    : QWidget(parent)
    , m_service(&service)
    , m_options(std::move(options))
    , m_layout(new QVBoxLayout(this))
{
    m_typedAddress = m_options.address;
    m_typedUser = m_options.user;
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    connect(&service, &SyncService::changed, this, &SyncSettingsGroups::rebuild);
    rebuild();
}

void SyncSettingsGroups::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_service)
        m_service->refreshAccount();
}

QString SyncSettingsGroups::statusText(SyncService::Status status)
{
    switch (status) {
    case SyncService::Status::idle:
    case SyncService::Status::syncing:
        return QStringLiteral("Syncing…");
    case SyncService::Status::synced:
        return QStringLiteral("Synced just now");
    case SyncService::Status::unreachable:
        return QStringLiteral("Can't reach your sync server. Will try again.");
    case SyncService::Status::storageFull:
        return QStringLiteral("Your sync server's storage is full. Sync starts again once there's room.");
    }
    return {};
}

QString SyncSettingsGroups::heldBackText(qint64 count)
{
    if (count == 1)
        return QStringLiteral("One item is too large to sync, so it stays on this computer.");
    return QString::number(count) + QStringLiteral(" items are too large to sync, so they stay on this computer.");
}

QString SyncSettingsGroups::notAppliedText(const QStringList& titles)
{
    QStringList lower;
    for (const QString& title : titles)
        lower.append(title.toLower());
    return QStringLiteral("Some ") + QLocale().createSeparatedList(lower) + QStringLiteral(" couldn't be applied on this computer.");
}

void SyncSettingsGroups::rebuild()
{
    if (!m_service)
        return;
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = new QWidget(this);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    m_layout->addWidget(m_content);
    switch (m_service->availability()) {
    case SyncService::Availability::unavailable:
        addUnavailable();
        break;
    case SyncService::Availability::signedOut:
        addSignedOut();
        break;
    case SyncService::Availability::off:
        addOff();
        break;
    case SyncService::Availability::on:
        addOn();
        break;
    }
    m_content->show();
}

void SyncSettingsGroups::addUnavailable()
{
    auto* group = new SettingsGroup(QStringLiteral("Sync"));
    group->addRow(note(m_options.unavailableNote, QStringLiteral("settings.sync.note")));
    m_content->layout()->addWidget(group);
}

void SyncSettingsGroups::addSignedOut()
{
    auto* group = new SettingsGroup(QStringLiteral("Sync"));
    group->addRow(note(QStringLiteral("Sign in to your sync server to sync."), QStringLiteral("settings.sync.note")));
    if (m_options.passphraseMismatch && m_options.passphraseMismatch())
        group->addRow(note(QStringLiteral("The sync passphrase does not match the data on your sync server."),
                           QStringLiteral("settings.sync.passphraseMismatch"), true));

    auto* form = new QWidget;
    auto* fields = new QFormLayout(form);
    fields->setContentsMargins(0, 0, 0, 0);
    const auto field = [&](const QString& label, const QString& identifier, const QString& text, bool secret) {
        auto* edit = new QLineEdit(text);
        edit->setObjectName(identifier);
        edit->setAccessibleName(label);
        if (secret)
            edit->setEchoMode(QLineEdit::Password);
        fields->addRow(label, edit);
        return edit;
    };
    QLineEdit* address = field(QStringLiteral("Server address"), QStringLiteral("settings.sync.address"), m_typedAddress, false);
    address->setPlaceholderText(QStringLiteral("https://sync.example.org"));
    QLineEdit* user = field(QStringLiteral("User name"), QStringLiteral("settings.sync.user"), m_typedUser, false);
    field(QStringLiteral("Password"), QStringLiteral("settings.sync.password"), {}, true);
    field(QStringLiteral("Sync passphrase"), QStringLiteral("settings.sync.passphrase"), {}, true);
    connect(address, &QLineEdit::textEdited, this, [this](const QString& text) { m_typedAddress = text; });
    connect(user, &QLineEdit::textEdited, this, [this](const QString& text) { m_typedUser = text; });
    group->addRow(form);
    group->addRow(note(QStringLiteral("The passphrase encrypts what syncs; it never leaves this computer. Use the same one on "
                                      "every computer."),
                       {}));
    if (!m_signInError.isEmpty())
        group->addRow(note(m_signInError, QStringLiteral("settings.sync.signInFailed"), true));
    auto* button = new SettingsButton(QStringLiteral("Sign In"), true);
    button->setObjectName(QStringLiteral("settings.sync.signIn"));
    button->setEnabled(!m_signingIn && m_options.signIn != nullptr);
    connect(button, &QAbstractButton::clicked, this, [this] { submitSignIn(); });
    group->addRow(button);
    m_content->layout()->addWidget(group);
}

QCoro::Task<void> SyncSettingsGroups::submitSignIn()
{
    if (m_signingIn || !m_options.signIn || !m_content)
        co_return;
    const auto text = [this](const char* identifier) {
        auto* edit = m_content->findChild<QLineEdit*>(QString::fromLatin1(identifier));
        return edit ? edit->text() : QString();
    };
    const QString address = text("settings.sync.address");
    const QString user = text("settings.sync.user");
    const QString password = text("settings.sync.password");
    const QString passphrase = text("settings.sync.passphrase");
    m_typedAddress = address;
    m_typedUser = user;
    m_signingIn = true;
    m_signInError.clear();
    rebuild();
    QPointer<SyncSettingsGroups> self(this);
    QString error;
    error = co_await m_options.signIn(address, user, password, passphrase);
    if (!self)
        co_return;
    m_signingIn = false;
    m_signInError = error;
    rebuild();
    if (error.isEmpty() && m_service)
        co_await m_service->refreshAccount();
}

QString SyncSettingsGroups::accountText(const QString& address, const QString& user)
{
    const QUrl url(address);
    const QString server = url.host().isEmpty() ? address : url.host() + (url.port() > 0 ? QStringLiteral(":") + QString::number(url.port()) : QString());
    return user.isEmpty() ? server : user + QStringLiteral(" on ") + server;
}

void SyncSettingsGroups::addAccountRow(SettingsGroup& group)
{
    const auto account = m_options.signedInTo ? m_options.signedInTo() : std::nullopt;
    if (!account || account->first.isEmpty())
        return;
    auto* label = new SettingsLabel(accountText(account->first, account->second));
    label->setObjectName(QStringLiteral("settings.sync.account"));
    label->setToolTip(account->first);
    group.addRow(new SettingsLabeledContent(new SettingsRowLabel(QStringLiteral("Signed in as")), label));
}

void SyncSettingsGroups::addOff()
{
    auto* group = new SettingsGroup(QStringLiteral("Sync"));
    addAccountRow(*group);
    group->setEnabled(!m_service->isBusy());
    if (const auto stopped = m_service->stopped()) {
        QString text;
        switch (*stopped) {
        case SyncStore::Stop::deletedElsewhere:
            text = QStringLiteral("Sync turned off because its data was deleted on another computer.");
            break;
        case SyncStore::Stop::purged:
            text = QStringLiteral("Sync turned off because its data was removed from your sync server.");
            break;
        case SyncStore::Stop::otherAccount:
            text = QStringLiteral("Sync turned off because this computer now uses a different account on your sync server.");
            break;
        }
        group->addRow(note(text, QStringLiteral("settings.sync.stopped"), true));
    }
    if (const auto failure = m_service->turnOnFailure()) {
        const QString text = *failure == SyncService::TurnOnFailure::storageFull
                                 ? QStringLiteral("Your sync server's storage is full, so Sync is still off. Free up space, then try again.")
                                 : QStringLiteral("Couldn't reach your sync server, so Sync is still off. Try again in a moment.");
        group->addRow(note(text, QStringLiteral("settings.sync.turnOnFailed"), true));
    }
    SettingsButton* button = nullptr;
    if (m_service->hasSyncedData() == true) {
        group->addRow(note(kJoinNote, QStringLiteral("settings.sync.note")));
        button = new SettingsButton(QStringLiteral("Turn On Sync…"), true);
        connect(button, &QAbstractButton::clicked, this, &SyncSettingsGroups::confirmJoining);
    } else {
        group->addRow(note(QStringLiteral("Turning on Sync keeps this computer's settings, shortcuts and snippets on your sync "
                                          "server, so your other computers can use them."),
                           QStringLiteral("settings.sync.note")));
        button = new SettingsButton(QStringLiteral("Turn On Sync"), true);
        connect(button, &QAbstractButton::clicked, this, [this] {
            if (m_service)
                m_service->turnOn(false);
        });
    }
    button->setObjectName(QStringLiteral("settings.sync.turnOn"));
    group->addRow(button);
    m_content->layout()->addWidget(group);
}

void SyncSettingsGroups::addOn()
{
    auto* status = new SettingsGroup(QStringLiteral("Sync"));
    addAccountRow(*status);
    auto* statusLabel = new SettingsLabel(statusText(m_service->status()));
    statusLabel->setObjectName(QStringLiteral("settings.sync.status"));
    status->addRow(new SettingsLabeledContent(new SettingsRowLabel(QStringLiteral("Status")), statusLabel));
    if (m_service->heldBack() >= 1)
        status->addRow(note(heldBackText(m_service->heldBack()), QStringLiteral("settings.sync.heldBack"), true));
    if (!m_service->notApplied().isEmpty())
        status->addRow(note(notAppliedText(m_service->notApplied()), QStringLiteral("settings.sync.notApplied"), true));
    m_content->layout()->addWidget(status);

    auto* kinds = new SettingsGroup(QStringLiteral("What syncs"));
    for (const auto& [name, title] : m_service->collectionTitles()) {
        auto* row = new SettingsToggleRow(new SettingsLabel(title));
        row->toggle()->setObjectName(QStringLiteral("settings.sync.kind.") + name);
        row->toggle()->setAccessibleName(title);
        row->toggle()->setChecked(!m_service->collectionsOff().contains(name));
        const QString collection = name;
        connect(row->toggle(), &QAbstractButton::toggled, this, [this, collection](bool on) {
            if (m_service)
                m_service->setCollection(collection, on);
        });
        kinds->addRow(row);
    }
    kinds->addRow(note(QStringLiteral("These switches belong to this computer and never sync."), {}));
    m_content->layout()->addWidget(kinds);

    auto* actions = new SettingsGroup();
    actions->setEnabled(!m_service->isBusy());
    auto* turnOff = new SettingsButton(QStringLiteral("Turn Off Sync"));
    turnOff->setObjectName(QStringLiteral("settings.sync.turnOff"));
    connect(turnOff, &QAbstractButton::clicked, this, [this] {
        if (m_service)
            m_service->setOn(false, std::nullopt);
    });
    actions->addRow(new SettingsLabeledContent(
        new SettingsRowLabel(QStringLiteral("Turn Off Sync"), QStringLiteral("This computer keeps everything and stops syncing.")),
        turnOff));
    auto* remove = new SettingsButton(QStringLiteral("Delete Synced Data…"));
    remove->setObjectName(QStringLiteral("settings.sync.delete"));
    remove->setDestructive(true);
    connect(remove, &QAbstractButton::clicked, this, &SyncSettingsGroups::confirmDeleting);
    actions->addRow(new SettingsLabeledContent(new SettingsRowLabel(QStringLiteral("Delete Synced Data"), kDeleteNote), remove));
    m_content->layout()->addWidget(actions);
}

void SyncSettingsGroups::confirmJoining()
{
    QMessageBox* box = confirmation(QStringLiteral("Turn On Sync?"), kJoinNote, this);
    box->setObjectName(QStringLiteral("settings.sync.joinConfirmation"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* accept = box->addButton(QStringLiteral("Turn On Sync"), QMessageBox::AcceptRole);
    box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    connect(accept, &QAbstractButton::clicked, this, [this] {
        if (m_service)
            m_service->turnOn(true);
    });
    m_joinConfirmation = box;
    box->open();
}

void SyncSettingsGroups::confirmDeleting()
{
    QMessageBox* box = confirmation(QStringLiteral("Delete synced data?"), kDeleteNote, this);
    box->setObjectName(QStringLiteral("settings.sync.deleteConfirmation"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* accept = box->addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
    // Return alone never deletes the data.
    box->setDefaultButton(box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole));
    connect(accept, &QAbstractButton::clicked, this, [this] {
        if (m_service)
            m_service->deleteSyncedData();
    });
    m_deleteConfirmation = box;
    box->open();
}

} // namespace vl::sync
