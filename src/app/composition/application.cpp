#include "app/composition/application.h"

#include "app/composition/app_lifecycle.h"
#include "app/windows/main_window_router.h"
#include "app/windows/opened_files_router.h"
#include "core/capability_catalog.h"
#include "framework/quick_search_router.h"
#include "app/updates/update_snapshot.h"
#include "front/instance_hand_over.h"

#include "platform/user_defaults.h"
#include "support/log.h"
#include "support/qt_scheduler.h"

#include <QCryptographicHash>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace vl::app {

namespace {

const support::Log& applicationLog()
{
    static const support::Log instance(QStringLiteral("application"));
    return instance;
}

bool isSheet(const QWidget* widget)
{
    return qobject_cast<const QDialog*>(widget) && widget->windowModality() == Qt::WindowModal
        && widget->parentWidget() != nullptr;
}

int signalPipe[2] = {-1, -1};

// Quit signals received so far; a lock-free atomic is safe to touch in a handler.
std::atomic<int> quitSignals{0};
static_assert(std::atomic<int>::is_always_lock_free);

// Ends the process as the signal's default action would.
void endBySignal(int signal)
{
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

void forwardSignal(int signal)
{
    // Only async-signal-safe calls here. The main thread quits cleanly when it reads the pipe; a
    // main thread that is stuck never does, so a second signal ends the process at once, and the
    // first one ends it anyway once the deadline has passed.
    if (quitSignals.fetch_add(1) > 0) {
        endBySignal(signal);
        return;
    }
    ::alarm(unsigned(VellumetApplication::unansweredQuitDeadline.count()));
    const char byte = 1;
    // A full pipe already carries a pending quit.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

void quitDeadlinePassed(int)
{
    // Said first, so that a quit's log tells an end by its deadline from one by a second signal.
    // Only async-signal-safe calls here.
    static constexpr char line[] = "vellumet: quit deadline passed\n";
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line, sizeof line - 1);
    endBySignal(SIGTERM);
}

// Quits: the windows are closed while the event loop still runs, and one that refuses to close
// cannot hold the quit up. The review of a take refuses (it asks first when edits are unsaved)
// and its work is kept as the application quits; were the quit cancelled, a signal's quit would
// end only by its deadline and a confirmed Quit would leave the program running.
void quitEvenIfAWindowRefusesToClose()
{
    QCoreApplication::quit();
    QCoreApplication::exit(0);
}

} // namespace

// ---- quitting ------------------------------------------------------------------------------

QuitHandling::QuitHandling(QuitReasons reasons, ConfirmQuit confirm, std::function<void()> quit, QObject* parent)
    : QObject(parent)
    , m_reasons(std::move(reasons))
    , m_confirm(std::move(confirm))
    , m_quit(std::move(quit))
{
}

QuitHandling::QuitReasons QuitHandling::policyReasons()
{
    return [] { return UpdateInstallationSafetyPolicy::shared().activeQuitReasons(); };
}

QString QuitHandling::confirmationText(const QStringList& reasons)
{
    // Work that quitting finishes and keeps says so after its reason; the closing sentence speaks
    // only of the work that is lost, and comes before the kept work.
    QStringList lost;
    QStringList kept;
    for (const QString& reason : reasons) {
        std::optional<QString> outcome;
        for (const auto& descriptor : core::CapabilityCatalog::all())
            for (const auto& operation : descriptor.criticalOperations)
                if (!outcome && operation.quitReason == reason && operation.quitOutcome)
                    outcome = operation.quitOutcome;
        if (outcome)
            kept << reason << *outcome;
        else
            lost << reason;
    }
    if (!lost.isEmpty())
        lost.append(QStringLiteral("Quitting now will lose it."));
    return (lost + kept).join(u' ');
}

bool QuitHandling::showQuitConfirmation(const QStringList& reasons)
{
    QMessageBox alert;
    alert.setIcon(QMessageBox::Warning);
    alert.setWindowTitle(QStringLiteral("Vellumet"));
    alert.setText(QStringLiteral("Quit Vellumet?"));
    alert.setInformativeText(confirmationText(reasons));
    QPushButton* cancel = alert.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    QPushButton* quit = alert.addButton(QStringLiteral("Quit"), QMessageBox::DestructiveRole);
    alert.setDefaultButton(cancel);
    alert.setEscapeButton(cancel);
    alert.activateWindow();
    alert.exec();
    return alert.clickedButton() == quit;
}

bool QuitHandling::requestQuit()
{
    if (m_isFinishingAConfirmedQuit)
        return true;
    const QStringList reasons = m_reasons ? m_reasons() : QStringList();
    if (!reasons.isEmpty() && !(m_confirm && m_confirm(reasons))) {
        applicationLog().notice(QStringLiteral("quit refused reasons=%1").arg(reasons.size()));
        return false;
    }
    m_isFinishingAConfirmedQuit = true;
    const QList<QWidget*> windows = windowsWithSheets();
    for (QWidget* window : windows)
        endSheets(window);
    for (QWidget* window : windows)
        window->close();
    applicationLog().notice(QStringLiteral("quit confirmed sheets_closed=%1").arg(windows.size()));
    if (m_quit)
        m_quit();
    m_isFinishingAConfirmedQuit = false;
    return true;
}

bool QuitHandling::answerSessionQuit(bool allowsInteraction)
{
    const QStringList reasons = m_reasons ? m_reasons() : QStringList();
    if (reasons.isEmpty() || m_isFinishingAConfirmedQuit || !allowsInteraction)
        return true;
    const bool quit = m_confirm && m_confirm(reasons);
    applicationLog().notice(QStringLiteral("session quit answered quit=%1").arg(quit ? QStringLiteral("true")
                                                                          : QStringLiteral("false")));
    return quit;
}

QList<QWidget*> QuitHandling::sheetsOf(QWidget* window)
{
    QList<QWidget*> sheets;
    for (QDialog* dialog : window->findChildren<QDialog*>(Qt::FindDirectChildrenOnly)) {
        if (dialog->isVisible() && isSheet(dialog))
            sheets.append(dialog);
    }
    return sheets;
}

QList<QWidget*> QuitHandling::windowsWithSheets()
{
    QList<QWidget*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isWindow() && !isSheet(widget) && !sheetsOf(widget).isEmpty())
            windows.append(widget);
    }
    return windows;
}

