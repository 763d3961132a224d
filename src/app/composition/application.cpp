#include "app/composition/application.h"

#include "app/composition/app_lifecycle.h"
#include "app/windows/main_window_router.h"
#include "app/windows/opened_files_router.h"
#include "app/framework/quick_search_router.h"
#include "app/updates/update_snapshot.h"

#include "platform/user_defaults.h"
#include "support/log.h"

#include <QCryptographicHash>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QMessageBox>
#include <QPushButton>
#include <QSessionManager>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vl::app {

namespace {

const support::Log& log()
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

void forwardSignal(int)
{
    const char byte = 1;
    // Only async-signal-safe calls here; a full pipe already carries a pending quit.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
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
    QStringList parts = reasons;
    parts.append(QStringLiteral("Quitting now will lose it."));
    return parts.join(u' ');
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
        log().notice(QStringLiteral("quit refused reasons=%1").arg(reasons.size()));
        return false;
    }
    m_isFinishingAConfirmedQuit = true;
    const QList<QWidget*> windows = windowsWithSheets();
    for (QWidget* window : windows)
        endSheets(window);
    for (QWidget* window : windows)
        window->close();
    log().notice(QStringLiteral("quit confirmed sheets_closed=%1").arg(windows.size()));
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
    log().notice(QStringLiteral("session quit answered quit=%1").arg(quit ? QStringLiteral("true")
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

SingleInstance::SingleInstance(QString serverName, QObject* parent)
    : QObject(parent)
    , m_serverName(std::move(serverName))
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultServerName()
{
    const QByteArray folder = QDir(platform::UserDefaults::configFolder()).absolutePath().toUtf8();
    const QString hash =
        QString::fromLatin1(QCryptographicHash::hash(folder, QCryptographicHash::Sha256).toHex().left(16));
    const QString name = QStringLiteral("vellumet-%1-%2").arg(::getuid()).arg(hash);
    // The session's own runtime folder when there is one (private to the user), else the
    // system's temporary folder, where the user id keeps users apart.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QDir(runtime).exists())
        return QDir(runtime).filePath(name);
    return name;
}

SingleInstance::Role SingleInstance::claim(const InstanceMessage& message, int timeoutMs)
{
    const QString lockName = QFileInfo(m_serverName).fileName() + QStringLiteral(".lock");
    QLockFile lock(QDir::temp().filePath(lockName));
    lock.setStaleLockTime(timeoutMs * 4);
    const bool locked = lock.tryLock(timeoutMs);
    if (!locked)
        log().error(QStringLiteral("instance lock unavailable"));
    if (handOver(message, timeoutMs))
        m_role = Role::secondary;
    else if (listen())
        m_role = Role::primary;
    else
        m_role = Role::failed;
    return m_role;
}

bool SingleInstance::handOver(const InstanceMessage& message, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(m_serverName);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(message.encode());
    if (!socket.waitForBytesWritten(timeoutMs)) {
        log().error(QStringLiteral("instance hand-over failed stage=write"));
        return false;
    }
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    log().notice(QStringLiteral("instance handed over arguments=%1").arg(message.arguments.size()));
    return true;
}

bool SingleInstance::listen()
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_serverName)) {
        // Nobody answered on the name, so what stands there was left by an instance that ended
        // without closing it.
        QLocalServer::removeServer(m_serverName);
        if (!m_server->listen(m_serverName)) {
            log().error(QStringLiteral("instance listen failed error=%1").arg(int(m_server->serverError())));
            delete m_server;
            m_server = nullptr;
            return false;
        }
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    return true;
}

void SingleInstance::acceptConnections()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            readFrom(socket);
            socket->deleteLater();
        });
        readFrom(socket);
    }
}

void SingleInstance::readFrom(QLocalSocket* socket)
{
    while (socket->canReadLine()) {
        const QByteArray line = socket->readLine();
        if (const auto message = InstanceMessage::decode(line))
            Q_EMIT messageReceived(*message);
        else
            log().error(QStringLiteral("instance message unreadable bytes=%1").arg(line.size()));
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
                                            [] { QCoreApplication::quit(); });
    connect(this, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
        const bool interacts = manager.allowsInteraction();
        const bool quits = m_quit->answerSessionQuit(interacts);
        if (interacts)
            manager.release();
        if (!quits)
            manager.cancel();
    });
    m_instance = std::make_unique<SingleInstance>(SingleInstance::defaultServerName());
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

bool VellumetApplication::becomeInstance()
{
    switch (m_instance->claim(ownMessage())) {
    case SingleInstance::Role::secondary:
        return false;
    case SingleInstance::Role::failed:
        // Better to run alone than not at all: the hand-over is lost, the program still works.
        log().error(QStringLiteral("instance claim failed; running without hand-over"));
        return true;
    case SingleInstance::Role::primary:
        break;
    }
    connect(m_instance.get(), &SingleInstance::messageReceived, this, [this](const InstanceMessage& message) {
        handle(
            message, *m_quit,
            [] { AppLifecycle::handleReopen(MainWindowRouter::shared(), QuickSearchRouter::shared()); },
            [](const QList<QUrl>& files) { OpenedFilesRouter::shared().open(files); });
    });
    return true;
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
            log().error(QStringLiteral("signal pipe failed errno=%1").arg(errno));
            return;
        }
    }
    m_signalNotifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(m_signalNotifier, &QSocketNotifier::activated, this, [] {
        char bytes[16];
        while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
        }
        log().notice(QStringLiteral("quit requested by signal"));
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = forwardSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

} // namespace vl::app
