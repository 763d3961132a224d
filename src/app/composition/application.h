#pragma once

// The application object and what it owns: quitting and one instance per user session.
//
// Quitting (QuitHandling): while a capability runs one of the critical operations its
// descriptor declares, quitting asks first ("Quit Vellumet?"), once, and a refusal leaves every
// window and sheet as it was. The application's own Quit, the desktop session's quit request
// (the session manager's commit-data request, which a refusal cancels) and a second start with
// "--quit" all go through it. A confirmed quit ends the sheets of open windows, innermost first,
// and closes those windows. SIGTERM and SIGINT quit cleanly without asking: they come from a
// process that will not wait for an answer.
//
// One instance (SingleInstance): the first start holds a lock and listens on a local socket in the
// user's runtime folder, named after the user and the configuration folder; a second start hands
// its arguments (files to open, or "--quit") and working folder to the running instance, waits for
// its acknowledgement and exits. A second start without arguments is a reopen. A running instance
// that does not answer makes the second start say so and exit with a failure.
#include <QApplication>
#include <QJsonObject>
#include <QMetaType>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "support/scheduler.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QSocketNotifier;

namespace vl::app {

// ---- quitting ------------------------------------------------------------------------------

class QuitHandling : public QObject {
    Q_OBJECT

public:
    // The quit reasons of the critical operations running now (empty: quit without asking).
    using QuitReasons = std::function<QStringList()>;
    // Asks the user; true to quit.
    using ConfirmQuit = std::function<bool(const QStringList& reasons)>;

    static inline const QString quitArgument = QStringLiteral("--quit");

    QuitHandling(QuitReasons reasons, ConfirmQuit confirm, std::function<void()> quit, QObject* parent = nullptr);

    // The reasons of the shared update-installation safety policy.
    static QuitReasons policyReasons();
    // The modal alert: "Quit Vellumet?", the reasons and what quitting does to their work, with
    // "Cancel" (the default) and "Quit".
    static bool showQuitConfirmation(const QStringList& reasons);
    // The alert's informative text, joined by one blank: the reasons whose work is lost and
    // "Quitting now will lose it.", then each reason whose work is kept with what quitting does.
    static QString confirmationText(const QStringList& reasons);

    // The whole quit: asks when something critical runs; on yes ends the sheets and closes their
    // windows, then quits. False when the user refused (nothing was closed).
    bool requestQuit();
    // The session manager's question. True when the session may go on; false asks the caller
    // to cancel the shutdown. Without leave to interact nothing can be asked, and the session
    // goes on.
    bool answerSessionQuit(bool allowsInteraction);
    // True only while a confirmed quit is carried out, so that nothing asks a second time.
    bool isFinishingAConfirmedQuit() const { return m_isFinishingAConfirmedQuit; }

    // The top-level windows (not themselves sheets) with at least one sheet: a window-modal
    // dialog on screen.
    static QList<QWidget*> windowsWithSheets();
    static QList<QWidget*> sheetsOf(QWidget* window);
    // Ends the window's sheets, last first, each after its own sheets.
    static void endSheets(QWidget* window);

private:
    QuitReasons m_reasons;
    ConfirmQuit m_confirm;
    std::function<void()> m_quit;
    bool m_isFinishingAConfirmedQuit = false;
};

// ---- one instance -----------------------------------------------------------------------------

// What a second start hands to the running instance.
struct InstanceMessage {
    QStringList arguments;
    QString workingDirectory;

    friend bool operator==(const InstanceMessage&, const InstanceMessage&) = default;

    // A process's arguments (without the program's name) and its working folder, read before the
    // application object exists.
    static InstanceMessage ofProcess(int argc, char** argv);

    QByteArray encode() const; // one JSON object and a newline
    static std::optional<InstanceMessage> decode(const QByteArray& line);

    bool asksToQuit() const { return arguments.contains(QuitHandling::quitArgument); }
    // The arguments that are not options, as file URLs (relative paths against the working
    // folder; "file:" URLs as they are).
    QList<QUrl> files() const;
    // No file and no request: the user started the application again.
    bool isReopen() const { return !asksToQuit() && files().isEmpty(); }
};

class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Role {
        primary,      // this process is the instance; it listens for later starts
        secondary,    // another instance runs and acknowledged the arguments
        unresponsive, // another instance holds the lock but did not acknowledge in time
        failed,       // neither: whether an instance runs cannot be told (the caller must not run)
    };

    // A message longer than this is refused and its sender dropped.
    static constexpr qsizetype maximumMessageSize = 64 * 1024;
    // Connections held at once; a new one beyond this pushes out the oldest.
    static constexpr int maximumClients = 8;
    // A connection that sends nothing for this long is dropped.
    static constexpr std::chrono::milliseconds idleTimeout{5000};
    // The answer of the running instance to every message it took.
    static inline const QByteArray acknowledgement = QByteArrayLiteral("ok\n");

    // `serverName` is the socket's path; the lock is "<serverName>.lock" beside it unless set
    // otherwise (setLockPath); the instance writes the socket's path into it. `scheduler`
    // (idle drops, pauses) must outlive the object; null: a timer scheduler on the object's thread.
    explicit SingleInstance(QString serverName, support::Scheduler* scheduler = nullptr, QObject* parent = nullptr);
    ~SingleInstance() override;

