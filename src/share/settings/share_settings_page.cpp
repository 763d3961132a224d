#include "share/settings/share_settings_page.h"

#include "platform/ui/system_color.h"
#include "settings/widgets/divided_rows.h"
#include "settings/widgets/settings_button.h"
#include "settings/widgets/settings_group.h"
#include "settings/widgets/settings_label.h"
#include "settings/widgets/settings_labeled_content.h"
#include "settings/widgets/settings_note.h"
#include "settings/widgets/settings_palette.h"
#include "settings/widgets/settings_row_label.h"
#include "share/settings/share_settings.h"
#include "share/share_link_flow.h"
#include "share/share_service.h"
#include "share/share_upload.h"
#include "support/log.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QUrl>
#include <QLineEdit>
#include <QLocale>
#include <QCoreApplication>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vl::share {

namespace {

using settings::SettingsButton;
using settings::SettingsGroup;
using settings::SettingsLabel;
using settings::SettingsLabeledContent;
using settings::SettingsNote;
using settings::SettingsRowLabel;

QColor orangeTint(const QPalette& palette)
{
    return platform::systemColor(platform::SystemColor::orange, palette);
}

QWidget* buttonRow(const QList<QWidget*>& widgets, int spacing)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* widget : widgets)
        layout->addWidget(widget);
    return row;
}

// The question comes under the link's row, which may be the last one in view: once laid out, the
// page scrolls until its buttons show, and Cancel takes the keyboard, as a question's safe answer.
void shareStopQuestionIntoView(QWidget* answers, QWidget* focus)
{
    QPointer<QWidget> shown(answers);
    QPointer<QWidget> focused(focus);
    QTimer::singleShot(0, answers, [shown, focused] {
        if (!shown)
            return;
        for (QWidget* ancestor = shown->parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
            if (auto* area = qobject_cast<QScrollArea*>(ancestor)) {
                // The rebuilt rows are shown by their layouts on a later turn, and a layout leaves
                // a row that is not shown yet out: they are shown now, from the outermost down.
                std::vector<QWidget*> rows;
                for (QWidget* row = shown; row && row != area; row = row->parentWidget())
                    rows.push_back(row);
                for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
                    if ((*row)->isHidden() && !(*row)->testAttribute(Qt::WA_WState_ExplicitShowHide))
                        (*row)->show();
                }
                // The page has grown by the question: its layouts first, then the area's range
                // (the area learns the new height only on its own next turn otherwise).
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                QEvent grown(QEvent::LayoutRequest);
                QCoreApplication::sendEvent(area, &grown);
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                area->ensureWidgetVisible(shown, 0, 24);
                break;
            }
        }
        if (focused)
            focused->setFocus(Qt::OtherFocusReason);
    });
}

SettingsButton* makeButton(const QString& title, const QString& identifier)
{
    auto* button = new SettingsButton(title);
    button->setObjectName(identifier);
    return button;
}

QString storageText(const ShareSettings::Account& account)
{
    switch (account.kind) {
    case ShareSettings::Account::Kind::checking:
        return QStringLiteral("Checking…");
    case ShareSettings::Account::Kind::failed:
        return QStringLiteral("Couldn’t check: ") + reason(account.failure);
    case ShareSettings::Account::Kind::ready:
        if (!account.answer.limitBytes)
            return shareByteText(account.answer.usedBytes) + QStringLiteral(" used");
        return shareByteText(account.answer.usedBytes) + QStringLiteral(" of ")
            + shareByteText(*account.answer.limitBytes) + QStringLiteral(" used");
    }
    return {};
}

QString percentText(double progress)
{
    const double p = progress <= 0 ? 0 : std::min(progress, 1.0) * 100;
    return QString::number(qint64(std::llround(p))) + QStringLiteral("%");
}

QString detailText(const ShareSettings::Link& link)
{
    using State = ShareSettings::Link::State;
    switch (link.state) {
    case State::uploading:
        return QStringLiteral("Uploading ") + percentText(link.progress);
    case State::failed:
        return QStringLiteral("Couldn’t share: ") + reason(link.failure.value_or(ShareFailure::unexpected)) + u'.';
    case State::stopping:
        if (!link.failure)
            return QStringLiteral("Stopping sharing…");
        return QStringLiteral("Couldn’t stop sharing: ") + reason(*link.failure) + u'.';
    case State::uploadingElsewhere:
        return QStringLiteral("Uploading on another computer");
    case State::live:
        break;
    }
    const QLocale locale;
    QStringList parts{locale.toString(link.createdAt.toLocalTime().date(), QStringLiteral("d MMM"))};
    if (link.bytes)
        parts << shareByteText(*link.bytes);
    if (link.hasDocument)
        parts << QStringLiteral("with agent document");
    else if (link.documentFailed)
        parts << QStringLiteral("agent document didn’t upload");
    if (link.deletesAt)
        parts << QStringLiteral("Deletes on ") + locale.toString(link.deletesAt->toLocalTime().date(), QLocale::ShortFormat);
    return parts.join(QStringLiteral(" · "));
}

} // namespace