void QuitHandling::endSheets(QWidget* window)
{
    const QList<QWidget*> sheets = sheetsOf(window);
    for (auto it = sheets.rbegin(); it != sheets.rend(); ++it) {
        endSheets(*it);
        if (auto* dialog = qobject_cast<QDialog*>(*it))
            dialog->reject();
        else
            (*it)->close();
    }
}

// ---- one instance -----------------------------------------------------------------------------

QByteArray InstanceMessage::encode() const
{
    QJsonObject object;
    object.insert(QStringLiteral("arguments"), QJsonArray::fromStringList(arguments));
    object.insert(QStringLiteral("workingDirectory"), workingDirectory);
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<InstanceMessage> InstanceMessage::decode(const QByteArray& line)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line.trimmed(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue arguments = object.value(QStringLiteral("arguments"));
    const QJsonValue folder = object.value(QStringLiteral("workingDirectory"));
    if (!arguments.isArray() || !folder.isString())
        return std::nullopt;
    InstanceMessage message;
    message.workingDirectory = folder.toString();
    for (const QJsonValue& argument : arguments.toArray()) {
        if (!argument.isString())
            return std::nullopt;
        message.arguments.append(argument.toString());
    }
    return message;
}

QList<QUrl> InstanceMessage::files() const
{
    QList<QUrl> urls;
    for (const QString& argument : arguments) {
        if (argument.isEmpty() || argument.startsWith(u'-'))
            continue;
        if (argument.startsWith(QStringLiteral("file:"))) {
            const QUrl url(argument);
            if (url.isLocalFile())
                urls.append(url);
            continue;
        }
        if (argument.contains(QStringLiteral("://")))
            continue; // an address, not a file
        const QString path = QDir::isAbsolutePath(argument) ? argument
                                                            : QDir(workingDirectory).absoluteFilePath(argument);
        urls.append(QUrl::fromLocalFile(QDir::cleanPath(path)));
    }
    return urls;
}

struct SingleInstance::Client {
    quint64 serial = 0;
    int fd = -1;
    QSocketNotifier* notifier = nullptr;
    QByteArray buffer;
    support::ScheduledCall idleDrop;
};

namespace {

std::optional<struct ucred> peerCredentials(int fd)
{
    struct ucred credentials {};
    socklen_t length = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return std::nullopt;
    return credentials;
}

// Whether `path` is a folder (not a link to one) that only this user owns and may enter.
bool isPrivateFolder(const QByteArray& path)
{
    struct stat status {};
    return !path.isEmpty() && ::lstat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode)
        && status.st_uid == ::getuid() && (status.st_mode & 077) == 0;
}

bool socketAddress(const QString& path, struct sockaddr_un* address)
{
    const QByteArray encoded = QFile::encodeName(path);
    *address = {};
    address->sun_family = AF_UNIX;
    if (encoded.isEmpty() || size_t(encoded.size()) >= sizeof address->sun_path)
        return false;
    std::memcpy(address->sun_path, encoded.constData(), size_t(encoded.size()));
    return true;
}

} // namespace