    // The user's runtime folder: $XDG_RUNTIME_DIR when it is a folder only this user owns (mode
    // 0700, not a link), else "<temporary folder>/runtime-<user id>" made or found the same way;
    // empty when neither is (the start then cannot tell whether an instance runs).
    static QString runtimeFolder();
    // "<configuration folder>/instance.lock": one lock per profile wherever the runtime folder is.
    static QString defaultLockPath();
    // "<runtime folder>/vellumet-<user id>-<hash of the configuration folder>": one instance per
    // user and configuration, so that tests with their own configuration run beside a real one.
    static QString defaultServerName();
    QString lockPath() const { return m_lockPath.isEmpty() ? m_serverName + QStringLiteral(".lock") : m_lockPath; }
    void setLockPath(const QString& path) { m_lockPath = path; }

    // Becomes the instance or hands the message over (at the socket the lock names). A "--quit"
    // that an instance holding the lock leaves unanswered ends it by signal: then `secondary`. Liveness is the lock: an instance holds an
    // exclusive flock on the lock file for its whole life, so a process that holds it is running
    // (perhaps stopped or busy) and its socket is never touched; a socket nobody's lock stands
    // behind was left by an instance that ended, and is replaced. A hand-over counts only when the
    // running instance acknowledges it within `timeoutMs` (by default a start's own deadline,
    // front::handOverDeadlineMs()); the socket and the instance at its other end must belong to
    // this user.
    Role claim(const InstanceMessage& message, std::optional<int> timeoutMs = std::nullopt);
    // Hands the message over as claim() does when an instance holds the lock; none (touching
    // nothing) when no instance runs, or when that cannot be told here (claim() decides then).
    // Needs no application object, so a start runs it before anything heavy loads.
    std::optional<Role> handOverIfRunning(const InstanceMessage& message, std::optional<int> timeoutMs = std::nullopt);

    Role role() const { return m_role; }
    QString serverName() const { return m_serverName; }
    // The connections held now (primary only).
    int clientCount() const { return int(m_clients.size()); }

Q_SIGNALS:
    // A later start's message (primary only).
    void messageReceived(const vl::app::InstanceMessage& message);

private:
    struct Client;

    Role handOver(const QString& serverName, const InstanceMessage& message, int timeoutMs);
    Role handOverToHolder(int lockFd, const InstanceMessage& message, int timeoutMs);
    bool listen();
    void closeServer();
    void acceptConnections();
    void readFrom(quint64 serial);
    void drop(quint64 serial);
    void scheduleIdleDrop(Client& client);
    void noteRefused(const QString& line);
    support::Scheduler& scheduler();

    QString m_serverName;
    QString m_lockPath;
    Role m_role = Role::failed;
    support::Scheduler* m_scheduler = nullptr;
    std::unique_ptr<support::Scheduler> m_ownScheduler;
    int m_lockFd = -1;
    int m_serverFd = -1;
    QSocketNotifier* m_serverNotifier = nullptr;
    support::ScheduledCall m_resumeAccepting;
    // In the order they were accepted: the oldest first.
    std::vector<std::unique_ptr<Client>> m_clients;
    quint64 m_nextSerial = 1;
    // Refused messages not logged since the last one that was (a flood is logged once).
    int m_refusedSinceLogged = 0;
    bool m_refusalLogged = false;
    bool m_descriptorShortageLogged = false;
};

// ---- the application object ---------------------------------------------------------------

class VellumetApplication : public QApplication {
    Q_OBJECT

public:
    VellumetApplication(int& argc, char** argv);
    ~VellumetApplication() override;

    static VellumetApplication* instance();

    // How long the first SIGTERM or SIGINT may stay unanswered (a stuck main thread) before it
    // ends the process; a second one ends it at once.
    static constexpr std::chrono::seconds unansweredQuitDeadline{5};
    // How long the quit that the main thread has begun may take before it ends the process: it
    // finishes a take and waits for the shared pool's workers, each within its own budget, which a
    // busy machine stretches; only a quit that hangs outlasts this.
    static constexpr std::chrono::seconds answeredQuitDeadline{20};

    QuitHandling& quitHandling() { return *m_quit; }
    SingleInstance& singleInstance() { return *m_instance; }

    // The process's own message (its arguments without the program name, and its working
    // folder).
    InstanceMessage ownMessage() const;
    // Before the application object: hands this process's arguments to a running instance, as
    // becomeInstance() would; none when no instance runs (then the start goes on).
    static std::optional<SingleInstance::Role> handOverBeforeStarting(int argc, char** argv);
    // Claims the instance with this process's arguments. `secondary`: another instance took them;
    // `unresponsive`: another instance runs but did not answer; otherwise this process runs.
    SingleInstance::Role becomeInstance();

    // What a message asks: quit, reopen, or open files. `reopen` decides the reopen.
    static void handle(const InstanceMessage& message, QuitHandling& quit, const std::function<void()>& reopen,
                       const std::function<void(const QList<QUrl>&)>& openFiles);

private:
    void installSignalHandlers();

    std::unique_ptr<QuitHandling> m_quit;
    std::unique_ptr<SingleInstance> m_instance;
    QSocketNotifier* m_signalNotifier = nullptr;
};

} // namespace vl::app

Q_DECLARE_METATYPE(vl::app::InstanceMessage)