QString shareByteText(qint64 bytes)
{
    static const char* const units[] = {"kB", "MB", "GB", "TB"};
    double value = double(std::max<qint64>(bytes, 0)) / 1000.0;
    int unit = 0;
    while (value >= 1000.0 && unit < 3) {
        value /= 1000.0;
        ++unit;
    }
    const QLocale locale;
    const bool whole = std::abs(value - std::round(value)) < 0.05;
    const int decimals = value < 10 && unit > 0 && !whole ? 1 : 0;
    return locale.toString(value, 'f', decimals) + u' ' + QString::fromLatin1(units[unit]);
}

ShareSettingsContent::ShareSettingsContent(ShareSettings& settings, ShareLinkFlow& flow,
                                           std::function<QString()> serverText,
                                           std::function<void(const QString&)> setServer, QWidget* parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_flow(flow)
    , m_serverText(std::move(serverText))
    , m_setServer(std::move(setServer))
    , m_layout(new QVBoxLayout(this))
    , m_sharing(new SettingsGroup(QStringLiteral("Sharing")))
    , m_shared(new SettingsGroup(QStringLiteral("Shared links")))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(16);
    m_layout->addWidget(m_sharing);
    m_layout->addWidget(m_shared);
    m_notes = {new SettingsNote(QStringLiteral("A link works until you stop sharing it, even after you delete the recording, or until the deletion date its row shows.")),
               new SettingsNote(QStringLiteral("Cancel stops the upload and removes the share, as Stop Sharing does, without asking."))};
    // The notes and the link to the account's page online stand together as the list's footer.
    auto* footer = new QVBoxLayout;
    footer->setContentsMargins(0, 0, 0, 0);
    footer->setSpacing(4);
    for (QWidget* note : m_notes)
        footer->addWidget(note);
    m_online = new QLabel;
    m_online->setObjectName(QStringLiteral("settings.sharing.online"));
    m_online->setFont(settings::systemFont(11));
    m_online->setTextFormat(Qt::RichText);
    m_online->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    m_online->setFocusPolicy(Qt::TabFocus);
    connect(m_online, &QLabel::linkActivated, this, [this](const QString& address) { m_flow.open(QUrl(address)); });
    footer->addWidget(m_online);
    m_layout->addLayout(footer);
    m_layout->addStretch(1);
    connect(&m_settings, &ShareSettings::changed, this, &ShareSettingsContent::rebuild);
    rebuild();
}

void ShareSettingsContent::place(SettingsGroup& group, std::vector<Shown>& shown, const std::vector<Row>& rows)
{
    // The rows kept: those shown with the same key and look, in the order the new rows have them
    // (a row that moved past another is made anew at its place).
    std::vector<bool> kept(shown.size(), false);
    size_t next = 0;
    for (size_t i = 0; i < shown.size(); ++i) {
        const auto it = std::find_if(rows.begin() + qsizetype(next), rows.end(),
                                     [&](const Row& row) { return row.key == shown[i].key; });
        if (it != rows.end() && it->look == shown[i].look) {
            kept[i] = true;
            next = size_t(it - rows.begin()) + 1;
        }
    }
    for (size_t i = shown.size(); i-- > 0;) {
        if (!kept[i]) {
            group.rows()->removeRow(int(i));
            shown.erase(shown.begin() + qsizetype(i));
        }
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        if (i >= shown.size() || shown[i].key != row.key) {
            group.rows()->insertRow(int(i), row.make());
            shown.insert(shown.begin() + qsizetype(i), Shown{row.key, row.look});
        }
        if (row.refresh)
            row.refresh(group.rows()->row(int(i)));
    }
}