SingleInstance::SingleInstance(QString serverName, support::Scheduler* scheduler, QObject* parent)
    : QObject(parent)
    , m_serverName(std::move(serverName))
    , m_scheduler(scheduler)
{
}

SingleInstance::~SingleInstance()
{
    for (const auto& client : m_clients) {
        client->idleDrop.cancel();
        ::close(client->fd);
    }
    m_clients.clear();
    m_resumeAccepting.cancel();
    closeServer();
    // The lock goes last: until then no later start may take the socket for a stale one.
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

support::Scheduler& SingleInstance::scheduler()
{
    if (!m_scheduler) {
        m_ownScheduler = std::make_unique<support::QtScheduler>();
        m_scheduler = m_ownScheduler.get();
    }
    return *m_scheduler;
}

QString SingleInstance::runtimeFolder()
{
    const QByteArray given = qgetenv("XDG_RUNTIME_DIR");
    if (isPrivateFolder(given))
        return QFile::decodeName(given);
    // Without a usable one, a folder of this user's own in the shared temporary folder. Its name
    // can be taken first by anybody: a folder there that is not this user's alone (or is a link)
    // is never used, since whoever owns it could hide or fake the running instance.
    const QString fallback = QDir::tempPath() + QStringLiteral("/runtime-") + QString::number(::getuid());
    const QByteArray encoded = QFile::encodeName(fallback);
    if (::mkdir(encoded.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    if (!isPrivateFolder(encoded)) {
        applicationLog().error(QStringLiteral("instance runtime folder refused path=%1").arg(fallback));
        return {};
    }
    return fallback;
}

QString SingleInstance::defaultLockPath()
{
    return QDir(platform::UserDefaults::configFolder()).absoluteFilePath(QStringLiteral("instance.lock"));
}

QString SingleInstance::defaultServerName()
{
    const QByteArray folder = QDir(platform::UserDefaults::configFolder()).absolutePath().toUtf8();
    const QString hash =
        QString::fromLatin1(QCryptographicHash::hash(folder, QCryptographicHash::Sha256).toHex().left(16));
    const QString name = QStringLiteral("vellumet-%1-%2").arg(::getuid()).arg(hash);
    const QString runtime = runtimeFolder();
    if (runtime.isEmpty())
        return {};
    return QDir(runtime).filePath(name);
}

SingleInstance::Role SingleInstance::claim(const InstanceMessage& message, std::optional<int> givenTimeoutMs)
{
    const int timeoutMs = givenTimeoutMs.value_or(front::handOverDeadlineMs());
    if (m_serverName.isEmpty()) {
        applicationLog().error(QStringLiteral("instance runtime folder unavailable"));
        return m_role = Role::failed;
    }
    QDir().mkpath(QFileInfo(lockPath()).absolutePath());
    const int lockFd = ::open(QFile::encodeName(lockPath()).constData(),
                              O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (lockFd < 0) {
        applicationLog().error(QStringLiteral("instance lock unavailable errno=%1").arg(errno));
        // Without the lock liveness cannot be told; a running instance may still take the message.
        return m_role = handOver(m_serverName, message, timeoutMs) == Role::secondary ? Role::secondary : Role::failed;
    }
    if (::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error != EWOULDBLOCK) {
            ::close(lockFd);
            applicationLog().error(QStringLiteral("instance lock unavailable errno=%1").arg(error));
            return m_role = Role::failed;
        }
        const Role role = handOverToHolder(lockFd, message, timeoutMs);
        ::close(lockFd);
        return m_role = role;
    }
    m_lockFd = lockFd;
    if (listen()) {
        // Later starts find the socket through the lock, whatever runtime folder they see.
        const QByteArray named = QFile::encodeName(m_serverName) + '\n';
        if (::ftruncate(m_lockFd, 0) != 0 || ::pwrite(m_lockFd, named.constData(), size_t(named.size()), 0) != named.size())
            applicationLog().error(QStringLiteral("instance lock unwritable errno=%1").arg(errno));
        return m_role = Role::primary;
    }
    ::close(m_lockFd);
    m_lockFd = -1;
    return m_role = Role::failed;
}

namespace {

void logHandOver(bool error, const std::string& line)
{
    if (error)
        applicationLog().error(QString::fromStdString(line));
    else
        applicationLog().notice(QString::fromStdString(line));
}

SingleInstance::Role roleOf(front::HandOverResult result, const InstanceMessage& message)
{
    switch (result) {
    case front::HandOverResult::delivered:
        applicationLog().notice(QStringLiteral("instance handed over arguments=%1").arg(message.arguments.size()));
        return SingleInstance::Role::secondary;
    case front::HandOverResult::unresponsive:
        return SingleInstance::Role::unresponsive;
    case front::HandOverResult::failed:
        break;
    }
    return SingleInstance::Role::failed;
}

} // namespace

SingleInstance::Role SingleInstance::handOverToHolder(int lockFd, const InstanceMessage& message, int timeoutMs)
{
    // The stuck holder of a "--quit" gets its own quit deadline and a margin to end.
    const auto holderQuitWait = std::chrono::milliseconds(VellumetApplication::unansweredQuitDeadline) + std::chrono::seconds(3);
    return roleOf(front::handOverToHolder(lockFd, QFile::encodeName(m_serverName).toStdString(), message.encode().toStdString(),
                                          message.asksToQuit(), timeoutMs, int(holderQuitWait.count()), logHandOver),
                  message);
}

std::optional<SingleInstance::Role> SingleInstance::handOverIfRunning(const InstanceMessage& message,
                                                                     std::optional<int> timeoutMs)
{
    if (m_serverName.isEmpty())
        return std::nullopt;
    const int lockFd = ::open(QFile::encodeName(lockPath()).constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (lockFd < 0)
        return std::nullopt; // no instance has run on this profile, or the lock cannot be told
    std::optional<Role> role;
    if (::flock(lockFd, LOCK_EX | LOCK_NB) == 0)
        ::flock(lockFd, LOCK_UN); // nobody holds it: this start may become the instance
    else if (errno == EWOULDBLOCK)
        role = m_role = handOverToHolder(lockFd, message, timeoutMs.value_or(front::handOverDeadlineMs()));
    ::close(lockFd);
    return role;
}

SingleInstance::Role SingleInstance::handOver(const QString& serverName, const InstanceMessage& message, int timeoutMs)
{
    return roleOf(front::handOver(QFile::encodeName(serverName).toStdString(), message.encode().toStdString(), timeoutMs,
                                  logHandOver),
                  message);
}

bool SingleInstance::listen()
{
    struct sockaddr_un address {};
    if (!socketAddress(m_serverName, &address)) {
        applicationLog().error(QStringLiteral("instance listen failed stage=address"));
        return false;
    }
    // Only the holder of the lock gets here, so whatever stands at the name was left by an
    // instance that ended. A folder is not ours to remove.
    struct stat status {};
    if (::lstat(address.sun_path, &status) == 0 && !S_ISDIR(status.st_mode))
        ::unlink(address.sun_path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        applicationLog().error(QStringLiteral("instance listen failed stage=socket errno=%1").arg(errno));
        return false;
    }
    const mode_t previous = ::umask(0077);
    const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    const int bindError = errno;
    ::umask(previous);
    if (bound != 0 || ::listen(fd, 16) != 0) {
        applicationLog().error(QStringLiteral("instance listen failed stage=bind errno=%1").arg(bound != 0 ? bindError : errno));
        ::close(fd);
        return false;
    }
    m_serverFd = fd;
    m_serverNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_serverNotifier, &QSocketNotifier::activated, this, &SingleInstance::acceptConnections);
    return true;
}

void SingleInstance::closeServer()
{
    if (m_serverNotifier) {
        m_serverNotifier->setEnabled(false);
        m_serverNotifier->deleteLater();
        m_serverNotifier = nullptr;
    }
    if (m_serverFd >= 0) {
        ::close(m_serverFd);
        m_serverFd = -1;
    }
}

void SingleInstance::acceptConnections()
{
    // Clients from before this round may make room; a start taken in this round is never dropped
    // for one that may not come (a descriptor freed elsewhere lets one in while short).
    const quint64 firstOfRound = m_nextSerial;
    for (;;) {
        const int fd = ::accept4(m_serverFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            const int error = errno;
            if (error == EINTR || error == ECONNABORTED)
                continue;
            if (error == EAGAIN || error == EWOULDBLOCK)
                return;
            if (error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM) {
                if (!m_descriptorShortageLogged)
                    applicationLog().error(QStringLiteral("instance server short of descriptors errno=%1").arg(error));
                m_descriptorShortageLogged = true;
                if (!m_clients.empty() && m_clients.front()->serial < firstOfRound) {
                    drop(m_clients.front()->serial);
                    continue;
                }
                // Nothing of ours to free: wait a moment; the socket stays, the server too.
                m_serverNotifier->setEnabled(false);
                m_resumeAccepting = scheduler().schedule(std::chrono::milliseconds(200), [this] {
                    if (m_serverNotifier)
                        m_serverNotifier->setEnabled(true);
                });
                return;
            }
            // The listening socket itself failed: listen again under the same name, which the
            // lock still keeps for this instance.
            applicationLog().error(QStringLiteral("instance server failed errno=%1; listening again").arg(error));
            closeServer();
            if (!listen())
                applicationLog().error(QStringLiteral("instance server lost"));
            return;
        }
        const auto peer = peerCredentials(fd);
        if (!peer || peer->uid != ::getuid()) {
            applicationLog().error(QStringLiteral("instance peer refused uid=%1").arg(peer ? qint64(peer->uid) : -1));
            ::close(fd);
            continue;
        }
        if (int(m_clients.size()) >= maximumClients)
            drop(m_clients.front()->serial);
        auto client = std::make_unique<Client>();
        client->serial = m_nextSerial++;
        client->fd = fd;
        client->notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        const quint64 serial = client->serial;
        connect(client->notifier, &QSocketNotifier::activated, this, [this, serial] { readFrom(serial); });
        scheduleIdleDrop(*client);
        m_clients.push_back(std::move(client));
    }
}

void SingleInstance::scheduleIdleDrop(Client& client)
{
    client.idleDrop.cancel();
    const quint64 serial = client.serial;
    client.idleDrop = scheduler().schedule(idleTimeout, [this, serial] { drop(serial); });
}

void SingleInstance::drop(quint64 serial)
{
    const auto it = std::find_if(m_clients.begin(), m_clients.end(),
                                 [serial](const auto& client) { return client->serial == serial; });
    if (it == m_clients.end())
        return;
    Client& client = **it;
    client.idleDrop.cancel();
    client.notifier->setEnabled(false);
    // It may be the notifier whose signal is being delivered.
    client.notifier->deleteLater();
    ::close(client.fd);
    m_clients.erase(it);
}

void SingleInstance::noteRefused(const QString& line)
{
    if (!m_refusalLogged) {
        applicationLog().error(line);
        m_refusalLogged = true;
    } else {
        ++m_refusedSinceLogged;
    }
}

void SingleInstance::readFrom(quint64 serial)
{
    const auto find = [this, serial]() -> Client* {
        for (const auto& client : m_clients) {
            if (client->serial == serial)
                return client.get();
        }
        return nullptr;
    };
    QList<InstanceMessage> messages;
    bool closed = false;
    // A few reads a turn: a sender that never stops must not hold the main thread.
    int reads = 0;
    for (Client* client = find(); client && !closed && reads < 8; ++reads) {
        char buffer[16 * 1024];
        const ssize_t count = ::recv(client->fd, buffer, sizeof buffer, 0);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        if (count <= 0) {
            closed = true;
            break;
        }
        const qsizetype searchFrom = client->buffer.size();
        client->buffer.append(buffer, qsizetype(count));
        qsizetype start = 0;
        for (qsizetype newline = client->buffer.indexOf('\n', searchFrom); newline >= 0;
             newline = client->buffer.indexOf('\n', start)) {
            const QByteArray line = client->buffer.mid(start, newline - start);
            start = newline + 1;
            if (line.size() > maximumMessageSize) {
                noteRefused(QStringLiteral("instance message refused reason=too-large"));
                closed = true;
                break;
            }
            const auto message = InstanceMessage::decode(line);
            if (!message) {
                // A sender of one bad line has nothing good to say after it.
                noteRefused(QStringLiteral("instance message refused reason=unreadable bytes=%1").arg(line.size()));
                closed = true;
                break;
            }
            ::send(client->fd, acknowledgement.constData(), size_t(acknowledgement.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
            messages.append(*message);
        }
        if (closed)
            break;
        client->buffer.remove(0, start);
        if (client->buffer.size() > maximumMessageSize) {
            noteRefused(QStringLiteral("instance message refused reason=too-large"));
            closed = true;
        }
    }
    if (Client* client = find()) {
        if (closed)
            drop(serial);
        else
            scheduleIdleDrop(*client);
    }
    for (const InstanceMessage& message : std::as_const(messages)) {
        if (m_refusedSinceLogged > 0)
            applicationLog().error(QStringLiteral("instance messages refused count=%1").arg(m_refusedSinceLogged));
        m_refusedSinceLogged = 0;
        m_refusalLogged = false;
        Q_EMIT messageReceived(message);
    }
}

// ---- the application object ---------------------------------------------------------------

VellumetApplication::VellumetApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Vellumet"));
    setDesktopFileName(QStringLiteral("vellumet"));
    // Closing the settings window leaves the application running.
    setQuitOnLastWindowClosed(false);

    m_quit = std::make_unique<QuitHandling>(QuitHandling::policyReasons(), QuitHandling::showQuitConfirmation,
                                            [] { quitEvenIfAWindowRefusesToClose(); });
    connect(this, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
        const bool interacts = manager.allowsInteraction();
        const bool quits = m_quit->answerSessionQuit(interacts);
        if (interacts)
            manager.release();
        if (!quits)
            manager.cancel();
    });
    m_instance = std::make_unique<SingleInstance>(SingleInstance::defaultServerName());
    // One lock per profile, in the profile itself: starts that see different runtime folders
    // still find each other.
    m_instance->setLockPath(SingleInstance::defaultLockPath());
    installSignalHandlers();
}

VellumetApplication::~VellumetApplication()
{
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
}

VellumetApplication* VellumetApplication::instance()
{
    return qobject_cast<VellumetApplication*>(QCoreApplication::instance());
}

InstanceMessage VellumetApplication::ownMessage() const
{
    QStringList arguments = QCoreApplication::arguments();
    if (!arguments.isEmpty())
        arguments.removeFirst();
    return {arguments, QDir::currentPath()};
}

InstanceMessage InstanceMessage::ofProcess(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.push_back(QString::fromLocal8Bit(argv[i]));
    return {arguments, QDir::currentPath()};
}

std::optional<SingleInstance::Role> VellumetApplication::handOverBeforeStarting(int argc, char** argv)
{
    SingleInstance instance(SingleInstance::defaultServerName());
    instance.setLockPath(SingleInstance::defaultLockPath());
    return instance.handOverIfRunning(InstanceMessage::ofProcess(argc, argv));
}

SingleInstance::Role VellumetApplication::becomeInstance()
{
    const SingleInstance::Role role = m_instance->claim(ownMessage());
    switch (role) {
    case SingleInstance::Role::secondary:
    case SingleInstance::Role::unresponsive:
        return role;
    case SingleInstance::Role::failed:
        // Whether another instance runs on this profile cannot be told: running beside one
        // would have two processes write the same files.
        applicationLog().error(QStringLiteral("instance claim failed; not starting"));
        return role;
    case SingleInstance::Role::primary:
        break;
    }
    connect(m_instance.get(), &SingleInstance::messageReceived, this, [this](const InstanceMessage& message) {
        handle(
            message, *m_quit,
            [] { AppLifecycle::handleReopen(MainWindowRouter::shared(), QuickSearchRouter::shared()); },
            [](const QList<QUrl>& files) { OpenedFilesRouter::shared().open(files); });
    });
    return role;
}

void VellumetApplication::handle(const InstanceMessage& message, QuitHandling& quit, const std::function<void()>& reopen,
                                 const std::function<void(const QList<QUrl>&)>& openFiles)
{
    if (message.asksToQuit()) {
        quit.requestQuit();
        return;
    }
    const QList<QUrl> files = message.files();
    if (!files.isEmpty()) {
        if (openFiles)
            openFiles(files);
        return;
    }
    if (reopen)
        reopen();
}

void VellumetApplication::installSignalHandlers()
{
    if (signalPipe[0] < 0) {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0) {
            applicationLog().error(QStringLiteral("signal pipe failed errno=%1").arg(errno));
            return;
        }
    }
    m_signalNotifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(m_signalNotifier, &QSocketNotifier::activated, this, [] {
        char bytes[16];
        while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
        }
        // The signal is answered: the deadline for a stuck main thread gives way to the quit's
        // own, or a quit still doing its work on a busy machine would be ended midway.
        ::alarm(unsigned(VellumetApplication::answeredQuitDeadline.count()));
        applicationLog().notice(QStringLiteral("quit requested by signal"));
        quitEvenIfAWindowRefusesToClose();
    });
    struct sigaction action = {};
    action.sa_handler = forwardSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    struct sigaction deadline = {};
    deadline.sa_handler = quitDeadlinePassed;
    sigemptyset(&deadline.sa_mask);
    ::sigaction(SIGALRM, &deadline, nullptr);
}

} // namespace vl::app