std::vector<ShareSettingsContent::Row> ShareSettingsContent::sharingRows()
{
    QPointer<ShareSettingsContent> self(this);
    std::vector<Row> rows;
    rows.push_back(Row{
        QStringLiteral("server"), {},
        [this, self] {
            auto* server = new QLineEdit(m_serverText ? m_serverText() : QString());
            server->setObjectName(QStringLiteral("settings.sharing.server"));
            server->setPlaceholderText(QStringLiteral("https://share.example.org"));
            server->setMinimumWidth(240);
            connect(server, &QLineEdit::editingFinished, this, [self, server] {
                if (self && self->m_setServer)
                    self->m_setServer(server->text());
            });
            return new SettingsLabeledContent(new SettingsLabel(QStringLiteral("Server")), server);
        },
        [this](QWidget* row) {
            // What the user is typing stays; the address set stands in the row otherwise.
            auto* server = row->findChild<QLineEdit*>(QStringLiteral("settings.sharing.server"));
            const QString text = m_serverText ? m_serverText() : QString();
            if (server && !server->hasFocus() && server->text() != text)
                server->setText(text);
        }});
    if (!m_settings.isAvailable()) {
        rows.push_back(Row{QStringLiteral("unavailable"), {}, [] {
                               return new SettingsNote(QStringLiteral("Share Link sends recordings to a share server of your own. Type its address to use it."));
                           }, {}});
        return rows;
    }
    const ShareSettings::Account& account = m_settings.account();
    if (account.kind == ShareSettings::Account::Kind::ready && !account.answer.isSignedIn) {
        rows.push_back(Row{
            QStringLiteral("account"), {},
            [this, self] {
                auto* signIn = makeButton(QStringLiteral("Sign In…"), QStringLiteral("settings.sharing.signIn"));
                auto* create = makeButton(QStringLiteral("Create Account…"), QStringLiteral("settings.sharing.createAccount"));
                connect(signIn, &QAbstractButton::clicked, this, [self] { if (self) self->m_settings.openSignIn(); });
                connect(create, &QAbstractButton::clicked, this, [self] { if (self) self->m_settings.openSignUp(); });
                return new SettingsLabeledContent(new SettingsLabel(QStringLiteral("Account")), buttonRow({signIn, create}, 12));
            },
            [this](QWidget* row) {
                for (auto* button : row->findChildren<SettingsButton*>())
                    button->setEnabled(!m_settings.isOpening());
            }});
        rows.push_back(Row{QStringLiteral("accountNote"), {}, [] {
                               auto* note = new SettingsNote(QStringLiteral("Share Link needs an account on your share server: create one or sign in."));
                               note->setObjectName(QStringLiteral("settings.sharing.accountNote"));
                               return note;
                           }, {}});
        if (const QString code = m_settings.signInCode(); !code.isEmpty()) {
            // The digits are what the user compares with the server's page, where they stand out in
            // bold: here too they stand on their own line, large and bold, and can be selected.
            rows.push_back(Row{QStringLiteral("signInCode"), code, [code] {
                                   auto* box = new QWidget;
                                   box->setObjectName(QStringLiteral("settings.sharing.signInCode"));
                                   box->setAccessibleName(
                                       QStringLiteral("Sign in only if your share server’s page shows %1.").arg(code));
                                   auto* column = new QVBoxLayout(box);
                                   column->setContentsMargins(0, 0, 0, 0);
                                   column->setSpacing(2);
                                   column->addWidget(new SettingsNote(
                                       QStringLiteral("Sign in only if your share server’s page shows this code:")));
                                   auto* digits = new SettingsLabel(code);
                                   digits->setObjectName(QStringLiteral("settings.sharing.signInCode.digits"));
                                   digits->setFont(settings::systemFont(20, QFont::Bold));
                                   digits->setColorRule([](const QPalette& palette) {
                                       return settings::SettingsPalette::primary(palette);
                                   });
                                   digits->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
                                   digits->setAccessibleName(code);
                                   column->addWidget(digits);
                                   return box;
                               }, {}});
        }
    }
    const bool failed = account.kind == ShareSettings::Account::Kind::failed;
    rows.push_back(Row{
        QStringLiteral("storage"), failed ? QStringLiteral("retry") : QString(),
        [this, self, failed] {
            auto* storage = new SettingsLabel;
            storage->setObjectName(QStringLiteral("settings.sharing.account"));
            QList<QWidget*> widgets{storage};
            if (failed) {
                auto* retry = makeButton(QStringLiteral("Try Again"), QStringLiteral("settings.sharing.retry"));
                connect(retry, &QAbstractButton::clicked, this, [self] { if (self) self->m_settings.refresh(); });
                widgets << retry;
            }
            return new SettingsLabeledContent(new SettingsLabel(QStringLiteral("Storage")), buttonRow(widgets, 12));
        },
        [text = storageText(account)](QWidget* row) {
            if (auto* storage = row->findChild<SettingsLabel*>(QStringLiteral("settings.sharing.account")))
                storage->setText(text);
        }});
    if (account.kind == ShareSettings::Account::Kind::ready && account.answer.limitBytes
        && account.answer.usedBytes >= *account.answer.limitBytes) {
        rows.push_back(Row{QStringLiteral("full"), {}, [] {
                               auto* note = new SettingsNote(QStringLiteral("Full. Stop sharing a recording under Shared links to free its space."));
                               note->setObjectName(QStringLiteral("settings.sharing.note"));
                               return note;
                           }, {}});
    }
    if (const auto failure = m_settings.pageFailure()) {
        const QString text = m_settings.pageSignsIn() && *failure == ShareFailure::rateLimited
            ? QStringLiteral("Too many sign-in links in the last hour. Try again in a few minutes.")
            : QStringLiteral("Couldn’t open it: ") + reason(*failure) + u'.';
        rows.push_back(Row{QStringLiteral("pageFailure"), text, [text] {
                               auto* note = new SettingsNote(text, orangeTint);
                               note->setObjectName(QStringLiteral("settings.sharing.pageFailure"));
                               return note;
                           }, {}});
    }
    return rows;
}

std::vector<ShareSettingsContent::Row> ShareSettingsContent::linkRows()
{
    using State = ShareSettings::Link::State;
    QPointer<ShareSettingsContent> self(this);
    std::vector<Row> rows;
    const auto links = m_settings.links();
    if (links.empty()) {
        const auto failure = m_settings.listFailure();
        const QString key = m_screengrabsTabKey ? m_screengrabsTabKey() : QString();
        const QString text = failure ? QStringLiteral("Couldn’t list them: ") + reason(*failure) + u'.'
                                     : QStringLiteral("Nothing shared yet. Use Share Link on a recording in ScreenGrabs") +
                                           (key.isEmpty() ? QString() : QStringLiteral(" (") + key + u')') + u'.';
        rows.push_back(Row{QStringLiteral("empty"), {}, [] {
                               auto* note = new SettingsNote(QString());
                               note->setObjectName(QStringLiteral("settings.sharing.empty"));
                               return note;
                           },
                           [text](QWidget* row) { static_cast<SettingsNote*>(row)->setText(text); }});
    }
    for (const ShareSettings::Link& link : links) {
        const bool copies = link.state == State::live;
        const bool stoppable = link.state == State::live || link.state == State::uploadingElsewhere
            || (link.state == State::stopping && link.failure);
        const bool cancels = link.state == State::uploading || link.state == State::failed;
        const QString id = link.id;
        const QUrl url = link.url;
        const QString title = link.title;
        // The buttons and the title make the row; its detail (the upload's progress) changes in place.
        const QString look = QStringList{title, copies ? url.toString() : QString(), QString::number(stoppable),
                                         QString::number(cancels)}
                                 .join(u'\n');
        rows.push_back(Row{
            QStringLiteral("link/") + id, look,
            [this, self, id, url, title, detail = detailText(link), copies, stoppable, cancels] {
                QList<QWidget*> buttons;
                if (copies) {
                    auto* copy = makeButton(QStringLiteral("Copy Link"), QStringLiteral("settings.sharing.link.copy"));
                    connect(copy, &QAbstractButton::clicked, this, [self, url] {
                        if (self)
                            self->m_flow.showNotice(url, QStringLiteral("Link copied"), QStringLiteral("Couldn’t copy the link."));
                    });
                    buttons << copy;
                }
                if (stoppable) {
                    auto* stop = makeButton(QStringLiteral("Stop Sharing…"), QStringLiteral("settings.sharing.link.stop"));
                    connect(stop, &QAbstractButton::clicked, this, [self, id] {
                        if (self) {
                            self->m_stopping = id;
                            self->rebuild();
                        }
                    });
                    buttons << stop;
                }
                if (cancels) {
                    auto* cancel = makeButton(QStringLiteral("Cancel"), QStringLiteral("settings.sharing.link.cancel"));
                    // The link as it is when the button is pressed (its row lasts through an upload).
                    connect(cancel, &QAbstractButton::clicked, this, [self, id] {
                        if (!self)
                            return;
                        for (const ShareSettings::Link& now : self->m_settings.links()) {
                            if (now.id == id) {
                                self->m_settings.stop(now);
                                break;
                            }
                        }
                    });
                    buttons << cancel;
                }
                auto* row = new SettingsLabeledContent(new SettingsRowLabel(title, detail), buttonRow(buttons, 8));
                row->setObjectName(QStringLiteral("settings.sharing.link"));
                row->setProperty("shareID", id);
                return row;
            },
            [detail = detailText(link)](QWidget* row) {
                auto* label = static_cast<SettingsLabeledContent*>(row)->label();
                if (auto* subtitle = static_cast<SettingsRowLabel*>(label)->subtitleLabel(); subtitle && subtitle->text() != detail) {
                    subtitle->setText(detail);
                    subtitle->setAccessibleName(detail);
                }
            }});
        if (m_stopping == id) {
            rows.push_back(Row{QStringLiteral("question/") + id, title, [title] {
                                   auto* question = new SettingsNote(QStringLiteral("Stop sharing “%1”? The link stops working for everyone who has it.").arg(title), orangeTint);
                                   question->setObjectName(QStringLiteral("settings.sharing.stopQuestion"));
                                   return question;
                               }, {}});
            rows.push_back(Row{QStringLiteral("answers/") + id, {}, [this, self] {
                                   auto* confirm = makeButton(QStringLiteral("Stop Sharing"), QStringLiteral("settings.sharing.stopConfirm"));
                                   confirm->setDestructive(true);
                                   auto* keep = makeButton(QStringLiteral("Cancel"), QStringLiteral("settings.sharing.stopCancel"));
                                   connect(confirm, &QAbstractButton::clicked, this, [self] { if (self) self->answerStop(true); });
                                   connect(keep, &QAbstractButton::clicked, this, [self] { if (self) self->answerStop(false); });
                                   QWidget* answers = buttonRow({keep, confirm}, 8);
                                   shareStopQuestionIntoView(answers, keep);
                                   return answers;
                               }, {}});
        }
    }
    return rows;
}

void ShareSettingsContent::rebuild()
{
    static const support::Log log(QStringLiteral("share"));
    log.debug(QStringLiteral("sharing page rebuilt stopping=%1").arg(m_stopping.has_value()));
    const bool available = m_settings.isAvailable();
    place(*m_sharing, m_sharingShown, sharingRows());
    place(*m_shared, m_sharedShown, available ? linkRows() : std::vector<Row>{});
    // Without a server the page is the Server row and what it is for.
    for (QWidget* widget : std::initializer_list<QWidget*>{m_shared, m_notes[0], m_notes[1]}) {
        if (widget->isHidden() == available)
            widget->setHidden(!available);
    }
    // "See them online at" the account's page, named by its host (with the port the address
    // names, as a server of one's own often has) and path; none without a page.
    const std::shared_ptr<ShareService>& service = m_flow.upload().service();
    const std::optional<QUrl> page = available && service ? service->accountPage() : std::nullopt;
    if (page) {
        QUrl named = *page;
        named.setUserInfo({});
        const QString shown = QStringLiteral("See them online at ") + named.authority() + page->path();
        const QString text = QStringLiteral("<a href=\"%1\">%2</a>")
                                 .arg(page->toString(QUrl::FullyEncoded).toHtmlEscaped(), shown.toHtmlEscaped());
        if (m_online->text() != text) {
            m_online->setText(text);
            m_online->setAccessibleName(shown);
        }
    }
    if (m_online->isHidden() == page.has_value())
        m_online->setHidden(!page);
}

void ShareSettingsContent::setScreengrabsTabKey(std::function<QString()> key)
{
    m_screengrabsTabKey = std::move(key);
    rebuild();
}

void ShareSettingsContent::answerStop(bool stop)
{
    const std::optional<QString> id = m_stopping;
    static const support::Log log(QStringLiteral("share"));
    log.debug(QStringLiteral("sharing stop answered stop=%1 asked=%2").arg(stop).arg(id.has_value()));
    m_stopping.reset();
    if (stop && id) {
        for (const ShareSettings::Link& link : m_settings.links()) {
            if (link.id == *id) {
                m_settings.stop(link);
                break;
            }
        }
    }
    rebuild();
}

} // namespace vl::share
